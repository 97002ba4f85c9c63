// A view's drawing kept in its layer: drawn again only where marked, whole when the bounds or
// the picture's scale change, and never kept for views that do not ask for it.
#include "UIKitTestFixture.h"

#include <algorithm>
#include <cstdlib>

#include "InkFixtures.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"

namespace {

// Fills its bounds with `colour` and writes down the rectangles it was asked to draw. The
// colour changes without marking, so a picture shows which parts were drawn again.
class Swatch : public UIView {
public:
    explicit Swatch(bool keeps) : m_keeps(keeps) {}
    void drawRect(CGRect rect) override
    {
        asked.push_back(rect);
        auto context = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(context, colour->CGColor());
        CGContextFillRect(context, bounds());
    }
    std::vector<CGRect> asked;
    std::shared_ptr<UIColor> colour = UIColor::redColor();

protected:
    bool keepsDrawnContent() const override { return m_keeps; }

private:
    bool m_keeps;
};

std::shared_ptr<Swatch> makeSwatch(bool keeps, CGRect frame = CGRectMake(10, 10, 100, 60))
{
    auto view = std::make_shared<Swatch>(keeps);
    view->initWithFrame(frame);
    return view;
}

// The view's superview drawn at `scale` over white.
std::shared_ptr<UIImage> picture(const std::shared_ptr<UIView>& root, CGFloat scale)
{
    return fixtures::render(root->bounds().size, scale, [&] { root->drawViewHierarchyInRect_afterScreenUpdates(root->bounds(), true); });
}

// 'r', 'g', 'b' or '?' for the pixel at (x, y) in points.
char colourAt(const UIImage& image, CGFloat x, CGFloat y)
{
    uint32_t p = image.CGImage()->pixelAt(size_t(x * image.scale()), size_t(y * image.scale()));
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (r > 0xF0 && g < 0x10 && b < 0x10)
        return 'r';
    if (g > 0xF0 && r < 0x10 && b < 0x10)
        return 'g';
    if (b > 0xF0 && r < 0x10 && g < 0x10)
        return 'b';
    return '?';
}

// The largest difference of one channel between two pictures of the same size (256 when
// the sizes differ).
int largestDifference(const UIImage& a, const UIImage& b)
{
    auto x = a.CGImage(), y = b.CGImage();
    if (x->width() != y->width() || x->height() != y->height())
        return 256;
    int largest = 0;
    for (size_t row = 0; row < x->height(); ++row)
        for (size_t column = 0; column < x->width(); ++column) {
            uint32_t p = x->pixelAt(column, row), q = y->pixelAt(column, row);
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return largest;
}

struct Scene {
    std::shared_ptr<UIView> root;
    std::shared_ptr<Swatch> swatch;
};

Scene makeScene(bool keeps, CGRect frame = CGRectMake(10, 10, 100, 60))
{
    Scene scene{std::make_shared<UIView>(), makeSwatch(keeps, frame)};
    scene.root->initWithFrame(CGRectMake(0, 0, 200, 100));
    scene.root->addSubview(scene.swatch);
    return scene;
}

} // namespace

class LayerContentsTest : public UIKitTest {};

TEST_F(LayerContentsTest, OnlyTheMarkedPartIsDrawnAgain)
{
    auto scene = makeScene(true);
    auto& swatch = *scene.swatch;
    EXPECT_TRUE(swatch.layer()->needsDisplay()) << "nothing drawn yet";
    picture(scene.root, 2);
    ASSERT_EQ(swatch.asked.size(), 1u);
    EXPECT_EQ(swatch.asked[0], CGRectMake(0, 0, 100, 60)) << "the first picture draws the whole bounds";
    EXPECT_FALSE(swatch.layer()->needsDisplay());
    EXPECT_EQ(swatch.layer()->contentsScale(), 2);

    // Unmarked, the kept drawing shows: the new colour does not.
    swatch.colour = UIColor::greenColor();
    auto kept = picture(scene.root, 2);
    EXPECT_EQ(swatch.asked.size(), 1u) << "nothing marked, nothing drawn";
    EXPECT_EQ(colourAt(*kept, 50, 40), 'r');

    // A marked rectangle (on half points at scale 2, so already on whole pixels) is all that
    // is drawn again; the rest stays as it was.
    swatch.setNeedsDisplayInRect(CGRectMake(20.5, 10, 30, 20));
    swatch.setNeedsDisplayInRect(CGRectMake(60, 10, 10, 5));
    EXPECT_EQ(swatch.layer()->dirtyRect(), CGRectMake(20.5, 10, 49.5, 20)) << "marks add up";
    auto partial = picture(scene.root, 2);
    ASSERT_EQ(swatch.asked.size(), 2u);
    EXPECT_EQ(swatch.asked[1], CGRectMake(20.5, 10, 49.5, 20));
    EXPECT_EQ(colourAt(*partial, 10 + 30, 10 + 15), 'g') << "inside the mark";
    EXPECT_EQ(colourAt(*partial, 10 + 20, 10 + 15), 'r') << "just left of it";
    EXPECT_EQ(colourAt(*partial, 10 + 30, 10 + 31), 'r') << "just below it";

    // A mark off whole pixels is drawn on the whole pixels round it.
    swatch.colour = UIColor::blueColor();
    swatch.setNeedsDisplayInRect(CGRectMake(0.3, 0.3, 1, 1));
    picture(scene.root, 2);
    EXPECT_EQ(swatch.asked.back(), CGRectMake(0, 0, 1.5, 1.5));

    // Marks outside the bounds, empty or not finite draw nothing.
    for (CGRect nothing :
         {CGRectMake(300, 300, 10, 10), CGRectMake(5, 5, 0, 10), CGRectNull, CGRectMake(std::numeric_limits<double>::quiet_NaN(), 0, 5, 5)})
        swatch.setNeedsDisplayInRect(nothing);
    size_t before = swatch.asked.size();
    picture(scene.root, 2);
    EXPECT_EQ(swatch.asked.size(), before);
}

TEST_F(LayerContentsTest, TheWholeViewIsDrawnAgainWhenItMustBe)
{
    struct Case {
        const char* why;
        std::function<void(Scene&)> change;
        CGFloat scale;
        CGRect asked;
    };
    const Case cases[] = {
        {"marked whole", [](Scene& s) { s.swatch->setNeedsDisplay(); }, 2, CGRectMake(0, 0, 100, 60)},
        {"a mark then the whole",
         [](Scene& s) {
             s.swatch->setNeedsDisplayInRect(CGRectMake(1, 1, 2, 2));
             s.swatch->setNeedsDisplay();
         },
         2, CGRectMake(0, 0, 100, 60)},
        {"a new size", [](Scene& s) { s.swatch->setFrame(CGRectMake(10, 10, 80, 60)); }, 2, CGRectMake(0, 0, 80, 60)},
        {"a new bounds origin", [](Scene& s) { s.swatch->setBounds(CGRectMake(5, 0, 100, 60)); }, 2, CGRectMake(5, 0, 100, 60)},
        {"another scale", [](Scene&) {}, 3, CGRectMake(0, 0, 100, 60)},
        {"its tint changed", [](Scene& s) { s.root->setTintColor(UIColor::greenColor()); }, 2, CGRectMake(0, 0, 100, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto scene = makeScene(true);
        picture(scene.root, 2);
        scene.swatch->colour = UIColor::greenColor();
        c.change(scene);
        auto image = picture(scene.root, c.scale);
        ASSERT_EQ(scene.swatch->asked.size(), 2u);
        EXPECT_EQ(scene.swatch->asked[1], c.asked);
        EXPECT_EQ(colourAt(*image, 12, 12), 'g');
        EXPECT_EQ(scene.swatch->layer()->contentsScale(), c.scale);
    }
}

TEST_F(LayerContentsTest, AtScaleThreeAMarkDrawsTheWhole)
{
    // A third of a pixel is not exact in the image sampler's fixed point: a part drawn alone
    // would sample images a level off the whole, so the whole is drawn.
    auto scene = makeScene(true);
    picture(scene.root, 3);
    scene.swatch->setNeedsDisplayInRect(CGRectMake(10, 10, 5, 5));
    picture(scene.root, 3);
    EXPECT_EQ(scene.swatch->asked, (std::vector<CGRect>{CGRectMake(0, 0, 100, 60), CGRectMake(0, 0, 100, 60)}));
    picture(scene.root, 3);
    EXPECT_EQ(scene.swatch->asked.size(), 2u) << "unmarked, the kept drawing still serves";
}

TEST_F(LayerContentsTest, ViewsThatDoNotKeepTheirDrawingDrawWholeEachTime)
{
    auto scene = makeScene(false);
    picture(scene.root, 2);
    scene.swatch->colour = UIColor::greenColor();
    auto image = picture(scene.root, 2);
    EXPECT_EQ(scene.swatch->asked, (std::vector<CGRect>{CGRectMake(0, 0, 100, 60), CGRectMake(0, 0, 100, 60)}));
    EXPECT_EQ(colourAt(*image, 50, 40), 'g');
}

TEST_F(LayerContentsTest, APlaceOffWholePixelsIsDrawnDirectlyAndKeepsTheMarks)
{
    // At scale 1 an origin of 10.5 points lies between pixels: the kept bitmap would be
    // resampled there, so the view draws straight into the picture.
    auto scene = makeScene(true, CGRectMake(10.5, 10, 100, 60));
    picture(scene.root, 2);
    ASSERT_EQ(scene.swatch->asked.size(), 1u) << "at scale 2 the origin is on a pixel";
    scene.swatch->setNeedsDisplayInRect(CGRectMake(0, 0, 10, 10));
    picture(scene.root, 1);
    ASSERT_EQ(scene.swatch->asked.size(), 2u);
    EXPECT_EQ(scene.swatch->asked[1], CGRectMake(0, 0, 100, 60)) << "drawn whole, directly";
    EXPECT_TRUE(scene.swatch->layer()->needsDisplay()) << "the mark waits for a picture that keeps the drawing";
    EXPECT_EQ(scene.swatch->layer()->contentsScale(), 2);
}

TEST_F(LayerContentsTest, KeptDrawingLooksTheSameAsDrawingDirectly)
{
    // Antialiased edges, a translucent colour and fractional coordinates at scale 2, over a
    // background: the kept picture is the direct one, but for the rounding of a partly
    // covered pixel kept in eight bits before it is laid over the background (one level).
    class Ring : public UIView {
    public:
        bool keeps = false;
        void drawRect(CGRect) override
        {
            auto context = UIGraphicsGetCurrentContext();
            CGContextSetRGBStrokeColor(context, 0.1, 0.3, 0.9, 0.7);
            CGContextSetLineWidth(context, 3.3);
            CGContextBeginPath(context);
            CGContextAddArc(context, 30.2, 20.7, 15.1, 0, 6.283, 0);
            CGContextStrokePath(context);
        }

    protected:
        bool keepsDrawnContent() const override { return keeps; }
    };
    std::vector<std::shared_ptr<UIImage>> images;
    for (bool keeps : {false, true}) {
        auto root = std::make_shared<UIView>();
        root->initWithFrame(CGRectMake(0, 0, 80, 60));
        root->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.9, 0.8, 0.2, 1));
        auto ring = std::make_shared<Ring>();
        ring->keeps = keeps;
        ring->initWithFrame(CGRectMake(4.5, 3, 60, 45));
        root->addSubview(ring);
        picture(root, 2);
        ring->setNeedsDisplayInRect(CGRectMake(10, 10, 7, 9));
        images.push_back(picture(root, 2));
    }
    EXPECT_LE(largestDifference(*images[0], *images[1]), 1);
}
