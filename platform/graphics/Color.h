/*
 * A plain value type of four doubles with named presets. Its helpers return new colours instead of
 * changing this one, and nothing here clamps components to 0..1.
 */
#pragma once
// An RGBA colour, components 0..1. Screens also know it as UIColor.
#include <string>

namespace platform {

struct Color {
    // A default-constructed colour is transparent black, equal to clearColor().
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Color&) const = default;

    static Color colorWithRed(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color colorWithWhite(double w, double a = 1) { return {w, w, w, a}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }

    Color colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }
    // Any alpha at or below zero counts as clear, the same test Canvas uses to skip drawing.
    bool isClear() const { return alpha <= 0; }
    Color interpolate(const Color& to, double t) const;
    std::string description() const;
};

} // namespace platform
