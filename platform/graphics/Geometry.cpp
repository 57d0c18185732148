/*
 * Rectangle set operations, transform algebra and transform constructors. Rectangle results are
 * rebuilt from their min and max edges.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace platform {

bool CGRect::intersects(const CGRect& r) const
{
    // Edges compare strictly, so rectangles that only touch do not intersect: (0,0,10,10) and
    // (10,0,5,5) fail on 10 < 10. An empty rectangle intersects nothing.
    return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
        r.minY() < maxY();
}

CGRect CGRect::intersection(const CGRect& r) const
{
    // No overlap gives CGRectZero rather than a rectangle with a negative size.
    if (!intersects(r))
        return {};
    double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRect::unionWith(const CGRect& r) const
{
    if (r.isEmpty())
        return *this;
    if (isEmpty())
        return r;
    double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

std::string CGRect::description() const
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", origin.x, origin.y, size.width, size.height);
    return buf;
}

CGAffineTransform CGAffineTransform::concat(const CGAffineTransform& t) const
{
    // Row-vector product this × t, so the result applies this first and then t. A translation by 5
    // followed by a scale by 2 sends x = 1 to 12.
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

CGAffineTransform CGAffineTransform::inverted() const
{
    double det = a * d - b * c;
    // A singular transform has no inverse and is returned unchanged.
    if (det == 0)
        return *this;
    CGAffineTransform r{d / det, -b / det, -c / det, a / det, 0, 0};
    // The inverse offset is minus the original offset passed through the inverted linear part.
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

CGAffineTransform CGAffineTransformMakeRotation(double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}
CGAffineTransform CGAffineTransformMakeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, double angle)
{
    // The rotation applies before t.
    return CGAffineTransformMakeRotation(angle).concat(t);
}

CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t)
{
    // All four corners are mapped because rotation can make any of them an extreme. Rotating
    // (0,0,2,1) by π/2 maps the corners to about (0,0), (0,2), (−1,0) and (−1,2), giving
    // (−1,0,1,2).
    CGPoint p[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}), t.apply({r.minX(), r.maxY()}),
                    t.apply({r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

} // namespace platform
