// The effect views' wide blur is made on a reduced picture; it must look the same as the
// full-size blur (within a few levels of 255, under one on average, away from the edges),
// keep a flat picture exactly flat, and leave narrow blurs (shadows) exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "CoreGraphics/vImage.h"
#include "UIKit/LayerRenderer.h"

using kvn::LayerRenderer;

namespace {

// Premultiplied pixels (memory order b, g, r, a) made by `shade(x, y)`, which gives a grey
// level and an alpha.
std::vector<uint8_t> picture(size_t width, size_t height, const std::function<std::pair<int, int>(size_t, size_t)>& shade)
{
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            auto [grey, alpha] = shade(x, y);
            uint8_t* p = &pixels[(y * width + x) * 4];
            p[0] = uint8_t(grey * alpha / 255);
            p[1] = uint8_t((255 - grey) * alpha / 255);
            p[2] = uint8_t(grey / 2 * alpha / 255);
            p[3] = uint8_t(alpha);
        }
    return pixels;
}

struct Difference {
    int most = 0;
    double mean = 0;
};

// Over the pixels at least `margin` from every edge.
Difference differenceOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t width, size_t height, size_t margin)
{
    Difference d;
    double total = 0;
    size_t count = 0;
    for (size_t y = margin; y + margin < height; ++y)
        for (size_t i = margin * 4; i < (width - margin) * 4; ++i) {
            int e = std::abs(int(a[y * width * 4 + i]) - int(b[y * width * 4 + i]));
            d.most = std::max(d.most, e);
            total += e;
            ++count;
        }
    d.mean = count ? total / double(count) : 0;
    return d;
}

} // namespace

TEST(LayerRendererBlur, ReducedBlurLooksLikeTheFullSizeBlur)
{
    struct Pattern {
        const char* name;
        std::function<std::pair<int, int>(size_t, size_t)> shade;
    } patterns[] = {
        {"stripes two pixels wide", [](size_t x, size_t) { return std::pair{x / 2 % 2 ? 255 : 0, 255}; }},
        {"a hard edge across the middle", [](size_t x, size_t y) { return std::pair{x + y < 120 ? 0 : 255, 255}; }},
        {"a bright square on black", [](size_t x, size_t y) { return std::pair{x > 40 && x < 52 && y > 30 && y < 40 ? 255 : 0, 255}; }},
        {"noise", [](size_t x, size_t y) { return std::pair{int((x * 7919 + y * 104729) * 2654435761u >> 24 & 0xFF), 255}; }},
        {"text-like marks on white, half transparent", [](size_t x, size_t y) { return std::pair{(x % 9 < 2 && y % 13 < 8) ? 0 : 255, 128}; }},
        {"a transparent hole", [](size_t x, size_t y) { return std::pair{200, x > 30 && x < 70 && y > 20 && y < 50 ? 0 : 255}; }},
    };
    struct Size {
        size_t width, height;
    } sizes[] = {{240, 180}, {151, 133}};
    for (double sigma : {10.0, 20.0, 30.0}) {
        for (const auto& pattern : patterns) {
            for (const auto& size : sizes) {
                SCOPED_TRACE(::testing::Message() << pattern.name << ", sigma " << sigma << ", " << size.width << " x " << size.height);
                auto full = picture(size.width, size.height, pattern.shade);
                auto reduced = full;
                LayerRenderer::blur(full.data(), size.width, size.height, size.width * 4, sigma);
                LayerRenderer::blurReduced(reduced.data(), size.width, size.height, size.width * 4, sigma);
                auto inside = differenceOf(full, reduced, size.width, size.height, size_t(2 * sigma));
                auto whole = differenceOf(full, reduced, size.width, size.height, 0);
                // Inside, the two blurs agree to a level or so. Within the blur's reach of the
                // edges they part more on sharp detail (up to about 25 levels on 2-pixel
                // stripes or noise): the full-size passes each repeat their own edge pixels,
                // the reduced one sees the picture's edge pixels repeated, as a Gaussian with
                // the edges extended does.
                EXPECT_LE(inside.most, 3);
                EXPECT_LE(inside.mean, 0.75);
                EXPECT_LE(whole.most, 32);
                EXPECT_LE(whole.mean, 3);
                // Still premultiplied: no colour channel above its alpha.
                bool premultiplied = true;
                for (size_t i = 0; i < reduced.size(); i += 4)
                    premultiplied = premultiplied && std::max({reduced[i], reduced[i + 1], reduced[i + 2]}) <= reduced[i + 3];
                EXPECT_TRUE(premultiplied);
            }
        }
    }
}

TEST(LayerRendererBlur, FlatPicturesStayExactlyFlatAtAnySize)
{
    for (auto [width, height] : {std::pair<size_t, size_t>{1, 1}, {3, 2}, {5, 300}, {64, 64}, {123, 77}}) {
        auto flat = picture(width, height, [](size_t, size_t) { return std::pair{173, 201}; });
        auto blurred = flat;
        LayerRenderer::blurReduced(blurred.data(), width, height, width * 4, 20);
        EXPECT_EQ(blurred, flat) << width << " x " << height;
    }
}

TEST(LayerRendererBlur, NarrowBlursAndRowPaddingAreLeftAsTheFullSizeBlurMakesThem)
{
    // Shadows blur by a few pixels: the reduced blur must not touch them.
    const size_t width = 40, height = 30, stride = width * 4 + 16;
    std::vector<uint8_t> pixels(stride * height, 0xEE); // the padding bytes must stay
    auto marks = picture(width, height, [](size_t x, size_t y) { return std::pair{(x * y) % 7 ? 255 : 0, 255}; });
    for (size_t y = 0; y < height; ++y)
        std::copy_n(&marks[y * width * 4], width * 4, &pixels[y * stride]);
    for (double sigma : {0.4, 1.0, 3.0, 7.9}) {
        auto full = pixels, reduced = pixels;
        LayerRenderer::blur(full.data(), width, height, stride, sigma);
        LayerRenderer::blurReduced(reduced.data(), width, height, stride, sigma);
        EXPECT_EQ(reduced, full) << "sigma " << sigma;
    }
    auto wide = pixels;
    LayerRenderer::blurReduced(wide.data(), width, height, stride, 20);
    for (size_t y = 0; y < height; ++y)
        for (size_t i = width * 4; i < stride; ++i)
            ASSERT_EQ(wide[y * stride + i], 0xEE) << "padding of row " << y;
}

TEST(LayerRendererBlur, ARegionOfTheReducedBlurIsThatRegionOfTheWholeBlur)
{
    const size_t width = 161, height = 97;
    const auto sharp = picture(width, height, [](size_t x, size_t y) { return std::pair{(x / 5 + y / 3) % 2 ? 255 : 20, x < 80 ? 255 : 140}; });
    struct Region {
        size_t left, top, width, height;
    } regions[] = {{0, 0, width, height}, {37, 21, 60, 40}, {width - 9, height - 1, 9, 1}, {0, 50, 1, 47}};
    for (double sigma : {3.0, 10.0, 20.0}) {
        auto whole = sharp;
        LayerRenderer::blurReduced(whole.data(), width, height, width * 4, sigma);
        for (const auto& r : regions) {
            SCOPED_TRACE(::testing::Message() << "sigma " << sigma << ", region at " << r.left << ", " << r.top);
            std::vector<uint8_t> out(r.width * r.height * 4, 0);
            LayerRenderer::blurReduced(sharp.data(), width, height, width * 4, sigma, out.data(), r.width * 4, r.left, r.top, r.width,
                                       r.height);
            bool same = true;
            for (size_t y = 0; y < r.height; ++y)
                same = same && std::equal(&out[y * r.width * 4], &out[(y + 1) * r.width * 4], &whole[((r.top + y) * width + r.left) * 4]);
            EXPECT_TRUE(same);
        }
    }
}

TEST(LayerRendererBlur, PicturesWithLongFlatStretchesBlurAsThreePlainBoxPassesDo)
{
    // The blur cuts runs of equal rows and columns short before blurring and widens the result
    // again; every pixel must be what three box passes over the whole picture make, wherever
    // the runs end: at the picture's edges, one pixel apart, just longer than the boxes reach.
    struct Case {
        const char* picture;
        size_t width, height;
        std::function<std::pair<int, int>(size_t, size_t)> shade;
    };
    auto inside = [](size_t x, size_t y, size_t x0, size_t y0, size_t x1, size_t y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    const Case cases[] = {
        {"a card's shape with soft corners", 300, 420,
         [&](size_t x, size_t y) {
             const bool corner = (x < 28 || x >= 272) && (y < 28 || y >= 392);
             return std::pair{0, inside(x, y, 24, 24, 276, 396) ? (corner ? 128 : 255) : 0};
         }},
        {"flat rows up to the edges, marks on a few", 200, 260,
         [&](size_t x, size_t y) {
             return std::pair{y == 100 || y == 102 || x == 150 ? 40 : 200, 255};
         }},
        {"runs just longer and just shorter than the reach", 180, 180,
         [&](size_t x, size_t y) {
             return std::pair{int((x / 46) * 60), int(255 - (y / 47) * 50)};
         }},
        {"nothing alike", 64, 48,
         [](size_t x, size_t y) {
             return std::pair{int((x * 37 + y * 11) % 256), 255};
         }},
    };
    for (const auto& c : cases) {
        for (double sigma : {1.0, 5.0, 7.5}) {
            SCOPED_TRACE(std::string(c.picture) + ", sigma " + std::to_string(sigma));
            const size_t stride = c.width * 4 + 8;
            std::vector<uint8_t> pixels(stride * c.height, 0xEE);
            auto shape = picture(c.width, c.height, c.shade);
            for (size_t y = 0; y < c.height; ++y)
                std::copy_n(&shape[y * c.width * 4], c.width * 4, &pixels[y * stride]);
            auto expected = pixels, scratch = pixels;
            // Three boxes of side k have the variance of a Gaussian of sigma when k^2 = 4 sigma^2 + 1.
            const uint32_t side = uint32_t(std::sqrt(4 * sigma * sigma + 1)) | 1;
            vImage_Buffer a{expected.data(), c.height, c.width, stride}, b{scratch.data(), c.height, c.width, stride};
            vImageBoxConvolve_ARGB8888(&a, &b, side, side, kvImageEdgeExtend);
            vImageBoxConvolve_ARGB8888(&b, &a, side, side, kvImageEdgeExtend);
            vImageBoxConvolve_ARGB8888(&a, &b, side, side, kvImageEdgeExtend);
            for (size_t y = 0; y < c.height; ++y)
                std::copy_n(&scratch[y * stride], c.width * 4, &expected[y * stride]);
            LayerRenderer::blur(pixels.data(), c.width, c.height, stride, sigma);
            size_t differing = 0;
            for (size_t i = 0; i < pixels.size(); ++i)
                differing += pixels[i] != expected[i];
            EXPECT_EQ(differing, 0u);
        }
    }
}

TEST(LayerRendererBlur, AKeptBlurTakingNewPixelsIsTheBlurOfTheNewPictureMadeWhole)
{
    // A picture with detail everywhere, a view's part of it blurred and kept; then some of its
    // pixels change, and the kept blur, made again only where they reach, must be to the bit
    // the blur of the changed picture made whole. Sigmas of the scales 1 to 3.
    const size_t width = 230, height = 170, left = 61, top = 40, outWidth = 120, outHeight = 90;
    auto noise = [](unsigned seed) {
        return picture(width, height, [seed](size_t x, size_t y) {
            unsigned h = unsigned(x * 7919 + y * 104729) ^ seed;
            h = h * 2654435761u;
            return std::pair<int, int>{int(h >> 24), 128 + int((h >> 16) & 127)};
        });
    };
    struct Change {
        const char* where;
        size_t x, y, w, h;
    };
    const Change changes[] = {
        {"inside the part", 100, 60, 30, 20},       {"around the part, within the blur's reach", 10, 5, 40, 30},
        {"on the picture's edges", 0, 0, width, 3}, {"a single pixel in a corner", width - 1, height - 1, 1, 1},
        {"all of it", 0, 0, width, height},         {"none of it (same pixels)", 50, 50, 10, 10},
    };
    for (double sigma : {10.0, 20.0, 30.0}) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(change.where) + ", sigma " + std::to_string(sigma));
            const auto before = noise(1);
            auto after = before;
            if (std::string(change.where).find("none") == std::string::npos) {
                const auto other = noise(2);
                for (size_t y = change.y; y < change.y + change.h; ++y)
                    std::copy_n(&other[(y * width + change.x) * 4], change.w * 4, &after[(y * width + change.x) * 4]);
            }
            kvn::KeptBlur kept;
            ASSERT_TRUE(kept.make(before, width, height, sigma, left, top, outWidth, outHeight));
            const auto shownBefore = kept.picture();
            kept.update(&after[(change.y * width + change.x) * 4], width * 4, change.x, change.y, change.w, change.h);
            const auto patched = kept.picture();

            std::vector<uint8_t> whole(outWidth * outHeight * 4);
            LayerRenderer::blurReduced(after.data(), width, height, width * 4, sigma, whole.data(), outWidth * 4, left, top, outWidth,
                                       outHeight);
            ASSERT_EQ(patched->width(), outWidth);
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), patched->data()));
            // The picture shown before stays as it was (it may still be on screen).
            std::vector<uint8_t> old(outWidth * outHeight * 4);
            LayerRenderer::blurReduced(before.data(), width, height, width * 4, sigma, old.data(), outWidth * 4, left, top, outWidth,
                                       outHeight);
            EXPECT_TRUE(std::equal(old.begin(), old.end(), shownBefore->data()));
            // Every pixel the change moved lies within the spread the window picture draws again.
            const double spread = LayerRenderer::blurReducedSpread(sigma);
            for (size_t y = 0; y < outHeight; ++y)
                for (size_t x = 0; x < outWidth; ++x) {
                    if (std::equal(&whole[(y * outWidth + x) * 4], &whole[(y * outWidth + x) * 4] + 4, &old[(y * outWidth + x) * 4]))
                        continue;
                    const double px = double(x + left), py = double(y + top);
                    const bool near = px + 0.5 >= double(change.x) - spread && px + 0.5 <= double(change.x + change.w) + spread &&
                        py + 0.5 >= double(change.y) - spread && py + 0.5 <= double(change.y + change.h) + spread;
                    ASSERT_TRUE(near) << "pixel " << x << ", " << y << " changed beyond the spread";
                }
        }
    }
}
