/*
 * Tests for a UIKit-style layer and view library. They check that a view and its layer share one
 * state, that bad values and layer cycles are refused, and that corners, borders, clipping,
 * shadows, gradients, masks and transforms are drawn as expected. Each test builds a fresh
 * hierarchy with the fixtures makeView, snapshot and pixel, then reads individual pixels or the
 * ink bounds. The table-driven tests loop over cases and use SCOPED_TRACE so a failure names its
 * case. The last test renders each gradient mask twice, once as a gradient layer and once drawn
 * through a plain layer, and requires identical pixels.
 */
#include "Snapshot.h"
#include "UIKitTestFixture.h"

#include <cmath>
#include <functional>

#include "UIKit/CAGradientLayer.h"
#include "UIKit/CALayer.h"
#include "UIKit/UIBezierPath.h"

using fixtures::makeView;
using fixtures::pixel;
using fixtures::snapshot;

class CALayerTest : public UIKitTest {};

TEST_F(CALayerTest, ViewAndLayerShareTheirState)
{
    // The layer's position is the frame's centre: 10 + 30/2 = 25 and 20 + 40/2 = 40.
    auto view = makeView(CGRectMake(10, 20, 30, 40), UIColor::redColor());
    auto layer = view->layer();
    EXPECT_EQ(layer->frame(), CGRectMake(10, 20, 30, 40));
    EXPECT_EQ(layer->position(), CGPointMake(25, 40));
    ASSERT_NE(layer->backgroundColor(), nullptr);
    EXPECT_DOUBLE_EQ(layer->backgroundColor()->red(), 1.0);

    // Every change below is made on one side and read back on the other: layer colour to view
    // colour, opacity to alpha, clipsToBounds to masksToBounds, hidden, and frame.
    layer->setBackgroundColor(CGColorCreateSRGB(0, 0, 1, 1));
    EXPECT_TRUE(view->backgroundColor()->isEqual(*UIColor::blueColor()));
    layer->setOpacity(0.25f);
    EXPECT_DOUBLE_EQ(view->alpha(), 0.25);
    view->setClipsToBounds(true);
    EXPECT_TRUE(layer->masksToBounds());
    layer->setHidden(true);
    EXPECT_TRUE(view->isHidden());
    layer->setFrame(CGRectMake(0, 0, 8, 8));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 8, 8));
}

TEST_F(CALayerTest, BadValuesAndCyclesAreRefused)
{
    auto layer = CALayer::layer();
    // A negative radius must read back as 0, a NaN width as 0, and a shadow opacity of 7 as 1, as
    // the expectations below require.
    layer->setCornerRadius(-3);
    layer->setBorderWidth(NAN);
    layer->setShadowOpacity(7);
    EXPECT_EQ(layer->cornerRadius(), 0);
    EXPECT_EQ(layer->borderWidth(), 0);
    EXPECT_EQ(layer->shadowOpacity(), 1.0f);

    auto child = CALayer::layer();
    layer->addSublayer(child);
    // The layer is already child's parent, so adding it under child would close a loop; the call
    // must leave child without sublayers.
    child->addSublayer(layer); // would be a cycle
    EXPECT_TRUE(child->sublayers().empty());
    child->setMask(layer); // an ancestor cannot mask
    EXPECT_EQ(child->mask(), nullptr);
    // A view's layer is refused as a sublayer here, so the count stays at the single child added
    // above.
    layer->addSublayer(makeView(CGRectZero)->layer()); // a view's layer belongs to its view
    EXPECT_EQ(layer->sublayers().size(), 1u);

    auto other = CALayer::layer();
    // Adding an attached layer to a new parent detaches it from its former one, so the old parent
    // must end up with no sublayers.
    other->addSublayer(child); // moves
    EXPECT_TRUE(layer->sublayers().empty());
    EXPECT_EQ(child->superlayer(), other);
}

// One view drawn in a 60 x 60 white-less root; each case reads a few pixels.
TEST_F(CALayerTest, CornersBordersAndClippingAreDrawn)
{
    // One row per probe: the red view's corner radius, clipping, border width, whether a green
    // child is added, the root-coordinate point read and the expected pixel.
    struct Case {
        const char* why;
        double radius;
        bool masks;
        double border;
        bool child; // a green 10 x 10 subview in the top-left corner
        CGPoint probe;
        fixtures::Pixel expected; // alpha, red, green, blue
    };
    const Case cases[] = {
        {"the background is rounded", 10, false, 0, false, {11, 11}, {0, 0, 0, 0}},
        {"inside the rounding it is filled", 10, false, 0, false, {30, 30}, {255, 255, 0, 0}},
        {"without clipping a subview shows in the corner", 10, false, 0, true, {11, 11}, {255, 0, 255, 0}},
        {"clipping cuts the subview at the rounded corner", 10, true, 0, true, {11, 11}, {0, 0, 0, 0}},
        {"clipping keeps the subview inside", 10, true, 0, true, {18, 18}, {255, 0, 255, 0}},
        {"the border lies inside the edge", 0, false, 4, false, {11, 30}, {255, 0, 0, 255}},
        {"the border is drawn over subviews", 0, true, 4, true, {13, 13}, {255, 0, 0, 255}},
        {"within the border the content shows", 0, false, 4, false, {16, 30}, {255, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The view sits at (10, 10) with size 40, so probe (11, 11) is local (1, 1). That point
        // lies outside a radius-10 rounding. Probe (11, 30) is 1 point inside the left edge and
        // within a 4-point border. Probe (16, 30) is 6 points in, past the border.
        auto root = makeView(CGRectMake(0, 0, 60, 60));
        auto view = makeView(CGRectMake(10, 10, 40, 40), UIColor::redColor());
        root->addSubview(view);
        if (c.child)
            view->addSubview(makeView(CGRectMake(0, 0, 10, 10), UIColor::greenColor()));
        view->layer()->setCornerRadius(c.radius);
        view->layer()->setMasksToBounds(c.masks);
        view->layer()->setBorderWidth(c.border);
        // The border colour is blue in every case, so a blue probe can only come from the border;
        // a width of 0 draws none.
        view->layer()->setBorderColor(CGColorCreateSRGB(0, 0, 1, 1));
        auto shot = snapshot(root);
        auto p = pixel(*shot, size_t(c.probe.x), size_t(c.probe.y));
        // A tolerance of 8 absorbs antialiasing at curved edges. The colour channels are compared
        // only where the expected alpha is non-zero.
        EXPECT_NEAR(p.a, c.expected.a, 8);
        if (c.expected.a) {
            EXPECT_NEAR(p.r, c.expected.r, 8);
            EXPECT_NEAR(p.g, c.expected.g, 8);
            EXPECT_NEAR(p.b, c.expected.b, 8);
        }
    }
}

TEST_F(CALayerTest, ShadowIsBlurredAndOffset)
{
    auto root = makeView(CGRectMake(0, 0, 80, 80));
    auto view = makeView(CGRectMake(20, 20, 40, 40), UIColor::whiteColor());
    root->addSubview(view);
    // Shadow colour, radius and offset are all set while the opacity is still unset, so the first
    // snapshot shows whether that unset opacity alone suppresses the shadow.
    view->layer()->setShadowColor(CGColorCreateSRGB(0, 0, 0, 1));
    view->layer()->setShadowRadius(4);
    view->layer()->setShadowOffset(CGSizeMake(0, 6));
    auto noShadow = snapshot(root);
    // The view ends at y = 60, so (40, 62) is just below it, where the 6-point downward offset
    // would put the shadow.
    EXPECT_EQ(pixel(*noShadow, 40, 62).a, 0) << "opacity 0 shows no shadow";

    view->layer()->setShadowOpacity(1);
    auto shot = snapshot(root);
    // The probes are 1, 5 and 12 points below the view's bottom edge at y = 60, inside a blur of
    // radius 4 shifted down by 6.
    auto near = pixel(*shot, 40, 61), mid = pixel(*shot, 40, 65), far = pixel(*shot, 40, 72);
    EXPECT_GT(near.a, mid.a) << "the shadow fades with the distance from the edge";
    EXPECT_GT(mid.a, far.a);
    EXPECT_GT(mid.a, 20);
    EXPECT_LT(near.r, 10) << "in the shadow's colour";
    // (40, 17) is 3 points above the top edge. Shifting the shadow down 6 leaves less blur there
    // than 1 point below the bottom.
    EXPECT_LT(pixel(*shot, 40, 17).a, near.a) << "moved down by the offset, so less shows above";
    EXPECT_EQ(pixel(*shot, 2, 2).a, 0);
    auto body = pixel(*shot, 40, 40);
    EXPECT_EQ(body.a, 255);
    EXPECT_EQ(body.r, 255) << "the view is drawn over its shadow";
}

TEST_F(CALayerTest, GradientSublayerAndAlphaMask)
{
    auto root = makeView(CGRectMake(0, 0, 40, 40));
    auto view = makeView(CGRectMake(0, 0, 40, 40));
    root->addSubview(view);
    auto gradient = CAGradientLayer::layer();
    // No start or end point is set, and the expectations below read red at the top row and blue at
    // the bottom, so the default runs top to bottom.
    gradient->setFrame(view->bounds());
    gradient->setColors({CGColorCreateSRGB(1, 0, 0, 1), CGColorCreateSRGB(0, 0, 1, 1)});
    view->layer()->addSublayer(gradient);
    auto shot = snapshot(root);
    auto top = pixel(*shot, 20, 0), middle = pixel(*shot, 20, 20), bottom = pixel(*shot, 20, 39);
    EXPECT_GT(top.r, 240);
    EXPECT_LT(top.b, 15);
    EXPECT_GT(bottom.b, 240);
    EXPECT_NEAR(middle.r, 128, 10);
    EXPECT_NEAR(middle.b, 128, 10);

    // Locations: all change happens in the lower quarter.
    gradient->setLocations({0.75, 1.0});
    EXPECT_GT(pixel(*snapshot(root), 20, 20).r, 250);

    // A mask fading from clear to opaque lets the content through by its alpha.
    auto mask = CAGradientLayer::layer();
    mask->setFrame(view->bounds());
    // The mask's alpha rises from 0 at the top to 1 at the bottom, and the content is let through
    // by that alpha: nearly 0 at y = 0, about 128 at y = 20, nearly 255 at y = 39.
    mask->setColors({CGColorCreateSRGB(0, 0, 0, 0), CGColorCreateSRGB(0, 0, 0, 1)});
    view->layer()->setMask(mask);
    auto masked = snapshot(root);
    EXPECT_LT(pixel(*masked, 20, 0).a, 10);
    EXPECT_NEAR(pixel(*masked, 20, 20).a, 128, 12);
    EXPECT_GT(pixel(*masked, 20, 39).a, 245);
}

TEST_F(CALayerTest, TranslucentLayerWithMaskFadesAsOnePicture)
{
    auto root = makeView(CGRectMake(0, 0, 20, 20));
    auto view = makeView(CGRectMake(0, 0, 20, 20), UIColor::redColor());
    auto child = makeView(CGRectMake(0, 0, 20, 20), UIColor::blueColor());
    root->addSubview(view);
    view->addSubview(child);
    // Half alpha on a view that has a mask must fade the view and its blue child as one flattened
    // picture. If each layer were faded on its own, half of the red beneath would mix into the
    // blue.
    view->setAlpha(0.5);
    auto solid = CALayer::layer();
    solid->setFrame(view->bounds());
    solid->setBackgroundColor(CGColorCreateSRGB(0, 0, 0, 1));
    view->layer()->setMask(solid);
    auto p = pixel(*snapshot(root), 10, 10);
    EXPECT_NEAR(p.a, 128, 3);
    EXPECT_LT(p.r, 8) << "the red underneath does not shine through the blue child";
}

class ViewTransformTest : public UIKitTest {};

TEST_F(ViewTransformTest, FrameAndConversionsFollowTheTransform)
{
    struct Case {
        const char* why;
        CGAffineTransform transform;
        CGRect frame;
        CGPoint corner; // the child's (0, 0) in the root
    };
    // Each expected frame is the transformed bounds about the centre (120, 110). Scale (2, 0.5)
    // gives 80 x 10 at (120 - 40, 110 - 5). A quarter turn swaps the sides to 20 x 40 at (110,
    // 90). It maps the child's corner, (-20, -10) from the centre, to (+10, -20), which is (130,
    // 90).
    const Case cases[] = {
        {"identity", CGAffineTransformIdentity, CGRectMake(100, 100, 40, 20), {100, 100}},
        {"scaled about the center", CGAffineTransformMakeScale(2, 0.5), CGRectMake(80, 105, 80, 10), {80, 105}},
        {"moved", CGAffineTransformMakeTranslation(5, -5), CGRectMake(105, 95, 40, 20), {105, 95}},
        {"a quarter turn", CGAffineTransformMakeRotation(M_PI / 2), CGRectMake(110, 90, 20, 40), {130, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto root = makeView(CGRectMake(0, 0, 300, 300));
        auto view = makeView(CGRectMake(100, 100, 40, 20));
        auto child = makeView(CGRectMake(0, 0, 4, 4));
        root->addSubview(view);
        view->addSubview(child);
        view->setTransform(c.transform);
        CGRect frame = view->frame();
        EXPECT_NEAR(frame.origin.x, c.frame.origin.x, 1e-9);
        EXPECT_NEAR(frame.origin.y, c.frame.origin.y, 1e-9);
        EXPECT_NEAR(frame.size.width, c.frame.size.width, 1e-9);
        EXPECT_NEAR(frame.size.height, c.frame.size.height, 1e-9);
        EXPECT_EQ(view->bounds().size, CGSizeMake(40, 20)) << "bounds are untouched";
        CGPoint corner = child->convertPoint_toView(CGPointZero, root);
        EXPECT_NEAR(corner.x, c.corner.x, 1e-9);
        EXPECT_NEAR(corner.y, c.corner.y, 1e-9);
        // Converting the corner back from the root must return the child's origin, so both
        // directions use the same transform.
        CGPoint back = child->convertPoint_fromView(corner, root);
        EXPECT_NEAR(back.x, 0, 1e-9);
        EXPECT_NEAR(back.y, 0, 1e-9);
        // For the quarter turn, the 40-wide bounds become a box 20 wide; the width must equal the
        // expected frame width in every case.
        CGRect box = view->convertRect_toView(view->bounds(), root);
        EXPECT_NEAR(box.size.width, c.frame.size.width, 1e-9) << "a rectangle converts to the box around it";
    }
}

TEST_F(ViewTransformTest, SettingTheFrameKeepsTheTransform)
{
    auto view = makeView(CGRectMake(0, 0, 40, 20));
    view->setTransform(CGAffineTransformMakeScale(2, 2));
    // With a scale of 2 in place, a 100 x 50 frame gives bounds of 50 x 25 and a centre at the
    // frame's middle, (50, 25). The transform itself is kept.
    view->setFrame(CGRectMake(0, 0, 100, 50));
    EXPECT_EQ(view->bounds().size, CGSizeMake(50, 25));
    EXPECT_EQ(view->center(), CGPointMake(50, 25));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 100, 50));

    view->setTransform(CGAffineTransformMake(NAN, 0, 0, 1, 0, 0));
    EXPECT_EQ(view->transform(), CGAffineTransformMakeScale(2, 2)) << "a transform that is not finite is refused";
}

TEST_F(ViewTransformTest, ScaledViewIsDrawnScaledAboutItsCenter)
{
    auto root = makeView(CGRectMake(0, 0, 100, 100));
    auto view = makeView(CGRectMake(30, 30, 40, 40), UIColor::blackColor());
    root->addSubview(view);
    // The 40-point view centred at (50, 50), scaled by 0.5 about its centre, covers 20 points from
    // 40 to 60.
    view->setTransform(CGAffineTransformMakeScale(0.5, 0.5));
    auto ink = fixtures::inkBounds(*snapshot(root));
    EXPECT_EQ(ink, CGRectMake(40, 40, 20, 20));
}

TEST_F(CALayerTest, ExtremeValuesDrawWithoutHarm)
{
    struct Case {
        const char* why;
        std::function<void(UIView&)> set;
    };
    // Each case pushes one setting far out of range. It only has to yield a snapshot whose ink
    // stays within the 40-point root.
    const Case cases[] = {
        {"a shadow too wide to compose apart",
         [](UIView& v) {
             v.layer()->setShadowOpacity(1);
             v.layer()->setShadowRadius(1e9);
         }},
        {"a corner radius beyond the size",
         [](UIView& v) {
             v.layer()->setCornerRadius(1e6);
             v.layer()->setMasksToBounds(true);
         }},
        {"a border wider than the view", [](UIView& v) { v.layer()->setBorderWidth(500); }},
        {"an empty mask hides everything", [](UIView& v) { v.layer()->setMask(CALayer::layer()); }},
        {"a view without size",
         [](UIView& v) {
             v.setFrame(CGRectZero);
             v.layer()->setShadowOpacity(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto root = makeView(CGRectMake(0, 0, 40, 40));
        auto view = makeView(CGRectMake(10, 10, 20, 20), UIColor::redColor());
        root->addSubview(view);
        c.set(*view);
        auto shot = snapshot(root);
        ASSERT_NE(shot, nullptr);
        EXPECT_LE(fixtures::inkBounds(*shot).size.width, 40);
    }
    // The empty-mask case is checked again on its own, because the loop only bounds the ink width
    // and does not show that nothing is drawn.
    auto root = makeView(CGRectMake(0, 0, 40, 40));
    auto view = makeView(CGRectMake(10, 10, 20, 20), UIColor::redColor());
    root->addSubview(view);
    view->layer()->setMask(CALayer::layer());
    EXPECT_EQ(fixtures::inkBounds(*snapshot(root)), CGRectNull) << "an empty mask lets nothing through";
}

TEST_F(CALayerTest, ShadowPathShapesTheShadowWhereNothingIsDrawn)
{
    for (bool withPath : {false, true}) {
        SCOPED_TRACE(withPath ? "with a path" : "by the drawing");
        auto root = makeView(CGRectMake(0, 0, 60, 60));
        // The view has no background colour. Without a path, its shadow follows the drawing, so
        // nothing is drawn and no shadow appears.
        auto view = makeView(CGRectMake(10, 10, 40, 40)); // draws nothing
        root->addSubview(view);
        view->layer()->setShadowOpacity(1);
        view->layer()->setShadowRadius(2);
        view->layer()->setShadowOffset(CGSizeZero);
        if (withPath)
            view->layer()->setShadowPath(UIBezierPath::bezierPathWithOvalInRect(CGRectMake(-5, -5, 20, 20))->CGPath());
        auto shot = snapshot(root);
        EXPECT_EQ(pixel(*shot, 15, 15).a > 200, withPath) << "inside the oval, which reaches out of the bounds";
        EXPECT_EQ(pixel(*shot, 40, 40).a, 0) << "outside it";
    }
}

namespace {

// The same gradient as a gradient layer draws, drawn by a layer of another kind, which the
// drawing knows nothing about: a mask taken as it draws.
struct DrawnGradient : CALayer {
    // The gradient it draws is set from outside before the layer is rendered; it is sized to this
    // layer's bounds on every draw.
    std::shared_ptr<CAGradientLayer> gradient;
    void drawInContext(const CGContextRef& context) override
    {
        gradient->setFrame(bounds());
        gradient->drawInContext(context);
    }
};

} // namespace

TEST_F(CALayerTest, AGradientMaskOpaqueOverPartOfItLeavesThatPartAsDrawn)
{
    // The part of a gradient mask past its last clear stop lets everything through and is not
    // masked at all; the picture must be the one any mask of the same alpha gives, up to the
    // last row and column the gradient fades over.
    struct Case {
        // Alphas are the black stops' opacities, drawn in the order given. Locations, start, end
        // and frame go straight to the gradient, and scale is the render scale.
        const char* gradient;
        std::vector<CGFloat> alphas, locations;
        CGPoint start, end;
        CGRect frame;
        CGFloat scale;
    };
    const Case cases[] = {
        {"a fade over the top 16 points", {0, 1, 1}, {0, 16.0 / 60, 1}, {0.5, 0}, {0.5, 1}, CGRectMake(0, 0, 50, 60), 2},
        {"the same at scale 3", {0, 1, 1}, {0, 16.0 / 60, 1}, {0.5, 0}, {0.5, 1}, CGRectMake(0, 0, 50, 60), 3},
        {"stops spread evenly", {0, 0.5, 1, 1}, {}, {0.5, 0}, {0.5, 1}, CGRectMake(0, 0, 50, 60), 2},
        {"a gradient over part of the height", {0, 1}, {0, 1}, {0.5, 0.2}, {0.5, 0.5}, CGRectMake(0, 0, 50, 60), 2},
        {"a mask framed off the layer's corner", {0, 1, 1}, {0, 0.3, 1}, {0.5, 0}, {0.5, 1}, CGRectMake(7.25, 5.5, 30, 40), 2},
        {"opaque throughout", {1, 1}, {0, 1}, {0.5, 0}, {0.5, 1}, CGRectMake(0, 0, 50, 60), 2},
        {"running up: no part known opaque", {0, 1}, {0, 1}, {0.5, 1}, {0.5, 0}, CGRectMake(0, 0, 50, 60), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gradient);
        // Each call builds its own root, striped content and mask, so the two renders share no
        // layers. Only the case data, captured by reference, is common.
        auto draw = [&](bool asGradient) {
            // The root is white and the stripes cover it fully, so wherever the mask is clear the
            // white root shows through.
            auto root = makeView(CGRectMake(0, 0, 50, 60), UIColor::whiteColor());
            auto content = std::make_shared<fixtures::Stripes>();
            content->initWithFrame(CGRectMake(0, 0, 50, 60));
            root->addSubview(content);
            auto gradient = CAGradientLayer::layer();
            std::vector<CGColorRef> colours;
            for (CGFloat alpha : c.alphas)
                colours.push_back(CGColorCreateSRGB(0, 0, 0, alpha));
            gradient->setColors(colours);
            gradient->setLocations(c.locations);
            gradient->setStartPoint(c.start);
            gradient->setEndPoint(c.end);
            if (asGradient) {
                gradient->setFrame(c.frame);
                content->layer()->setMask(gradient);
            } else {
                // This branch is the reference: the same configured gradient, drawn through
                // DrawnGradient so the mask reaches the renderer only as drawn content.
                auto drawn = std::make_shared<DrawnGradient>();
                drawn->gradient = gradient;
                drawn->setFrame(c.frame);
                content->layer()->setMask(drawn);
            }
            // Both renders use the same size and scale, so the comparison below can index the two
            // images with the same pixel coordinates.
            return fixtures::render(root->bounds().size, c.scale,
                                    [&] { root->drawViewHierarchyInRect_afterScreenUpdates(root->bounds(), true); })
                ->CGImage();
        };
        auto shortcut = draw(true), reference = draw(false);
        size_t differing = 0;
        for (size_t y = 0; y < shortcut->height(); ++y)
            for (size_t x = 0; x < shortcut->width(); ++x)
                differing += shortcut->pixelAt(x, y) != reference->pixelAt(x, y);
        // The pixels must match exactly, with no tolerance. Any effect of handling the opaque part
        // of a gradient mask differently would show up here as differing pixels.
        EXPECT_EQ(differing, 0u);
    }
}
