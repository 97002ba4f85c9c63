#include "UIKit/LayerContents.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "CoreGraphics/CGColorSpace.h"
#include "UIKit/UIGraphics.h"

namespace kvn {

namespace {

// Beyond this many pixels nothing is kept; the owner draws directly each time.
constexpr double kMaxKeptPixels = 4096.0 * 4096.0;
// How far from a whole pixel an origin may lie and still count as on it.
constexpr double kPixelTolerance = 1e-6;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

bool nearWhole(double value) { return std::fabs(value - std::round(value)) < kPixelTolerance; }

bool finiteRect(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

// Where the destination puts the layer: an upright scale, the same along both axes, with
// the bounds' origin on a whole device pixel. Nothing when it is anything else.
struct Placement {
    double scale;
    double pixelX, pixelY; // the device pixel of the bounds' origin
};

std::optional<Placement> placementIn(const CGContextRef& context, CGRect bounds)
{
    // The context's own transform is y-up; cairo's is the one onto the device's pixels.
    CGAffineTransform ctm = CGContextGetCTM(context);
    if (ctm.a * ctm.d - ctm.b * ctm.c == 0)
        return std::nullopt;
    cairo_matrix_t m;
    cairo_get_matrix(context->cairo(), &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || std::fabs(m.xx - m.yy) > kPixelTolerance)
        return std::nullopt;
    double x = m.xx * bounds.origin.x + m.x0, y = m.yy * bounds.origin.y + m.y0;
    if (!std::isfinite(x) || !std::isfinite(y) || !nearWhole(x) || !nearWhole(y))
        return std::nullopt;
    return Placement{m.xx, std::round(x), std::round(y)};
}

// Images drawn larger are sampled by stepping from the first pixel drawn across the rest in
// cairo's fixed point (1/65536). Where 1/scale is not exact there (scale 3), the samples of a
// part drawn alone drift a level or two from those of the same part drawn with the whole, so
// at such scales a mark draws the whole again, as a picture drawn directly would be.
bool stepsExactly(double scale) { return std::fmod(65536.0 / scale, 1.0) == 0; }

} // namespace

void LayerContents::invalidate()
{
    m_all = true;
    m_dirty = CGRectNull;
}

void LayerContents::invalidateRect(CGRect rect)
{
    rect = CGRectStandardize(rect);
    if (m_all || CGRectIsEmpty(rect) || !finiteRect(rect))
        return;
    m_dirty = CGRectUnion(m_dirty, rect);
}

bool LayerContents::needsDisplay() const { return m_all || !m_bitmap || !CGRectIsNull(m_dirty); }

CGRect LayerContents::dirtyRect() const { return m_all || !m_bitmap ? CGRectNull : m_dirty; }

void LayerContents::discard()
{
    m_bitmap.reset();
    m_all = true;
    m_dirty = CGRectNull;
}

bool LayerContents::drawInto(const CGContextRef& context, CGRect bounds, const Draw& draw)
{
    if (!context || !finiteRect(bounds) || CGRectIsEmpty(bounds))
        return false;
    auto placement = placementIn(context, bounds);
    if (!placement)
        return false;
    const double scale = placement->scale;
    const double pixelWidth = std::ceil(bounds.size.width * scale - kPixelTolerance);
    const double pixelHeight = std::ceil(bounds.size.height * scale - kPixelTolerance);
    if (!(pixelWidth >= 1 && pixelHeight >= 1) || pixelWidth * pixelHeight > kMaxKeptPixels)
        return false;

    // Kept pixels drawn for other bounds or another scale would show stretched or shifted.
    if (!m_bitmap || m_scale != scale || !(m_bounds == bounds)) {
        m_bitmap = CGBitmapContextCreate(nullptr, size_t(pixelWidth), size_t(pixelHeight), 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        if (!m_bitmap)
            return false;
        m_scale = scale;
        m_bounds = bounds;
        m_all = true;
    }

    // What to draw again, on whole pixels so that every pixel inside comes out as a whole
    // picture would have it, and none outside is touched.
    CGRect pixels = CGRectNull;
    if (m_all || (!CGRectIsNull(m_dirty) && !stepsExactly(scale))) {
        pixels = CGRectMake(0, 0, pixelWidth, pixelHeight);
    } else if (!CGRectIsNull(m_dirty)) {
        CGRect marked = CGRectMake((m_dirty.origin.x - bounds.origin.x) * scale, (m_dirty.origin.y - bounds.origin.y) * scale,
                                   m_dirty.size.width * scale, m_dirty.size.height * scale);
        pixels = CGRectIntersection(CGRectIntegral(marked), CGRectMake(0, 0, pixelWidth, pixelHeight));
    }
    m_all = false;
    m_dirty = CGRectNull;
    if (!CGRectIsEmpty(pixels)) {
        cairo_t* cr = m_bitmap->cairo();
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, pixels.origin.x, pixels.origin.y, pixels.size.width, pixels.size.height);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_restore(cr);

        CGRect dirty = CGRectMake(bounds.origin.x + pixels.origin.x / scale, bounds.origin.y + pixels.origin.y / scale,
                                  pixels.size.width / scale, pixels.size.height / scale);
        CGContextSaveGState(m_bitmap);
        // Clipped on the pixels themselves: the same edges in points would land a rounding
        // off them at scales such as 3 and leave their pixels partly drawn.
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, pixels.origin.x, pixels.origin.y, pixels.size.width, pixels.size.height);
        cairo_clip(cr);
        // The bitmap's own space is y-up; the owner draws y-down in its bounds coordinates.
        CGContextTranslateCTM(m_bitmap, 0, pixelHeight);
        CGContextScaleCTM(m_bitmap, scale, -scale);
        CGContextTranslateCTM(m_bitmap, -bounds.origin.x, -bounds.origin.y);
        UIGraphicsPushContext(m_bitmap);
        draw(dirty);
        UIGraphicsPopContext();
        CGContextRestoreGState(m_bitmap);
    }

    // The kept pixels go onto the destination's pixels one to one, under its clip and alpha.
    Surface surface(cairo_image_surface_create_for_data(static_cast<unsigned char*>(CGBitmapContextGetData(m_bitmap)), CAIRO_FORMAT_ARGB32,
                                                        int(pixelWidth), int(pixelHeight), int(CGBitmapContextGetBytesPerRow(m_bitmap))));
    context->drawWithCairo([&](cairo_t* cr) {
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, surface.get(), placement->pixelX, placement->pixelY);
        cairo_rectangle(cr, placement->pixelX, placement->pixelY, pixelWidth, pixelHeight);
        cairo_fill(cr);
    });
    cairo_surface_finish(surface.get());
    return true;
}

} // namespace kvn
