#pragma once
// How a layer's picture is put together when its tree is drawn: background and border
// (rounded), the content, clipping to the rounded bounds, the alpha mask and the blurred
// shadow. Layers that need one of the last three are composed in a bitmap of their own at
// the destination's resolution and drawn back as one picture (so their opacity fades them
// as a group); the others draw straight into the destination.
// Main thread (it draws through UIKit's current-context stack).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"

class CALayer;

namespace kvn {

class LayerRenderer {
public:
    // Draws what lies inside the layer (its own drawing, sublayers, subviews). `alpha` is
    // what its children multiply their own opacity with.
    using DrawContent = std::function<void(const CGContextRef& context, double alpha)>;

    // `context`'s user space is the layer's bounds coordinates (y down); `alpha` the layer's
    // opacity times its ancestors'. With `shadowOfBackground`, the caller knows the layer's
    // shadow to have the shape of its opaque background whatever it draws inside it: the
    // shadow is made from that shape (and kept for the next picture) and the layer drawn
    // straight onto the destination, not composed on a picture of its own.
    static void compose(const CGContextRef& context, const CALayer& layer, CGRect bounds, const CGColorRef& background, double alpha,
                        bool shadowOfBackground, const DrawContent& content);
    // Whether the layer may be composed on a picture of its own (mask, shadow, rounded clip),
    // so that what is drawn inside it is not drawn straight onto the destination.
    static bool composesAlone(const CALayer& layer);
    // Whether the layer shows a shadow, and how far around its picture (in points) the shadow
    // may reach.
    static bool castsShadow(const CALayer& layer);
    static CGFloat shadowPadding(const CALayer& layer);
    // A free-standing layer with its sublayers; `context` is in its superlayer's coordinates.
    static void drawLayer(const CGContextRef& context, const CALayer& layer, double inheritedAlpha);

    // Forgets the shadows kept from earlier pictures (the next ones are made afresh).
    static void forgetKeptShadows();

    // Blurs premultiplied 32-bit pixels in place: three box passes, close to a Gaussian of
    // `sigma` pixels. Nothing for a sigma under half a pixel.
    static void blur(uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow, double sigma);
    // The same blur for a wide sigma, made on the picture reduced 2, 4 or 8 times each way
    // (as far as a sigma of 4 pixels or more is left to blur there) and enlarged again: some
    // 4 to 64 times less work, and to the eye the same picture, since a wide blur leaves no
    // detail finer than the reduction. Exactly `blur` for a sigma under 8 pixels.
    static void blurReduced(uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow, double sigma);
    // The same, leaving `pixels` as they are and writing only the `outWidth` x `outHeight`
    // pixels from (`left`, `top`) of the blurred picture to `out`. Nothing when that region
    // does not lie within the picture.
    static void blurReduced(const uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow, double sigma, uint8_t* out,
                            size_t outBytesPerRow, size_t left, size_t top, size_t outWidth, size_t outHeight);
    // How far, in pixels, a change of the picture's pixels may change blurReduced's result for
    // `sigma` (its blur's spread with that of the reduction and the enlargement); negative for
    // a sigma too narrow to be blurred reduced, which KeptBlur cannot keep.
    static double blurReducedSpread(double sigma);
    // Adds a rectangle with corners rounded by `radius` (at most half the shorter side).
    static void addRoundedRect(const CGContextRef& context, CGRect rect, CGFloat radius);
    // Draws `image` upright into `rect` of a y-down user space.
    static void drawImageUpright(const CGContextRef& context, CGRect rect, const CGImageRef& image);
};

// A part of a picture blurred by LayerRenderer::blurReduced, kept with all it was made from
// (the picture, its reduction before and after the box passes), so that new pixels in some of
// the picture blur again only what they reach: the same pixels, to the bit, as blurring the
// changed picture whole. Main thread (one owner).
class KeptBlur {
public:
    // Blurs `pixels` (`width` x `height`, rows packed) and keeps them and the `outWidth` x
    // `outHeight` pixels of the blur from (`left`, `top`). False, keeping nothing, when the region
    // does not lie within the picture or the blur is too narrow to be made reduced.
    bool make(std::vector<uint8_t> pixels, size_t width, size_t height, double sigma, size_t left, size_t top, size_t outWidth,
              size_t outHeight);
    bool holdsPicture() const { return !m_pixels.empty(); }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    // The geometry it was made for (as make's arguments).
    bool madeFor(size_t width, size_t height, double sigma, size_t left, size_t top, size_t outWidth, size_t outHeight) const;
    // Takes the `width` x `height` pixels at (`x`, `y`) of the picture from `from` (rows
    // `fromBytesPerRow` apart, starting at that rectangle's top left); those that differ are
    // blurred again by the next `picture`. The rectangle must lie within the picture.
    void update(const uint8_t* from, size_t fromBytesPerRow, size_t x, size_t y, size_t width, size_t height);
    // The blurred part as it is now (a new image after pixels changed).
    CGImageRef picture();
    // The picture's pixels (rows packed), to hand their memory on when the blur is let go.
    std::vector<uint8_t> takePixels();
    void clear();

private:
    std::vector<uint8_t> m_pixels; // the picture
    size_t m_width = 0, m_height = 0;
    double m_sigma = 0;
    size_t m_left = 0, m_top = 0, m_outWidth = 0, m_outHeight = 0;
    size_t m_factor = 1, m_pad = 0, m_reach = 0;
    std::array<uint32_t, 3> m_sides{};
    size_t m_reducedWidth = 0, m_reducedHeight = 0;
    std::vector<uint8_t> m_reduced; // before the box passes
    std::vector<uint8_t> m_blurred; // after
    CGImageRef m_picture; // the part of the blur asked for
    // Reduced cells whose pixels changed since the last picture: [x0, x1) x [y0, y1).
    size_t m_changedX0 = 0, m_changedY0 = 0, m_changedX1 = 0, m_changedY1 = 0;
};

} // namespace kvn
