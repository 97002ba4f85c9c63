#include "CoreGraphics/CGContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Cairo's image surfaces stop at this size on either side.
constexpr size_t kMaxSide = 32767;

struct GState {
    CGFloat fill[4] = {0, 0, 0, 1};
    CGFloat stroke[4] = {0, 0, 0, 1};
    CGFloat alpha = 1;
    // User space to cairo's device space (y down), kept here as well because cairo refuses
    // transforms that cannot be inverted, which the platform accepts (and then draws nothing).
    CGAffineTransform ctm;
    bool singular = false;
    // Clip mask in device pixels (A8), or null. Shared between saved states.
    std::shared_ptr<cairo_surface_t> mask;
};

bool finite(std::initializer_list<CGFloat> values)
{
    for (CGFloat v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

cairo_matrix_t toCairo(const CGAffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct CairoPatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
struct CairoPathDeleter {
    void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
};
// Finishes the surface before letting it go: a surface over memory it does not own must be
// done with that memory even while a pattern somewhere still holds a reference to it.
struct FinishingSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const
    {
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
};
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoPatternDeleter>;
using CairoPath = std::unique_ptr<cairo_path_t, CairoPathDeleter>;
using FinishingSurface = std::unique_ptr<cairo_surface_t, FinishingSurfaceDeleter>;

std::shared_ptr<cairo_surface_t> adopt(cairo_surface_t* surface)
{
    return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

// A cairo surface that reads the image's pixels in place; the image must outlive it.
FinishingSurface surfaceForImage(const CGImage& image)
{
    return FinishingSurface(cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.data()),
                                               image.hasAlpha() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                               int(image.width()), int(image.height()), int(image.bytesPerRow())));
}

// An A8 surface of the image's brightness, for masks without alpha.
FinishingSurface brightnessSurface(const CGImage& image)
{
    FinishingSurface owner(cairo_image_surface_create(CAIRO_FORMAT_A8, int(image.width()), int(image.height())));
    cairo_surface_t* s = owner.get();
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
        return owner;
    cairo_surface_flush(s);
    uint8_t* out = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (size_t y = 0; y < image.height(); ++y) {
        for (size_t x = 0; x < image.width(); ++x) {
            uint32_t p = image.pixelAt(x, y);
            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            out[y * size_t(stride) + x] = uint8_t((54 * r + 183 * g + 19 * b + 128) >> 8);
        }
    }
    cairo_surface_mark_dirty(s);
    return owner;
}

// An image's pixels as the source, from the user space's origin, as a drawn image samples
// them: stretched images keep their edge pixels instead of fading into transparency.
void setStretchedSource(cairo_t* cr, cairo_surface_t* image)
{
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
}

// Maps the image's pixel grid (y down) onto `rect` of a y-up user space, upright.
void transformToImage(cairo_t* cr, const CGRect& rect, const CGImage& image)
{
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr, rect.size.width / double(image.width()), -rect.size.height / double(image.height()));
}

// Keeps the current path across an operation that needs cairo's path for itself.
class PathKeeper {
public:
    explicit PathKeeper(cairo_t* cr) : m_cr(cr), m_path(cairo_copy_path(cr)) {}
    ~PathKeeper()
    {
        cairo_new_path(m_cr);
        if (m_path->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(m_cr, m_path.get());
    }
    PathKeeper(const PathKeeper&) = delete;
    PathKeeper& operator=(const PathKeeper&) = delete;

private:
    cairo_t* m_cr;
    CairoPath m_path;
};

// Pixel memory of bitmap contexts that made their own, kept when they go for the next ones: a
// window's pictures are made of a few large bitmaps of the same sizes over and over, and fresh
// memory costs a page fault for every page before it is even cleared. Any thread.
class PixelMemoryPool {
public:
    static PixelMemoryPool& shared()
    {
        // Never destroyed: contexts may go after the end of main.
        static auto* pool = new PixelMemoryPool;
        return *pool;
    }

    // Memory for `bytes` (its contents undefined), or none kept that fits.
    std::vector<uint8_t> take(size_t bytes)
    {
        if (bytes < kLeastKept)
            return {};
        std::lock_guard lock(m_mutex);
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->capacity() >= bytes && it->capacity() <= 2 * bytes && (best == m_kept.end() || it->capacity() < best->capacity()))
                best = it;
        if (best == m_kept.end())
            return {};
        std::vector<uint8_t> memory = std::move(*best);
        m_keptBytes -= memory.capacity();
        m_kept.erase(best);
        return memory;
    }

    void give(std::vector<uint8_t>&& memory)
    {
        if (memory.capacity() < kLeastKept || memory.capacity() > kMostKeptBytes)
            return;
        std::lock_guard lock(m_mutex);
        m_keptBytes += memory.capacity();
        m_kept.push_back(std::move(memory));
        // The oldest go first.
        while (m_keptBytes > kMostKeptBytes) {
            m_keptBytes -= m_kept.front().capacity();
            m_kept.erase(m_kept.begin());
        }
    }

private:
    static constexpr size_t kLeastKept = 256 * 1024;
    static constexpr size_t kMostKeptBytes = 48 * 1024 * 1024;
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_kept;
    size_t m_keptBytes = 0;
};

// A context's own pixel memory, back to the pool when the context goes.
struct OwnMemory {
    std::vector<uint8_t> bytes;
    OwnMemory() = default;
    OwnMemory(const OwnMemory&) = delete;
    OwnMemory& operator=(const OwnMemory&) = delete;
    ~OwnMemory() { PixelMemoryPool::shared().give(std::move(bytes)); }
};

// Where an image drawn other than pixel for pixel lands in device pixels: the box of whole
// pixels it covers, from `originX`, `originY`, and how its pixel grid maps onto that box (the
// linear part, and the translation from the box's corner). The mapping is rounded to a grid far
// finer than a pixel shows, so that the same placement reached through other sums (a window's
// picture, the picture of a part of it alone) is the same placement wherever its box lies.
struct ScaledPlacement {
    double xx, yx, xy, yy, fx, fy;
    long originX, originY;
    size_t width, height; // of the box, which the mapping and the image's size make
    bool sameMapping(const ScaledPlacement& other) const
    {
        return xx == other.xx && yx == other.yx && xy == other.xy && yy == other.yy && fx == other.fx && fy == other.fy;
    }
};

// Larger boxes are drawn straight from the image, under whatever clip there is.
constexpr double kMostScaledPixels = 2.5e6;

double onGrid(double v, double steps) { return std::round(v * steps) / steps; }

// The placement of `image` under `m` (image pixels, y down, to device pixels), or none when it
// copies the pixels one for one or lands in no box small enough to keep.
std::optional<ScaledPlacement> scaledPlacement(const cairo_matrix_t& m, const CGImage& image)
{
    ScaledPlacement p{onGrid(m.xx, 0x1p20), onGrid(m.yx, 0x1p20), onGrid(m.xy, 0x1p20), onGrid(m.yy, 0x1p20), 0, 0, 0, 0, 0, 0};
    const double w = double(image.width()), h = double(image.height());
    const double xs[] = {0, p.xx * w, p.xy * h, p.xx * w + p.xy * h}, ys[] = {0, p.yx * w, p.yy * h, p.yx * w + p.yy * h};
    const double minX = *std::min_element(std::begin(xs), std::end(xs)), maxX = *std::max_element(std::begin(xs), std::end(xs));
    const double minY = *std::min_element(std::begin(ys), std::end(ys)), maxY = *std::max_element(std::begin(ys), std::end(ys));
    const double left = std::floor(m.x0 + minX), top = std::floor(m.y0 + minY);
    if (!std::isfinite(left) || !std::isfinite(top) || std::fabs(left) > 1e9 || std::fabs(top) > 1e9)
        return std::nullopt;
    p.fx = onGrid(m.x0 - left, 1024);
    p.fy = onGrid(m.y0 - top, 1024);
    const bool oneForOne = p.xx == 1 && p.yy == 1 && p.xy == 0 && p.yx == 0 && std::fmod(p.fx, 1.0) == 0 && std::fmod(p.fy, 1.0) == 0;
    const double width = std::ceil(p.fx + maxX), height = std::ceil(p.fy + maxY);
    if (oneForOne || !(width >= 1) || !(height >= 1) || width * height > kMostScaledPixels)
        return std::nullopt;
    p.originX = long(left);
    p.originY = long(top);
    p.width = size_t(width);
    p.height = size_t(height);
    return p;
}

// An image drawn at one placement, once, over the whole box it lands in (premultiplied ARGB32).
struct ScaledImage {
    OwnMemory memory;
    size_t width = 0, height = 0;
};

// Images drawn other than pixel for pixel, as drawn at their last placements: each drawing of
// one copies from here, so that any part of it drawn again under a clip, or into a picture of
// that part alone, has the same pixels as the whole (a scaling filter sampled from another
// offset rounds otherwise). Kept while their image lives, the least recently drawn going first
// past a budget. Any thread.
class ScaledImages {
public:
    static ScaledImages& shared()
    {
        // Never destroyed: images may be drawn after the end of main.
        static auto* images = new ScaledImages;
        return *images;
    }

    std::shared_ptr<const ScaledImage> take(const CGImageRef& image, const ScaledPlacement& placement)
    {
        {
            std::lock_guard lock(m_mutex);
            if (auto kept = find(image, placement))
                return kept;
        }
        auto scaled = draw(*image, placement);
        if (!scaled)
            return nullptr;
        std::lock_guard lock(m_mutex);
        // Drawn meanwhile on another thread: that one is kept.
        if (auto kept = find(image, placement))
            return kept;
        // Those whose image is gone go first, then the least recently drawn.
        for (auto it = m_byImage.begin(); it != m_byImage.end();)
            it = it->second->image.expired() ? forget(it) : std::next(it);
        m_recent.push_front({image, image.get(), placement, scaled});
        m_byImage.emplace(image.get(), m_recent.begin());
        m_keptBytes += bytes(*scaled);
        while (m_keptBytes > kMostKeptBytes && m_recent.size() > 1) {
            const auto last = std::prev(m_recent.end());
            auto range = m_byImage.equal_range(last->address);
            forget(std::find_if(range.first, range.second, [&](const auto& entry) { return entry.second == last; }));
        }
        return scaled;
    }

private:
    static constexpr size_t kMostKeptBytes = 32 * 1024 * 1024;

    struct Kept {
        std::weak_ptr<const CGImage> image;
        const CGImage* address; // where the image was, its key in m_byImage
        ScaledPlacement placement;
        std::shared_ptr<const ScaledImage> scaled;
    };
    using Recent = std::list<Kept>; // the most recently drawn first
    using ByImage = std::unordered_multimap<const CGImage*, Recent::iterator>;

    static size_t bytes(const ScaledImage& scaled) { return scaled.width * scaled.height * 4; }

    // Under the lock.
    std::shared_ptr<const ScaledImage> find(const CGImageRef& image, const ScaledPlacement& placement)
    {
        auto range = m_byImage.equal_range(image.get());
        for (auto it = range.first; it != range.second; ++it) {
            auto kept = it->second;
            // The address alone may be a new image's where an old one was.
            if (!kept->placement.sameMapping(placement) || kept->image.owner_before(image) || image.owner_before(kept->image))
                continue;
            m_recent.splice(m_recent.begin(), m_recent, kept);
            return kept->scaled;
        }
        return nullptr;
    }

    ByImage::iterator forget(ByImage::iterator it)
    {
        m_keptBytes -= bytes(*it->second->scaled);
        m_recent.erase(it->second);
        return m_byImage.erase(it);
    }

    static std::shared_ptr<const ScaledImage> draw(const CGImage& image, const ScaledPlacement& p)
    {
        auto scaled = std::make_shared<ScaledImage>();
        scaled->width = p.width;
        scaled->height = p.height;
        // Every pixel is painted below: the memory need not be cleared.
        scaled->memory.bytes = PixelMemoryPool::shared().take(p.width * p.height * 4);
        scaled->memory.bytes.resize(p.width * p.height * 4);
        const FinishingSurface target(cairo_image_surface_create_for_data(scaled->memory.bytes.data(), CAIRO_FORMAT_ARGB32, int(p.width),
                                                                          int(p.height), int(p.width * 4)));
        const FinishingSurface source = surfaceForImage(image);
        const Cairo context(cairo_create(target.get()));
        cairo_t* cr = context.get();
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        cairo_matrix_t m;
        cairo_matrix_init(&m, p.xx, p.yx, p.xy, p.yy, p.fx, p.fy);
        cairo_set_matrix(cr, &m);
        setStretchedSource(cr, source.get());
        // The whole box, its edge pixels padded: the image's own edges are cut where it is
        // drawn, as they would be drawn straight from the image.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_surface_flush(target.get());
        return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? scaled : nullptr;
    }

    std::mutex m_mutex;
    Recent m_recent;
    ByImage m_byImage;
    size_t m_keptBytes = 0;
};

} // namespace

struct CGContext::State {
    // Declared in the order they must outlive each other: the memory, the surface over it, the
    // context drawing into the surface.
    OwnMemory ownMemory;
    FinishingSurface surfaceOwner;
    Cairo crOwner;
    cairo_surface_t* surface = nullptr; // surfaceOwner's
    cairo_t* cr = nullptr; // crOwner's
    size_t width = 0, height = 0, bytesPerRow = 0;
    bool opaque = false;
    // The memory may have been written from outside since cairo last looked at it.
    bool memoryShared = false;
    std::vector<GState> stack{GState{}};

    GState& g() { return stack.back(); }

    // Called before cairo reads or writes the pixels.
    void beginDrawing()
    {
        if (memoryShared)
            cairo_surface_mark_dirty(surface);
    }

    void setCTM(const CGAffineTransform& t)
    {
        g().ctm = t;
        CGFloat det = t.a * t.d - t.b * t.c;
        if (!finite({t.a, t.b, t.c, t.d, t.tx, t.ty, det}) || det == 0) {
            g().singular = true;
            return;
        }
        cairo_matrix_t m = toCairo(t);
        cairo_set_matrix(cr, &m);
    }

    // Runs a drawing operation under the clip mask, when there is one.
    template <class Op>
    void draw(Op op)
    {
        if (g().singular)
            return;
        beginDrawing();
        if (!g().mask) {
            op();
            return;
        }
        cairo_push_group(cr);
        op();
        cairo_pop_group_to_source(cr);
        const CairoPattern maskPattern(cairo_pattern_create_for_surface(g().mask.get()));
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        cairo_pattern_set_matrix(maskPattern.get(), &ctm);
        cairo_mask(cr, maskPattern.get());
    }

    void setSource(const CGFloat (&rgba)[4]) { cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3] * g().alpha); }
};

CGContext::CGContext(std::unique_ptr<State> state) : m_state(std::move(state)) {}

CGContext::~CGContext() = default;

cairo_t* CGContext::cairo() const
{
    m_state->beginDrawing();
    return m_state->cr;
}

void CGContext::drawWithCairo(const std::function<void(cairo_t* cr)>& draw)
{
    auto& s = *m_state;
    if (!draw)
        return;
    s.draw([&] {
        PathKeeper keeper(s.cr);
        cairo_save(s.cr);
        if (s.g().alpha >= 1) {
            draw(s.cr);
        } else {
            cairo_push_group(s.cr);
            draw(s.cr);
            cairo_pop_group_to_source(s.cr);
            cairo_paint_with_alpha(s.cr, s.g().alpha);
        }
        cairo_restore(s.cr);
    });
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                                   const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo)
{
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || bitsPerComponent != 8)
        return nullptr;
    bool opaque;
    switch (bitmapInfo & kCGBitmapAlphaInfoMask) {
    case kCGImageAlphaPremultipliedFirst:
    case kCGImageAlphaPremultipliedLast:
        opaque = false;
        break;
    case kCGImageAlphaNoneSkipFirst:
    case kCGImageAlphaNoneSkipLast:
        opaque = true;
        break;
    default:
        return nullptr;
    }
    if (bytesPerRow == 0)
        bytesPerRow = width * 4;
    if (bytesPerRow < width * 4 || bytesPerRow % 4 != 0 || bytesPerRow > size_t(std::numeric_limits<int>::max()))
        return nullptr;

    auto state = std::make_unique<CGContext::State>();
    state->width = width;
    state->height = height;
    state->bytesPerRow = bytesPerRow;
    state->opaque = opaque;
    auto* memory = static_cast<unsigned char*>(data);
    if (!memory) {
        state->ownMemory.bytes = PixelMemoryPool::shared().take(bytesPerRow * height);
        state->ownMemory.bytes.assign(bytesPerRow * height, 0);
        memory = state->ownMemory.bytes.data();
    } else {
        state->memoryShared = true;
    }
    state->surfaceOwner.reset(cairo_image_surface_create_for_data(memory, opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                                  int(width), int(height), int(bytesPerRow)));
    state->surface = state->surfaceOwner.get();
    if (cairo_surface_status(state->surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    state->crOwner.reset(cairo_create(state->surface));
    state->cr = state->crOwner.get();
    if (cairo_status(state->cr) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Cairo's device space has y down; the context's user space starts with y up.
    state->setCTM(CGAffineTransformMake(1, 0, 0, -1, 0, CGFloat(height)));
    return std::make_shared<CGContext>(std::move(state));
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef& c)
{
    if (!c)
        return nullptr;
    auto& s = c->state();
    cairo_surface_flush(s.surface);
    const uint8_t* memory = cairo_image_surface_get_data(s.surface);
    size_t stride = s.width * 4;
    // Copied row by row into memory not cleared first.
    std::vector<uint8_t> pixels;
    pixels.reserve(stride * s.height);
    for (size_t y = 0; y < s.height; ++y)
        pixels.insert(pixels.end(), memory + y * s.bytesPerRow, memory + y * s.bytesPerRow + stride);
    return std::make_shared<CGImage>(s.width, s.height, stride, !s.opaque, std::move(pixels));
}

CGContextRef kvn::CGBitmapContextCreateMatching(const CGContextRef& c)
{
    if (!c)
        return nullptr;
    auto& s = c->state();
    auto copy = CGBitmapContextCreate(nullptr, s.width, s.height, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                      (s.opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Host);
    if (copy)
        copy->state().setCTM(s.g().ctm);
    return copy;
}

bool kvn::CGContextHasPlainState(const CGContextRef& c)
{
    if (!c)
        return false;
    auto& s = c->state();
    if (s.g().mask || s.g().alpha != 1 || s.g().singular || cairo_get_operator(s.cr) != CAIRO_OPERATOR_OVER)
        return false;
    double x0, y0, x1, y1;
    cairo_save(s.cr);
    cairo_identity_matrix(s.cr);
    cairo_clip_extents(s.cr, &x0, &y0, &x1, &y1);
    cairo_restore(s.cr);
    return x0 <= 0 && y0 <= 0 && x1 >= double(s.width) && y1 >= double(s.height);
}

void* CGBitmapContextGetData(const CGContextRef& c)
{
    if (!c)
        return nullptr;
    auto& s = c->state();
    cairo_surface_flush(s.surface);
    s.memoryShared = true;
    return cairo_image_surface_get_data(s.surface);
}

size_t CGBitmapContextGetWidth(const CGContextRef& c) { return c ? c->state().width : 0; }
size_t CGBitmapContextGetHeight(const CGContextRef& c) { return c ? c->state().height : 0; }
size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c) { return c ? c->state().bytesPerRow : 0; }
size_t CGBitmapContextGetBitsPerComponent(const CGContextRef& c) { return c ? 8 : 0; }
size_t CGBitmapContextGetBitsPerPixel(const CGContextRef& c) { return c ? 32 : 0; }

CGBitmapInfo CGBitmapContextGetBitmapInfo(const CGContextRef& c)
{
    if (!c)
        return 0;
    return (c->state().opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Host;
}

CGColorSpaceRef CGBitmapContextGetColorSpace(const CGContextRef& c) { return c ? CGColorSpaceCreateDeviceRGB() : nullptr; }

void CGContextSaveGState(const CGContextRef& c)
{
    if (!c)
        return;
    auto& s = c->state();
    cairo_save(s.cr);
    s.stack.push_back(s.g());
}

void CGContextRestoreGState(const CGContextRef& c)
{
    if (!c)
        return;
    auto& s = c->state();
    if (s.stack.size() < 2)
        return;
    cairo_restore(s.cr);
    s.stack.pop_back();
}

void CGContextConcatCTM(const CGContextRef& c, const CGAffineTransform& transform)
{
    if (!c)
        return;
    auto& s = c->state();
    s.setCTM(CGAffineTransformConcat(transform, s.g().ctm));
}

void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) { CGContextConcatCTM(c, CGAffineTransformMakeTranslation(tx, ty)); }
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) { CGContextConcatCTM(c, CGAffineTransformMakeScale(sx, sy)); }
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle) { CGContextConcatCTM(c, CGAffineTransformMakeRotation(angle)); }

CGAffineTransform CGContextGetCTM(const CGContextRef& c)
{
    if (!c)
        return CGAffineTransformIdentity;
    auto& s = c->state();
    // Back from cairo's y-down device space to the bitmap's y-up one.
    return CGAffineTransformConcat(s.g().ctm, CGAffineTransformMake(1, 0, 0, -1, 0, CGFloat(s.height)));
}

namespace {
void setRGBA(CGFloat (&target)[4], CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    CGColor clamped(r, g, b, a);
    for (int i = 0; i < 4; ++i)
        target[i] = clamped.components()[i];
}
} // namespace

void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color)
{
    if (c && color)
        setRGBA(c->state().g().fill, color->red(), color->green(), color->blue(), color->alpha());
}

void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color)
{
    if (c && color)
        setRGBA(c->state().g().stroke, color->red(), color->green(), color->blue(), color->alpha());
}

void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    if (c)
        setRGBA(c->state().g().fill, red, green, blue, alpha);
}

void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    if (c)
        setRGBA(c->state().g().stroke, red, green, blue, alpha);
}

void CGContextSetLineWidth(const CGContextRef& c, CGFloat width)
{
    if (c && std::isfinite(width) && width >= 0)
        cairo_set_line_width(c->state().cr, width);
}

void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap)
{
    if (!c)
        return;
    cairo_line_cap_t value = cap == kCGLineCapRound ? CAIRO_LINE_CAP_ROUND : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT;
    cairo_set_line_cap(c->state().cr, value);
}

void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join)
{
    if (!c)
        return;
    cairo_line_join_t value = join == kCGLineJoinRound ? CAIRO_LINE_JOIN_ROUND : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER;
    cairo_set_line_join(c->state().cr, value);
}

void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode)
{
    if (!c)
        return;
    cairo_operator_t op = mode == kCGBlendModeClear ? CAIRO_OPERATOR_CLEAR : mode == kCGBlendModeCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER;
    cairo_set_operator(c->state().cr, op);
}

void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha)
{
    if (c && !std::isnan(alpha))
        c->state().g().alpha = std::clamp(alpha, CGFloat(0), CGFloat(1));
}

void CGContextClipToRect(const CGContextRef& c, CGRect rect)
{
    if (!c)
        return;
    auto& s = c->state();
    if (s.g().singular)
        return;
    rect = CGRectStandardize(rect);
    if (CGRectIsNull(rect) || !finite({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height}))
        rect = CGRectZero;
    cairo_new_path(s.cr);
    cairo_rectangle(s.cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(s.cr);
}

void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask)
{
    if (!c || !mask || mask->width() == 0 || mask->height() == 0)
        return;
    auto& s = c->state();
    if (s.g().singular)
        return;
    rect = CGRectStandardize(rect);
    auto coverage = adopt(cairo_image_surface_create(CAIRO_FORMAT_A8, int(s.width), int(s.height)));
    if (cairo_surface_status(coverage.get()) != CAIRO_STATUS_SUCCESS)
        return;
    const Cairo maskContext(cairo_create(coverage.get()));
    cairo_t* m = maskContext.get();
    if (!CGRectIsEmpty(rect) && finite({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height})) {
        cairo_matrix_t ctm = toCairo(s.g().ctm);
        cairo_set_matrix(m, &ctm);
        const FinishingSurface source = mask->hasAlpha() ? surfaceForImage(*mask) : brightnessSurface(*mask);
        transformToImage(m, rect, *mask);
        cairo_set_source_surface(m, source.get(), 0, 0);
        cairo_pattern_set_extend(cairo_get_source(m), CAIRO_EXTEND_PAD);
        cairo_rectangle(m, 0, 0, double(mask->width()), double(mask->height()));
        cairo_fill(m);
        cairo_set_source_rgba(m, 0, 0, 0, 0);
    }
    if (s.g().mask) {
        cairo_identity_matrix(m);
        cairo_set_operator(m, CAIRO_OPERATOR_IN);
        cairo_set_source_surface(m, s.g().mask.get(), 0, 0);
        cairo_paint(m);
    }
    cairo_surface_flush(coverage.get());
    s.g().mask = coverage;
}

void CGContextFillRect(const CGContextRef& c, CGRect rect)
{
    if (!c)
        return;
    auto& s = c->state();
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect) || !finite({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height}))
        return;
    PathKeeper keeper(s.cr);
    s.draw([&] {
        cairo_save(s.cr);
        cairo_new_path(s.cr);
        cairo_rectangle(s.cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        s.setSource(s.g().fill);
        cairo_fill(s.cr);
        cairo_restore(s.cr);
    });
}

void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image)
{
    if (!c || !image || image->width() == 0 || image->height() == 0)
        return;
    auto& s = c->state();
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect) || !finite({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height}))
        return;
    {
        // The current path survives an image drawing, as on the platform.
        PathKeeper keeper(s.cr);
        s.draw([&] {
            cairo_save(s.cr);
            cairo_new_path(s.cr);
            transformToImage(s.cr, rect, *image);
            FinishingSurface source, copy;
            cairo_matrix_t toDevice;
            cairo_get_matrix(s.cr, &toDevice);
            std::shared_ptr<const ScaledImage> scaled;
            std::optional<ScaledPlacement> placement = scaledPlacement(toDevice, *image);
            if (placement)
                scaled = ScaledImages::shared().take(image, *placement);
            if (scaled) {
                // Copied one for one from where it was drawn once.
                copy.reset(cairo_image_surface_create_for_data(const_cast<uint8_t*>(scaled->memory.bytes.data()), CAIRO_FORMAT_ARGB32,
                                                               int(scaled->width), int(scaled->height), int(scaled->width * 4)));
                cairo_identity_matrix(s.cr);
                cairo_set_source_surface(s.cr, copy.get(), double(placement->originX), double(placement->originY));
                cairo_set_matrix(s.cr, &toDevice);
            } else {
                source = surfaceForImage(*image);
                setStretchedSource(s.cr, source.get());
            }
            cairo_rectangle(s.cr, 0, 0, double(image->width()), double(image->height()));
            if (s.g().alpha < 1) {
                cairo_clip(s.cr);
                cairo_paint_with_alpha(s.cr, s.g().alpha);
            } else {
                cairo_fill(s.cr);
            }
            cairo_restore(s.cr);
        });
    }
}

namespace {

void paintGradient(CGContext& c, const CGGradient& gradient, const CairoPattern& owner, CGGradientDrawingOptions options)
{
    auto& s = c.state();
    cairo_pattern_t* pattern = owner.get();
    for (const auto& stop : gradient.stops()) {
        const auto& k = *stop.color;
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, k.red(), k.green(), k.blue(), k.alpha() * s.g().alpha);
    }
    cairo_pattern_set_extend(pattern, options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    s.draw([&] {
        cairo_save(s.cr);
        cairo_set_source(s.cr, pattern);
        cairo_paint(s.cr);
        cairo_restore(s.cr);
    });
}

} // namespace

void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options)
{
    if (!c || !gradient || gradient->stops().empty())
        return;
    if (!finite({startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius}) || startRadius < 0 || endRadius < 0)
        return;
    paintGradient(*c, *gradient, CairoPattern(cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x,
                                                                           endCenter.y, endRadius)),
                  options);
}

void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startPoint, CGPoint endPoint,
                                 CGGradientDrawingOptions options)
{
    if (!c || !gradient || gradient->stops().empty())
        return;
    if (!finite({startPoint.x, startPoint.y, endPoint.x, endPoint.y}))
        return;
    paintGradient(*c, *gradient, CairoPattern(cairo_pattern_create_linear(startPoint.x, startPoint.y, endPoint.x, endPoint.y)),
                  options);
}

void CGContextBeginPath(const CGContextRef& c)
{
    if (c)
        cairo_new_path(c->state().cr);
}

void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y)
{
    if (c && !c->state().g().singular && finite({x, y}))
        cairo_move_to(c->state().cr, x, y);
}

void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y)
{
    if (c && !c->state().g().singular && finite({x, y}))
        cairo_line_to(c->state().cr, x, y);
}

void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y)
{
    if (c && !c->state().g().singular && finite({cp1x, cp1y, cp2x, cp2y, x, y}))
        cairo_curve_to(c->state().cr, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, int clockwise)
{
    if (!c || c->state().g().singular || !finite({x, y, radius, startAngle, endAngle}) || radius < 0)
        return;
    if (clockwise)
        cairo_arc_negative(c->state().cr, x, y, radius, startAngle, endAngle);
    else
        cairo_arc(c->state().cr, x, y, radius, startAngle, endAngle);
}

void CGContextAddRect(const CGContextRef& c, CGRect rect)
{
    if (c && !c->state().g().singular && finite({rect.origin.x, rect.origin.y, rect.size.width, rect.size.height}))
        cairo_rectangle(c->state().cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void CGContextClosePath(const CGContextRef& c)
{
    if (c)
        cairo_close_path(c->state().cr);
}

void CGContextAddPath(const CGContextRef& c, const CGPathRef& path)
{
    if (!c || !path)
        return;
    for (const auto& e : path->elements()) {
        switch (e.kind) {
        case CGPath::Element::Move:
            CGContextMoveToPoint(c, e.points[0].x, e.points[0].y);
            break;
        case CGPath::Element::Line:
            CGContextAddLineToPoint(c, e.points[0].x, e.points[0].y);
            break;
        case CGPath::Element::Curve:
            CGContextAddCurveToPoint(c, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case CGPath::Element::Close:
            CGContextClosePath(c);
            break;
        }
    }
}

void CGContextFillPath(const CGContextRef& c)
{
    if (!c)
        return;
    auto& s = c->state();
    if (s.g().singular) {
        cairo_new_path(s.cr);
        return;
    }
    s.draw([&] {
        s.setSource(s.g().fill);
        cairo_set_fill_rule(s.cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(s.cr);
    });
}

void CGContextStrokePath(const CGContextRef& c)
{
    if (!c)
        return;
    auto& s = c->state();
    if (s.g().singular) {
        cairo_new_path(s.cr);
        return;
    }
    s.draw([&] {
        s.setSource(s.g().stroke);
        cairo_stroke(s.cr);
    });
}
