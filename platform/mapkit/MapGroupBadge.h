#pragma once
// A round badge with a count, drawn in place of markers that would overlap at the map's
// zoom. The map places it at the first marker's point; a tap on it zooms in around it.
#include "platform/mapkit/MAAnnotation.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <vector>

namespace mapkit {

class MapGroupBadge : public platform::UIView {
public:
    static constexpr double kDiameter = 34;

    MapGroupBadge();

    const std::vector<std::weak_ptr<MAAnnotation>>& members() const { return m_members; }
    void setMembers(const std::vector<std::shared_ptr<MAAnnotation>>& members);
    std::size_t count() const { return m_members.size(); }

    void drawRect(platform::Canvas& canvas, const platform::CGRect& rect) override;
    std::string className() const override { return "MapGroupBadge"; }
    std::optional<std::string> descriptionText() const override { return std::to_string(count()); }

private:
    std::vector<std::weak_ptr<MAAnnotation>> m_members;
};

} // namespace mapkit
