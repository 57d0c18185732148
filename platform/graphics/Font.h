#pragma once
// A font: the platform's system font (WenQuanYi Micro Hei, found through fontconfig)
// or its bold form, at a size in points. Pango measures and draws with the same face.
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace platform {

class Font {
public:
    Font() = default;
    Font(std::string family, double pointSize, bool bold);

    static Font systemFontOfSize(double size);
    static Font boldSystemFontOfSize(double size);
    // The family every system font uses.
    static const std::string& systemFamily();

    const std::string& familyName() const { return m_family; }
    double pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    Font fontWithSize(double size) const { return Font(m_family, size, m_bold); }
    // Height of one line (ascent + descent) in points.
    double lineHeight() const;
    bool operator==(const Font&) const = default;

    // Owned by the caller (pango_font_description_free).
    PangoFontDescription* newDescription() const;

private:
    std::string m_family = systemFamily();
    double m_size = 17;
    bool m_bold = false;
};

} // namespace platform
