// A window keeps its picture and draws again only what changed. Each case changes one thing
// of a small screen after it was drawn once and draws it again; the picture must be the one a
// new window in that state draws whole, pixel for pixel: no old pixels left where a view was,
// nothing missing where it now is.
#include "InkFixtures.h"
#include "UIKitTestFixture.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AVFoundation/AVCaptureDevice.h"
#include "AVFoundation/AVCaptureDeviceInput.h"
#include "AVFoundation/AVCaptureSession.h"
#include "UIKit/AVCaptureVideoPreviewLayer.h"
#include "UIKit/CAGradientLayer.h"
#include "UIKit/UIBlurEffect.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIVisualEffectView.h"

namespace {

// A view drawing a colour it holds. `marks` says whether it marks its changes; when it does
// not (as a view written without thought of kept pictures), it must be drawn every time.
struct Swatch : UIView {
    std::shared_ptr<UIColor> colour = UIColor::colorWithRed_green_blue_alpha(1, 0.5, 0, 1);
    bool marks = false;
    int draws = 0;
    void drawRect(CGRect rect) override
    {
        ++draws;
        CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), colour->CGColor());
        CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectInset(bounds(), 1, 1));
    }
    bool marksDisplayChanges() const override { return marks; }
};

std::shared_ptr<UIImage> solidImage(std::shared_ptr<UIColor> colour)
{
    return fixtures::render(CGSizeMake(4, 4), 1, [&] {
        CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), colour->CGColor());
        CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 4, 4));
    });
}

template <class View>
std::shared_ptr<View> add(const std::shared_ptr<UIView>& parent, CGRect frame, std::shared_ptr<UIColor> background = nullptr)
{
    auto view = std::make_shared<View>();
    view->initWithFrame(frame);
    view->setBackgroundColor(std::move(background));
    parent->addSubview(view);
    return view;
}

std::shared_ptr<UILabel> addLabel(const std::shared_ptr<UIView>& parent, CGRect frame, const std::string& text)
{
    auto label = add<UILabel>(parent, frame);
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(9));
    return label;
}

// A small screen with something of every kind: flat views, labels, an image, a blur with a
// label beneath it and one on it, a view faded by a gradient mask, a free-standing sublayer,
// a scroll view and views that draw for themselves.
struct Screen {
    std::shared_ptr<UIWindow> window;
    std::map<std::string, std::shared_ptr<UIView>> views;
    template <class View = UIView>
    std::shared_ptr<View> get(const std::string& name) const
    {
        return std::dynamic_pointer_cast<View>(views.at(name));
    }
};

// A screen whose window, shown, is `width` x `height` points of `background`.
Screen screenOfSize(CGFloat width, CGFloat height, std::shared_ptr<UIColor> background = UIColor::whiteColor())
{
    Screen s;
    s.window = std::make_shared<UIWindow>();
    s.window->initWithFrame(CGRectMake(0, 0, width, height));
    s.window->setBackgroundColor(std::move(background));
    s.window->setHidden(false);
    return s;
}

Screen makeScreen()
{
    Screen s = screenOfSize(100, 80);
    auto root = s.window;
    s.views["box"] = add<UIView>(root, CGRectMake(5, 5, 20, 10), UIColor::redColor());
    s.views["cover"] = add<UIView>(root, CGRectMake(15, 8, 12, 10), UIColor::greenColor());
    s.views["label"] = addLabel(root, CGRectMake(30, 3, 40, 12), "Hello there");
    auto image = add<UIImageView>(root, CGRectMake(5, 20, 10, 10));
    image->setImage(solidImage(UIColor::blueColor()));
    s.views["image"] = image;
    s.views["under"] = addLabel(root, CGRectMake(55, 24, 40, 12), "Beneath");
    auto blur = std::make_shared<UIVisualEffectView>();
    blur->initWithEffect(UIBlurEffect::effectWithStyle(UIBlurEffectStyleLight));
    blur->setFrame(CGRectMake(50, 20, 45, 22));
    root->addSubview(blur);
    s.views["blur"] = blur;
    s.views["above"] = addLabel(blur->contentView(), CGRectMake(2, 12, 40, 10), "On top");
    auto faded = add<UIView>(root, CGRectMake(0, 62, 100, 18), UIColor::colorWithRed_green_blue_alpha(1, 1, 0, 1));
    auto gradient = CAGradientLayer::layer();
    gradient->setFrame(CGRectMake(0, 0, 100, 18));
    gradient->setColors({UIColor::clearColor()->CGColor(), UIColor::blackColor()->CGColor()});
    faded->layer()->setMask(gradient);
    s.views["faded"] = faded;
    s.views["inFade"] = addLabel(faded, CGRectMake(4, 4, 60, 12), "Faded text");
    auto layered = add<UIView>(root, CGRectMake(75, 5, 15, 10), UIColor::lightGrayColor());
    auto sublayer = CALayer::layer();
    sublayer->setFrame(CGRectMake(2, 2, 6, 6));
    sublayer->setBackgroundColor(UIColor::blackColor()->CGColor());
    layered->layer()->addSublayer(sublayer);
    s.views["layered"] = layered;
    auto scroll = add<UIScrollView>(root, CGRectMake(5, 34, 30, 24), UIColor::colorWithRed_green_blue_alpha(0, 1, 1, 1));
    scroll->setContentSize(CGSizeMake(30, 60));
    scroll->setClipsToBounds(true);
    s.views["scroll"] = scroll;
    s.views["scrolled"] = add<UIView>(scroll, CGRectMake(4, 4, 12, 12), UIColor::colorWithRed_green_blue_alpha(1, 0, 1, 1));
    // A shadow made from a subview alone (its parent draws nothing of its own).
    auto shadowed = add<UIView>(root, CGRectMake(60, 45, 30, 12));
    shadowed->layer()->setShadowOpacity(1);
    shadowed->layer()->setShadowRadius(3);
    add<UIView>(shadowed, CGRectMake(0, 0, 10, 12), UIColor::blackColor());
    s.views["shadowed"] = shadowed;
    s.views["swatch"] = add<Swatch>(root, CGRectMake(38, 34, 8, 8));
    auto marking = add<Swatch>(root, CGRectMake(38, 46, 8, 8));
    marking->marks = true;
    s.views["marking"] = marking;
    return s;
}

// The window drawn as the app shows it: opaque, at scale 2.
std::vector<uint32_t> picture(const std::shared_ptr<UIWindow>& window)
{
    UIGraphicsBeginImageContextWithOptions(window->bounds().size, true, 2);
    EXPECT_TRUE(window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto cg = image->CGImage();
    std::vector<uint32_t> pixels;
    for (size_t y = 0; y < cg->height(); ++y)
        for (size_t x = 0; x < cg->width(); ++x)
            pixels.push_back(cg->pixelAt(x, y) | 0xFF000000); // opaque: the skipped byte is no pixel
    return pixels;
}

// How many pixels differ, and the first of them (x, y at scale 2).
std::string differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    size_t count = 0, first = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && count++ == 0)
            first = i;
    if (count == 0)
        return "";
    return std::to_string(count) + " pixels differ, the first at " + std::to_string(first % 200) + ", " + std::to_string(first / 200);
}

struct Change {
    const char* change;
    std::function<void(Screen&)> apply;
};

// Each change after `drawnBefore` pictures of a screen made by `make`: the kept picture must be
// a new window's, pixel for pixel, and stay so when drawn once more with nothing changed.
void expectKeptPicturesAreFreshOnes(const std::function<Screen()>& make, const std::vector<Change>& changes, int drawnBefore)
{
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        auto kept = make();
        for (int i = 0; i < drawnBefore; ++i)
            picture(kept.window);
        c.apply(kept);
        auto redrawn = picture(kept.window);

        auto fresh = make();
        c.apply(fresh);
        EXPECT_EQ(differences(redrawn, picture(fresh.window)), "");
        EXPECT_EQ(differences(picture(kept.window), redrawn), "");
    }
}

} // namespace

class WindowPictureTest : public UIKitTest {};

TEST_F(WindowPictureTest, ARedrawAfterAChangeIsThePictureOfTheNewStateDrawnWhole)
{
    const std::vector<Change> cases = {
        {"a label's text shortened: its old letters go", [](Screen& s) { s.get<UILabel>("label")->setText("Hi"); }},
        {"a label's colour", [](Screen& s) { s.get<UILabel>("label")->setTextColor(UIColor::blueColor()); }},
        {"a view moved: its old place is drawn again", [](Screen& s) { s.get("box")->setFrame(CGRectMake(30, 40, 20, 10)); }},
        {"a view hidden: it no longer shows", [](Screen& s) { s.get("box")->setHidden(true); }},
        {"a view faded", [](Screen& s) { s.get("box")->setAlpha(0.4); }},
        {"a view's background colour",
         [](Screen& s) { s.get("box")->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.5, 0, 0.5, 1)); }},
        {"a view taken out", [](Screen& s) { s.get("cover")->removeFromSuperview(); }},
        {"a view put in",
         [](Screen& s) { add<UIView>(s.window, CGRectMake(20, 20, 15, 15), UIColor::colorWithRed_green_blue_alpha(0.6, 0.4, 0.2, 1)); }},
        {"a view brought in front of one it overlaps", [](Screen& s) { s.window->bringSubviewToFront(s.get("box")); }},
        {"a view's transform", [](Screen& s) { s.get("box")->setTransform(CGAffineTransformMakeScale(1.5, 1.5)); }},
        {"an image view's image", [](Screen& s) { s.get<UIImageView>("image")->setImage(solidImage(UIColor::redColor())); }},
        {"a layer's corners and border",
         [](Screen& s) {
             s.get("box")->layer()->setCornerRadius(4);
             s.get("box")->layer()->setBorderWidth(2);
         }},
        {"a shadow cast beyond the view",
         [](Screen& s) {
             s.get("cover")->layer()->setShadowOpacity(0.8f);
             s.get("cover")->layer()->setShadowRadius(3);
         }},
        {"a view put in beside a shadow made from another's subview",
         [](Screen& s) { add<UIView>(s.window, CGRectMake(72, 50, 2, 2), UIColor::blueColor()); }},
        {"a free-standing sublayer moved out of its view's bounds",
         [](Screen& s) { s.get("layered")->layer()->sublayers().front()->setFrame(CGRectMake(-6, 9, 6, 6)); }},
        {"a free-standing sublayer's colour",
         [](Screen& s) { s.get("layered")->layer()->sublayers().front()->setBackgroundColor(UIColor::whiteColor()->CGColor()); }},
        {"a label beneath a blur: the blur shows it changed", [](Screen& s) { s.get<UILabel>("under")->setText("Changed"); }},
        {"a label on a blur", [](Screen& s) { s.get<UILabel>("above")->setText("Other"); }},
        {"a blur moved", [](Screen& s) { s.get("blur")->setFrame(CGRectMake(40, 30, 45, 22)); }},
        {"a label in a view faded by a mask", [](Screen& s) { s.get<UILabel>("inFade")->setText("Other words"); }},
        {"a scroll view scrolled", [](Screen& s) { s.get<UIScrollView>("scroll")->setContentOffset(CGPointMake(0, 6)); }},
        {"a view that does not mark what it draws", [](Screen& s) { s.get<Swatch>("swatch")->colour = UIColor::blackColor(); }},
        {"a view that marks what it draws",
         [](Screen& s) {
             s.get<Swatch>("marking")->colour = UIColor::blackColor();
             s.get("marking")->setNeedsDisplay();
         }},
        {"a window's background", [](Screen& s) { s.window->setBackgroundColor(UIColor::darkGrayColor()); }},
        {"nothing", [](Screen&) {}},
    };
    expectKeptPicturesAreFreshOnes(makeScreen, cases, 1);
}

TEST_F(WindowPictureTest, ARedrawDrawsAgainOnlyTheViewsThatChangedOrDoNotMarkTheirChanges)
{
    auto screen = makeScreen();
    picture(screen.window);
    auto swatch = screen.get<Swatch>("swatch"), marking = screen.get<Swatch>("marking");
    const int swatchDraws = swatch->draws, markingDraws = marking->draws;
    // Away from both, and from the blur's reach (which a change beneath it draws again whole).
    screen.get<UIImageView>("image")->setImage(solidImage(UIColor::redColor()));
    picture(screen.window);
    EXPECT_EQ(marking->draws, markingDraws) << "a view that marks its changes and did not change is not drawn again";
    EXPECT_EQ(swatch->draws, swatchDraws + 1) << "one that does not mark them is drawn every time";
    marking->setNeedsDisplay();
    picture(screen.window);
    EXPECT_EQ(marking->draws, markingDraws + 1);
}

TEST_F(WindowPictureTest, ADestinationOfAnotherKindGetsTheWholePicture)
{
    // A context with alpha, another scale, a window drawn into part of a larger picture: each
    // looks as the picture of a window never drawn before does.
    struct Case {
        const char* destination;
        CGSize size;
        CGFloat scale;
        CGRect rect;
    };
    const Case cases[] = {
        {"with alpha, scale 2", CGSizeMake(100, 80), 2, CGRectMake(0, 0, 100, 80)},
        {"with alpha, scale 1", CGSizeMake(100, 80), 1, CGRectMake(0, 0, 100, 80)},
        {"larger, the window inset", CGSizeMake(120, 90), 2, CGRectMake(10, 5, 100, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        auto draw = [&](const std::shared_ptr<UIWindow>& window) {
            return fixtures::render(c.size, c.scale, [&] { window->drawViewHierarchyInRect_afterScreenUpdates(c.rect, true); })->CGImage();
        };
        auto kept = makeScreen();
        picture(kept.window);
        draw(kept.window);
        kept.get<UILabel>("label")->setText("Hi");
        auto fresh = makeScreen();
        fresh.get<UILabel>("label")->setText("Hi");
        auto a = draw(kept.window), b = draw(fresh.window);
        ASSERT_EQ(a->width(), b->width());
        size_t differing = 0;
        for (size_t y = 0; y < a->height(); ++y)
            for (size_t x = 0; x < a->width(); ++x)
                differing += a->pixelAt(x, y) != b->pixelAt(x, y);
        EXPECT_EQ(differing, 0u);
    }
}

namespace {

// A card as the e-signing screens have one: an opaque, slightly rounded background with a soft
// shadow, holding a label and a view that marks what it draws. Its shadow has the shape of the
// background whatever the two draw, as long as they stay inside it.
Screen makeCardScreen()
{
    Screen s = screenOfSize(100, 80, UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.8, 1));
    auto card = add<UIView>(s.window, CGRectMake(10, 10, 80, 60), UIColor::whiteColor());
    card->layer()->setCornerRadius(4);
    card->layer()->setShadowColor(UIColor::blackColor()->colorWithAlphaComponent(0.5)->CGColor());
    card->layer()->setShadowOffset(CGSizeMake(0, 1));
    card->layer()->setShadowOpacity(1);
    card->layer()->setShadowRadius(5);
    s.views["card"] = card;
    s.views["label"] = addLabel(card, CGRectMake(8, 6, 60, 12), "Sign here");
    auto marking = add<Swatch>(card, CGRectMake(8, 40, 20, 10));
    marking->marks = true;
    s.views["marking"] = marking;
    s.views["beside"] = add<UIView>(s.window, CGRectMake(2, 72, 6, 6), UIColor::blueColor());
    return s;
}

} // namespace

TEST_F(WindowPictureTest, ACardsShadowFollowsEveryChangeOfWhatShapesIt)
{
    // Each change after two pictures: the kept picture must be a new window's, pixel for pixel.
    // A shadow kept from before would leave the old one.
    const std::vector<Change> cases = {
        {"a label on the card", [](Screen& s) { s.get<UILabel>("label")->setText("Signed"); }},
        {"the shadow's colour", [](Screen& s) { s.get("card")->layer()->setShadowColor(UIColor::redColor()->CGColor()); }},
        {"the shadow's radius", [](Screen& s) { s.get("card")->layer()->setShadowRadius(2); }},
        {"the shadow's offset", [](Screen& s) { s.get("card")->layer()->setShadowOffset(CGSizeMake(3, 4)); }},
        {"the shadow's opacity", [](Screen& s) { s.get("card")->layer()->setShadowOpacity(0.3f); }},
        {"the card's corners", [](Screen& s) { s.get("card")->layer()->setCornerRadius(12); }},
        {"the card's size", [](Screen& s) { s.get("card")->setFrame(CGRectMake(10, 10, 60, 50)); }},
        {"the card moved by a fraction of a pixel", [](Screen& s) { s.get("card")->setFrame(CGRectMake(10.25, 10, 80, 60)); }},
        {"the card's background made translucent",
         [](Screen& s) { s.get("card")->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(1, 1, 1, 0.5)); }},
        {"a view on the card moved out over its edge: the shadow takes its shape",
         [](Screen& s) { s.get("marking")->setFrame(CGRectMake(70, 40, 20, 10)); }},
        {"a view on the card moved into a corner", [](Screen& s) { s.get("marking")->setFrame(CGRectMake(0, 0, 20, 10)); }},
        {"a view put on the card reaching past it",
         [](Screen& s) { add<UIView>(s.get("card"), CGRectMake(-5, 20, 10, 10), UIColor::greenColor()); }},
    };
    expectKeptPicturesAreFreshOnes(makeCardScreen, cases, 2);
    // The same card with a view reaching past its edge: its shadow is made from all it draws.
    const auto reaching = [] {
        auto s = makeCardScreen();
        add<UIView>(s.get("card"), CGRectMake(70, 30, 20, 10), UIColor::greenColor());
        return s;
    };
    expectKeptPicturesAreFreshOnes(reaching, {cases[0], cases[1], cases[9], cases[10]}, 2);
}

TEST_F(WindowPictureTest, ALabelChangedOnACardDrawsTheLabelAloneAgain)
{
    // Nothing drawn where the card is opaque can change its shadow: nothing else of the card
    // is drawn again for such a change, whether the shadow has the background's shape or is
    // made from all the card draws (something on it reaching past its edge).
    auto screen = makeCardScreen();
    auto marking = screen.get<Swatch>("marking");
    auto label = screen.get<UILabel>("label");
    picture(screen.window);
    int draws = marking->draws;
    label->setText("Signed");
    picture(screen.window);
    EXPECT_EQ(marking->draws, draws) << "the card's other views are left as they were";

    add<UIView>(screen.get("card"), CGRectMake(70, 30, 20, 10), UIColor::greenColor());
    picture(screen.window);
    draws = marking->draws;
    label->setText("Signed again");
    picture(screen.window);
    EXPECT_EQ(marking->draws, draws) << "a change inside keeps the shadow made from the card's picture";

    // A change reaching past the card's edge may change that shadow: all of the card again.
    label->setFrame(CGRectMake(-4, 6, 60, 12));
    picture(screen.window);
    EXPECT_EQ(marking->draws, draws + 1);
}

namespace {

// A camera's preview that counts its draws.
struct CountingPreview : AVCaptureVideoPreviewLayer {
    int draws = 0;
    void drawInContext(const CGContextRef& context) override
    {
        ++draws;
        AVCaptureVideoPreviewLayer::drawInContext(context);
    }
};

// A detailed picture (squares of many colours, some translucent), drawn at another size than
// its own, as the photo help's example is.
std::shared_ptr<UIImage> detailedImage()
{
    return fixtures::render(CGSizeMake(100, 75), 2, [] {
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 100; ++x) {
                const double v = double((x * 37 + y * 91) % 101) / 100;
                CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), v, 1 - v, double((x * y) % 7) / 6, 0.55 + 0.45 * v);
                CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(x, y, 1, 1));
            }
    });
}

// The camera screen in small: the live picture at the top (its frame's number at its foot), a
// panel over the lower half blurring what lies beneath it, a label beneath the panel within
// the blur's reach and one beneath the panel itself, a view beneath the panel far from both,
// and on the panel a label and a detailed picture drawn smaller than its own size.
Screen makeCameraScreen()
{
    Screen s = screenOfSize(120, 100);
    auto camera = add<UIView>(s.window, CGRectMake(0, 0, 120, 70));
    camera->setClipsToBounds(true);
    auto session = std::make_shared<AVCaptureSession>();
    session->setSessionPreset(AVCaptureSessionPresetPhoto);
    auto device = AVCaptureDevice::defaultDeviceWithDeviceType_mediaType_position(AVCaptureDeviceTypeBuiltInWideAngleCamera,
                                                                                  AVMediaTypeVideo, AVCaptureDevicePositionBack);
    session->addInput(AVCaptureDeviceInput::deviceInputWithDevice_error(device));
    auto preview = std::make_shared<CountingPreview>();
    preview->setSession(session);
    preview->setVideoGravity(AVLayerVideoGravityResizeAspect);
    preview->setFrame(CGRectMake(0, 0, 120, 70));
    camera->layer()->addSublayer(preview);
    session->startRunning();
    session->setFrameNumber(3);
    s.views["camera"] = camera;
    s.views["near"] = addLabel(s.window, CGRectMake(2, 40, 30, 10), "Near");
    s.views["under"] = addLabel(s.window, CGRectMake(8, 80, 50, 12), "Beneath it");
    auto far = add<Swatch>(s.window, CGRectMake(104, 88, 8, 8));
    far->marks = true;
    s.views["far"] = far;
    auto panel = std::make_shared<UIVisualEffectView>();
    panel->initWithEffect(UIBlurEffect::effectWithStyle(UIBlurEffectStyleExtraLight));
    panel->setFrame(CGRectMake(0, 50, 120, 50));
    s.window->addSubview(panel);
    s.views["panel"] = panel;
    s.views["onPanel"] = addLabel(panel->contentView(), CGRectMake(4, 36, 60, 10), "On the panel");
    auto example = add<UIImageView>(panel->contentView(), CGRectMake(30, 22, 60, 25));
    example->setImage(detailedImage());
    s.views["example"] = example;
    return s;
}

std::shared_ptr<AVCaptureSession> sessionOf(const Screen& s)
{
    return std::dynamic_pointer_cast<AVCaptureVideoPreviewLayer>(s.get("camera")->layer()->sublayers().front())->session();
}

class WindowPictureCameraTest : public WindowPictureTest {
protected:
    void SetUp() override
    {
        WindowPictureTest::SetUp();
        AVCaptureDevice::setDevicesForTesting(std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::backCamera()});
    }
    void TearDown() override
    {
        AVCaptureDevice::setDevicesForTesting(std::nullopt);
        WindowPictureTest::TearDown();
    }
};

// A picture drawn smaller than its own size, off whole pixels and with rounded corners (so on
// a picture of its own), over a label and, far from it, a view that marks its changes.
Screen makePictureOverViews()
{
    Screen s = screenOfSize(120, 60);
    s.views["under"] = addLabel(s.window, CGRectMake(6, 20, 40, 12), "Beneath");
    auto far = add<Swatch>(s.window, CGRectMake(96, 20, 12, 12));
    far->marks = true;
    s.views["far"] = far;
    auto picture = add<UIImageView>(s.window, CGRectMake(2.5, 6.25, 115.3, 41.7));
    picture->setImage(detailedImage());
    picture->layer()->setCornerRadius(6);
    picture->layer()->setMasksToBounds(true);
    return s;
}

} // namespace

TEST_F(WindowPictureCameraTest, ABlurOverWhatChangedBeneathIsThePictureOfTheNewStateDrawnWhole)
{
    // The panel keeps its backdrop and blurs again only what a change beneath it reaches; the
    // picture must be a new window's all the same, pixel for pixel.
    const std::vector<Change> cases = {
        {"a label beneath, within the blur's reach around the panel", [](Screen& s) { s.get<UILabel>("near")->setText("Nearer still"); }},
        {"a label beneath the panel, under the picture drawn smaller",
         [](Screen& s) { s.get<UILabel>("under")->setText("Beneath it, changed"); }},
        {"a view beneath moved", [](Screen& s) { s.get("far")->setFrame(CGRectMake(60, 60, 8, 8)); }},
        {"a view beneath put in", [](Screen& s) { add<UIView>(s.window, CGRectMake(90, 30, 20, 30), UIColor::blueColor()); }},
        {"a new frame of the camera", [](Screen& s) { sessionOf(s)->setFrameNumber(40); }},
        {"a label on the panel", [](Screen& s) { s.get<UILabel>("onPanel")->setText("Other words"); }},
        {"the panel moved", [](Screen& s) { s.get("panel")->setFrame(CGRectMake(0, 46, 120, 54)); }},
        {"nothing", [](Screen&) {}},
    };
    expectKeptPicturesAreFreshOnes(makeCameraScreen, cases, 2);
}

TEST_F(WindowPictureCameraTest, AChangeBeneathABlurDrawsAgainOnlyWhatItsBlurReaches)
{
    auto screen = makeCameraScreen();
    auto preview = std::dynamic_pointer_cast<CountingPreview>(screen.get("camera")->layer()->sublayers().front());
    auto far = screen.get<Swatch>("far");
    picture(screen.window);
    picture(screen.window);
    const int farDraws = far->draws;

    screen.get<UILabel>("near")->setText("Nearer still");
    picture(screen.window);
    EXPECT_EQ(far->draws, farDraws) << "a view beneath the panel beyond the reach of the change is left as it was";

    const int previewDraws = preview->draws;
    screen.get<UILabel>("onPanel")->setText("Other words");
    picture(screen.window);
    EXPECT_EQ(preview->draws, previewDraws) << "the camera with no new frame is not drawn again";

    sessionOf(screen)->setFrameNumber(4);
    picture(screen.window);
    EXPECT_EQ(preview->draws, previewDraws + 1) << "a new frame is";
}

TEST_F(WindowPictureTest, AChangeBeneathAPictureDrawnSmallerDrawsAgainOnlyThatChange)
{
    // The picture's pixels over the change are those it has drawn whole: nothing else of it, nor
    // of what lies beneath it, is drawn again.
    expectKeptPicturesAreFreshOnes(makePictureOverViews,
                                   {{"the label beneath", [](Screen& s) { s.get<UILabel>("under")->setText("Changed"); }}}, 1);
    auto screen = makePictureOverViews();
    auto far = screen.get<Swatch>("far");
    picture(screen.window);
    const int farDraws = far->draws;
    screen.get<UILabel>("under")->setText("Changed");
    picture(screen.window);
    EXPECT_EQ(far->draws, farDraws) << "a view beneath the picture, away from the change";
}
