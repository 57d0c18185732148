/*
 * Builds the callout shown above a selected hotspot marker: a white rounded panel with a shadow,
 * holding a title row, a distance row and a place row divided by thin separators, with a pointer
 * image at the bottom edge. Positions are derived from the icon images' sizes, so the rows shift
 * when those images change. Views must be made through initWithFrame, because the tap recognizer
 * needs shared_from_this, which works only once a shared_ptr owns the view. A tap goes to the
 * delegate, which is held weakly.
 */
#include "map/WifiAnnotationCalloutView.h"

#include "platform/graphics/Font.h"

using namespace platform;

namespace {

// A missing image counts as zero size, so the layout can still be computed without it.
CGSize sizeOf(const std::shared_ptr<UIImage>& image) { return image ? image->size() : CGSize{}; }

std::shared_ptr<UIImageView> imageView(const std::shared_ptr<UIImage>& image, CGRect frame)
{
    auto view = std::make_shared<UIImageView>(frame);
    view->setImage(image);
    view->setBackgroundColor(std::nullopt);
    view->setOpaque(false);
    return view;
}

std::shared_ptr<UILabel> label(CGRect frame, double fontSize, Color colour, const std::string& text)
{
    auto l = std::make_shared<UILabel>(frame);
    l->setFont(Font::systemFontOfSize(fontSize));
    l->setTextAlignment(NSTextAlignment::Left);
    l->setTextColor(colour);
    l->setBackgroundColor(Color::clearColor());
    l->setText(text);
    return l;
}

} // namespace

WifiAnnotationCalloutView::WifiAnnotationCalloutView(CGRect frame)
    : UIView(frame)
{
    const double W = frame.size.width, H = frame.size.height;
    auto freeImage = UIImage::imageNamed("icon_map_free");
    auto distanceImage = UIImage::imageNamed("map_icon_distance");
    auto placeImage = UIImage::imageNamed("map_icon_lociate");
    auto pointerImage = UIImage::imageNamed("map_icon_conner");
    const CGSize I = sizeOf(freeImage), D = sizeOf(distanceImage), P = sizeOf(pointerImage);
    // The text column starts 20 points past the free icon's width: with a 30-wide icon, the labels
    // start at x 50.
    const double L = I.width + 20;
    const Color separatorColour = Color::colorWithWhite(232 / 255.0);

    setBackgroundColor(Color::whiteColor());
    layer().setCornerRadius(5);
    layer().setShadowColor(Color::colorWithRed(183 / 255.0, 183 / 255.0, 186 / 255.0));
    layer().setShadowOffset({3, 3});
    layer().setShadowOpacity(1);

    addSubview(imageView(freeImage, {{10, 10}, I}));
    // The width is W - 2L + I.width. For a 267-wide panel with a 30-wide icon, that is 267 - 100 +
    // 30 = 197.
    m_titleLabel = label({{L, 17}, {W - 2 * L + I.width, 25}}, 17, Color::colorWithWhite(0.2), "WiFi1234");
    addSubview(m_titleLabel);

    auto separator1 = std::make_shared<UIView>(CGRect{{0, I.height + 20}, {W, 0.5}});
    separator1->setBackgroundColor(separatorColour);
    addSubview(separator1);

    // Centres the distance icon in the free icon's column. A 30-wide column and a 14-wide icon
    // give x = 8 + 10 = 18.
    const double iconX = (I.width - D.width) / 2 + 10;
    // The distance row starts 10 points below the half-point separator that sits at I.height + 20.
    const double distanceY = I.height + 30.5;
    addSubview(imageView(distanceImage, {{iconX, distanceY}, D}));
    m_distanceLabel =
        label({{L, distanceY}, {W - 2 * L + D.width, D.height}}, 13, Color::colorWithRed(0, 170 / 255.0, 1), "0m");
    addSubview(m_distanceLabel);

    auto separator2 = std::make_shared<UIView>(CGRect{{0, distanceY + D.height + 10}, {W, 0.5}});
    separator2->setBackgroundColor(separatorColour);
    separator2->setHidden(true);
    addSubview(separator2);

    const double placeY = distanceY + D.height + 20.5;
    addSubview(imageView(placeImage, {{iconX, placeY}, sizeOf(placeImage)}));
    // The place label is sized from the distance icon, not the place icon.
    m_locationText =
        label({{L, placeY}, {W - 2 * L + D.width, D.height}}, 14, Color::colorWithWhite(136 / 255.0), "暂无地址信息");
    addSubview(m_locationText);

    // The pointer starts 2 points above the panel's bottom edge, so most of it hangs below the
    // frame.
    m_pointer = imageView(pointerImage, {{(W - P.width) / 2, H - 2}, P});
    addSubview(m_pointer);
}

WifiAnnotationCalloutView::~WifiAnnotationCalloutView() { m_annotationView.reset(); }

std::shared_ptr<WifiAnnotationCalloutView> WifiAnnotationCalloutView::initWithFrame(CGRect frame)
{
    auto view = std::make_shared<WifiAnnotationCalloutView>(frame);
    // The recognizer is added after make_shared because addTapRecognizer calls shared_from_this.
    view->addTapRecognizer();
    return view;
}

void WifiAnnotationCalloutView::addTapRecognizer()
{
    auto tap = std::make_shared<UITapGestureRecognizer>();
    auto self = std::static_pointer_cast<WifiAnnotationCalloutView>(shared_from_this());
    tap->addTarget(self, &WifiAnnotationCalloutView::onTap);
    tap->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self));
    addGestureRecognizer(tap);
}

void WifiAnnotationCalloutView::updateDistanceWithText(const std::string& text) { m_distanceLabel->setText(text); }

void WifiAnnotationCalloutView::onTap()
{
    // The delegate is weak, and once closeCallout clears it, a tap does nothing.
    if (auto d = m_delegate.lock())
        d->calloutViewDidTap(*this);
}

// No accessory button is made, so no part of the callout keeps a tap from beginning.
bool WifiAnnotationCalloutView::gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
