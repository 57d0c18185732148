/*
 * Value types for 2-D layout: points and sizes with defaulted equality, rectangles made of an
 * origin and a size with edge accessors, edge insets, and a six-field affine transform. Rectangles
 * are never normalised, so a negative width stays negative and isEmpty treats it as empty. Set
 * operations and transform algebra are defined out of line.
 */
#pragma once
// Points, sizes, rectangles, insets and affine transforms, in points (floats as the
// screens give them). Named after the platform's value types so screen code reads
// like its description.
#include <cmath>
#include <string>

namespace platform {

struct CGPoint {
    double x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    double width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    // A zero or negative width or height counts as empty, so insetting past the middle empties a
    // rectangle.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // The range is half-open: a point on the max edge is outside, so rectangles that tile never
    // both claim a point.
    bool contains(CGPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const CGRect& r) const;
    CGRect intersection(const CGRect& r) const;
    CGRect unionWith(const CGRect& r) const; // an empty side is ignored
    CGRect offsetBy(double dx, double dy) const { return {{origin.x + dx, origin.y + dy}, size}; }
    // Positive values shrink the rectangle on both sides and negative ones grow it: insetBy(2, 2)
    // on (0,0,10,10) gives (2,2,6,6).
    CGRect insetBy(double dx, double dy) const
    {
        return {{origin.x + dx, origin.y + dy}, {size.width - 2 * dx, size.height - 2 * dy}};
    }
    std::string description() const;
};

inline CGRect CGRectMake(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }
inline CGPoint CGPointMake(double x, double y) { return {x, y}; }
inline CGSize CGSizeMake(double w, double h) { return {w, h}; }
inline constexpr CGRect CGRectZero{};

struct UIEdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};
inline UIEdgeInsets UIEdgeInsetsMake(double t, double l, double b, double r) { return {t, l, b, r}; }
inline CGRect UIEdgeInsetsInsetRect(const CGRect& r, const UIEdgeInsets& i)
{
    // Each inset shrinks from its own side. Insets larger than the rectangle leave a negative
    // size, which isEmpty reports.
    return CGRectMake(r.x() + i.left, r.y() + i.top, r.width() - i.left - i.right, r.height() - i.top - i.bottom);
}

// x' = a x + c y + tx, y' = b x + d y + ty
struct CGAffineTransform {
    // The default fields form the identity, so a default-constructed transform changes nothing.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
    // The comparison is exact, so a transform that is the identity only up to rounding, such as a
    // full turn, does not count.
    bool isIdentity() const { return *this == CGAffineTransform{}; }
    CGPoint apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    CGAffineTransform concat(const CGAffineTransform& t) const; // this, then t
    CGAffineTransform inverted() const;
    // The angle of the mapped x axis in radians, read from b and a.
    double rotationAngle() const { return std::atan2(b, a); }
};
inline constexpr CGAffineTransform CGAffineTransformIdentity{};
CGAffineTransform CGAffineTransformMakeRotation(double angle);
CGAffineTransform CGAffineTransformMakeScale(double sx, double sy);
CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty);
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, double angle);
// Bounding box of a transformed rectangle.
CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t);

} // namespace platform
