#include "menu/MyPlaceholderTextView.h"

using namespace platform;

MyPlaceholderTextView::MyPlaceholderTextView(CGRect frame)
    : UITextView(frame)
{
    setBackgroundColor(Color::clearColor());
    m_placeholderView = std::make_shared<UITextView>(CGRectMake(0, 0, frame.width(), frame.height()));
    m_placeholderView->setBackgroundColor(Color::clearColor());
    m_placeholderView->setEditable(false);
    m_placeholderView->setUserInteractionEnabled(false);
    m_placeholderView->setTextColor(Color::colorWithWhite(0.2, 1));
}

std::shared_ptr<MyPlaceholderTextView> MyPlaceholderTextView::initWithFrame(CGRect frame)
{
    auto view = std::make_shared<MyPlaceholderTextView>(frame);
    view->addSubview(view->m_placeholderView);
    return view;
}

void MyPlaceholderTextView::setPlaceholderText(const std::string& text) { m_placeholderView->setText(text); }

void MyPlaceholderTextView::setPlaceholderColor(const Color& color) { m_placeholderView->setTextColor(color); }

void MyPlaceholderTextView::setFont(const Font& font)
{
    UITextView::setFont(font);
    if (m_placeholderView)
        m_placeholderView->setFont(font);
}

CGRect MyPlaceholderTextView::caretRectForPosition(std::size_t position)
{
    // Also called from the base constructor, before the placeholder exists. Text being
    // composed counts as text: the placeholder would be drawn over it.
    if (m_placeholderView)
        m_placeholderView->setHidden(!shownText().empty());
    return UITextView::caretRectForPosition(position);
}

void MyPlaceholderTextView::layoutSubviews()
{
    UITextView::layoutSubviews();
    // Over the visible bounds, also when the text scrolls.
    m_placeholderView->setFrame(bounds());
}
