#pragma once
// A row of a table: a content view holding the text label, detail label and image
// view (created on first use), an optional accessory mark, a reuse identifier, and
// the highlight shown while the row is pressed or selected.
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <optional>
#include <string>

namespace platform {

enum class UITableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class UITableViewCellAccessoryType {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3
};
enum class UITableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };

class UITableViewCell : public UIView {
public:
    UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    const std::optional<std::string>& reuseIdentifier() const { return m_reuseIdentifier; }
    UITableViewCellStyle style() const { return m_style; }
    std::shared_ptr<UIView> contentView() const { return m_contentView; }
    std::shared_ptr<UILabel> textLabel();
    std::shared_ptr<UILabel> detailTextLabel();
    std::shared_ptr<UIImageView> imageView();

    UITableViewCellAccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(UITableViewCellAccessoryType a);
    UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle s)
    {
        m_selectionStyle = s;
        setNeedsDisplay();
    }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted, bool animated = false);
    // Called before the cell is handed out again by the table.
    virtual void prepareForReuse() { }

    // Set by the table: the line under the row (none when the inset is negative).
    void setSeparator(std::optional<double> leftInset, const Color& color);

    void layoutSubviews() override;
    void drawRect(Canvas& canvas, const CGRect& rect) override;
    std::string className() const override { return "UITableViewCell"; }

private:
    UITableViewCellStyle m_style;
    std::optional<std::string> m_reuseIdentifier;
    std::shared_ptr<UIView> m_contentView;
    std::shared_ptr<UILabel> m_textLabel, m_detailTextLabel;
    std::shared_ptr<UIImageView> m_imageView;
    std::shared_ptr<UIView> m_highlightView;
    UITableViewCellAccessoryType m_accessory = UITableViewCellAccessoryType::None;
    UITableViewCellSelectionStyle m_selectionStyle = UITableViewCellSelectionStyle::Default;
    bool m_selected = false;
    bool m_highlighted = false;
    std::optional<double> m_separatorInset;
    Color m_separatorColor;
};

} // namespace platform
