#pragma once
// How a layer's picture is put together when its tree is drawn: background and border
// (rounded), the content, clipping to the rounded bounds, the alpha mask and the blurred
// shadow. Layers that need one of the last three are composed in a bitmap of their own at
// the destination's resolution and drawn back as one picture (so their opacity fades them
// as a group); the others draw straight into the destination.
// Main thread (it draws through UIKit's current-context stack).
#include <cstddef>
#include <cstdint>
#include <functional>

#include "CoreGraphics/CGContext.h"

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
    // Adds a rectangle with corners rounded by `radius` (at most half the shorter side).
    static void addRoundedRect(const CGContextRef& context, CGRect rect, CGFloat radius);
    // Draws `image` upright into `rect` of a y-down user space.
    static void drawImageUpright(const CGContextRef& context, CGRect rect, const CGImageRef& image);
};

} // namespace kvn
