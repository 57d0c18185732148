#pragma once
// Where the map's tiles come from, in the map's bottom right corner above its markers and
// controls; a tap opens the tile provider's page.
#include "platform/uikit/UIView.h"

#include <string>

namespace mapkit {

class MapAttributionView : public platform::UIView {
public:
    MapAttributionView(std::string text, std::string url);

    const std::string& text() const { return m_text; }
    const std::string& url() const { return m_url; }
    // Sized to its text (at most `width`) in the corner of a map of `mapSize`.
    void placeIn(platform::CGSize mapSize);

    void touchesBegan(const platform::UITouch& touch) override { }
    void touchesMoved(const platform::UITouch& touch) override { }
    void touchesEnded(const platform::UITouch& touch) override;
    void touchesCancelled(const platform::UITouch& touch) override { }
    void drawRect(platform::Canvas& canvas, const platform::CGRect& rect) override;
    std::string className() const override { return "MapAttributionView"; }
    std::optional<std::string> descriptionText() const override { return m_text; }

private:
    platform::TextStyle style() const;
    std::string m_text;
    std::string m_url;
};

} // namespace mapkit
