/*
 * Tests for the alert controller, run against a presenter that records its appearance events,
 * inside a window shown by the fixture. Each test builds an alert with makeAlert, presents it from
 * that presenter, and drives it with taps or the automation driver. The fixture's fake clock is
 * advanced to finish or cut short transitions, and pump settles layout and queued work. Tint
 * dimming is watched through DimRecordingView, which records each tintColorDidChange. The
 * rendering test writes a PNG and checks texts and layout through collectLabels and inkedPixels.
 */
#include "UIKitTestFixture.h"

#include <fstream>

#include "InkFixtures.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/LayoutCycle.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"

namespace {

std::vector<std::string> buttonTitles(const UIAlertController& alert)
{
    std::vector<std::string> titles;
    for (const auto& action : alert.actions())
        titles.push_back(action->title().value_or("<none>"));
    return titles;
}

// The labels of a view tree, depth first, with their frames in the root's coordinates.
void collectLabels(const std::shared_ptr<UIView>& view, CGPoint offset, std::vector<std::pair<std::shared_ptr<UILabel>, CGRect>>& out)
{
    // Each subview's frame is shifted by the accumulated offset; the shifted origin becomes the
    // offset for its children. For example, a child at (10, 5) under offset (20, 30) lands at (30,
    // 35), and its own children are shifted by (30, 35).
    for (const auto& subview : view->subviews()) {
        CGRect frame = subview->frame();
        frame.origin.x += offset.x;
        frame.origin.y += offset.y;
        // A label is recorded before its subviews are visited, so the output runs in pre-order:
        // parent labels come before nested ones, and siblings keep subview order.
        if (auto label = std::dynamic_pointer_cast<UILabel>(subview))
            out.emplace_back(label, frame);
        // Every subview is descended into, labels included, so a label nested inside another label
        // is also found.
        collectLabels(subview, frame.origin, out);
    }
}

// Pixels inside `rect` (points) that are far from the panel's near-white.
int inkedPixels(const UIImage& image, CGRect rect)
{
    // The rect is in points and the bitmap is in pixels, so both bounds are scaled by the image's
    // scale and clamped to the bitmap. With scale 2 and a rect from y = 10 of height 20, rows 20
    // through 59 are scanned.
    auto cg = image.CGImage();
    int count = 0;
    CGFloat s = image.scale();
    // A negative origin is clamped to 0 before the size_t conversion. The upper bound takes the
    // smaller of the bitmap size and the scaled max edge, so a rect running past the image is cut
    // off rather than read out of range.
    for (size_t y = size_t(std::max(0.0, rect.origin.y * s)); y < std::min<size_t>(cg->height(), size_t(CGRectGetMaxY(rect) * s)); ++y)
        for (size_t x = size_t(std::max(0.0, rect.origin.x * s)); x < std::min<size_t>(cg->width(), size_t(CGRectGetMaxX(rect) * s)); ++x) {
            uint32_t p = cg->pixelAt(x, y);
            // A pixel counts when the byte at bits 16–23 or the byte at bits 8–15 is under 0x80. A
            // pixel high in both bytes counts as background.
            if (((p >> 16) & 0xFF) < 0x80 || ((p >> 8) & 0xFF) < 0x80)
                ++count;
        }
    return count;
}

// Writes down the dimming it was told of through tintColorDidChange.
class DimRecordingView : public UIView {
public:
    // Appends one entry per notification, read from the mode the view has at that moment. The
    // vector therefore shows both how many tint changes arrived and in what order.
    void tintColorDidChange() override { seen.push_back(tintAdjustmentMode() == UIViewTintAdjustmentModeDimmed ? "dim" : "normal"); }
    std::vector<std::string> seen;
};

// Adds a 40 by 40 recorder to the given parent, so it follows the dimming of whatever view tree
// that parent is in.
std::shared_ptr<DimRecordingView> addDimRecordingView(const std::shared_ptr<UIView>& parent)
{
    auto view = std::make_shared<DimRecordingView>();
    view->initWithFrame(CGRectMake(0, 0, 40, 40));
    parent->addSubview(view);
    return view;
}

} // namespace

class UIAlertControllerTest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        // The presenter is initialised before showWindow so that its view can load and appear in
        // the window.
        presenter = std::make_shared<RecordingViewController>();
        presenter->init();
        window = showWindow(presenter);
        // Clears the events recorded while the window appeared, so the tests see only what
        // presenting and dismissing cause. ReadableContent relies on this when it expects an empty
        // list.
        presenter->clear();
    }

    // An alert with "Cancel" (cancel style) and "Settings" (default style), whose handlers
    // write down what ran.
    std::shared_ptr<UIAlertController> makeAlert()
    {
        // No message is given, so message() reads back as nullopt. Both handlers push the tapped
        // action's title into ran, which lets tests see whether a handler ran, which one and when.
        auto alert = UIAlertController::alertControllerWithTitle_message_preferredStyle("Title", std::nullopt, UIAlertControllerStyle::Alert);
        alert->addAction(UIAlertAction::actionWithTitle_style_handler("Cancel", UIAlertActionStyle::Cancel,
                                                                      [this](const auto& action) { ran.push_back(*action->title()); }));
        alert->addAction(UIAlertAction::actionWithTitle_style_handler("Settings", UIAlertActionStyle::Default,
                                                                      [this](const auto& action) { ran.push_back(*action->title()); }));
        return alert;
    }

    std::shared_ptr<RecordingViewController> presenter;
    std::shared_ptr<UIWindow> window;
    // Filled only by the handlers from makeAlert. It stays empty until a dismissal has finished.
    std::vector<std::string> ran;
};

TEST_F(UIAlertControllerTest, ReadableContent)
{
    auto alert = makeAlert();
    auto brand = UIColor::colorWithRed_green_blue_alpha(0.2, 0.4, 0.6, 1);
    alert->view()->setTintColor(brand);
    // The presentation is animated, but presentedViewController already returns the alert before
    // the clock moves.
    presenter->presentViewController_animated_completion(alert, true, nullptr);

    auto shown = std::dynamic_pointer_cast<UIAlertController>(presenter->presentedViewController());
    ASSERT_EQ(shown, alert);
    EXPECT_EQ(shown->title(), "Title");
    EXPECT_EQ(shown->message(), std::nullopt);
    EXPECT_EQ(shown->preferredStyle(), UIAlertControllerStyle::Alert);
    EXPECT_EQ(buttonTitles(*shown), (std::vector<std::string>{"Cancel", "Settings"}));
    EXPECT_EQ(shown->actions()[0]->style(), UIAlertActionStyle::Cancel);
    // A tint set on the alert's view before presentation is still there once it is shown.
    EXPECT_EQ(shown->view()->tintColor(), brand);
    // An alert lies over its presenter, which stays on screen.
    clock->advance(1.0);
    // Even after the transition time, the presenter has logged no appearance events and is still
    // visible, because the alert does not take its place.
    EXPECT_TRUE(presenter->events.empty());
    EXPECT_TRUE(presenter->isVisible());
}

TEST_F(UIAlertControllerTest, DimsTheWindowsBelowUntilItGoes)
{
    auto behind = addDimRecordingView(presenter->view());
    auto keepsItsOwn = addDimRecordingView(presenter->view());
    // An explicit Normal mode overrides the inherited dimming, so this view must get no tint
    // change at all.
    keepsItsOwn->setTintAdjustmentMode(UIViewTintAdjustmentModeNormal);
    auto other = std::make_shared<UIViewController>();
    auto otherWindow = showWindow(other);
    auto inOtherWindow = addDimRecordingView(other->view());
    // The presenter's window becomes key again, with the other window still shown, so the alert's
    // dimming can be checked across both windows.
    window->makeKeyAndVisible();

    auto alert = makeAlert();
    auto onAlert = addDimRecordingView(alert->view());
    presenter->presentViewController_animated_completion(alert, true, nullptr);
    // Dimming is checked straight after the animated present call, with no clock advance, so it
    // must start synchronously.
    EXPECT_EQ(behind->seen, (std::vector<std::string>{"dim"})) << "the dimming comes as the alert starts to show";
    EXPECT_EQ(inOtherWindow->seen, (std::vector<std::string>{"dim"})) << "every window is dimmed";
    EXPECT_TRUE(keepsItsOwn->seen.empty()) << "a view with a mode of its own keeps it";
    EXPECT_EQ(alert->view()->tintAdjustmentMode(), UIViewTintAdjustmentModeNormal) << "the alert itself is not dimmed";
    EXPECT_TRUE(onAlert->seen.empty());
    clock->advance(1.0);

    ASSERT_TRUE(alert->tapActionWithTitle("Cancel"));
    EXPECT_EQ(behind->seen, (std::vector<std::string>{"dim", "normal"})) << "and goes as it starts to go away";
    EXPECT_EQ(inOtherWindow->seen, (std::vector<std::string>{"dim", "normal"}));
    // After the dismissal starts, the presenter's view has no explicit mode left; the alert's
    // dimming did not persist as a setting of its own.
    EXPECT_EQ(presenter->view()->ownTintAdjustmentMode(), UIViewTintAdjustmentModeAutomatic);
    EXPECT_EQ(keepsItsOwn->tintAdjustmentMode(), UIViewTintAdjustmentModeNormal);
    clock->advance(1.0);
    EXPECT_EQ(behind->tintAdjustmentMode(), UIViewTintAdjustmentModeNormal);
}

TEST_F(UIAlertControllerTest, SystemButtonsBehindTurnGreyWhileItShows)
{
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitle_forState("Continue", UIControlStateNormal);
    presenter->view()->addSubview(button);
    auto blue = button->currentTitleColor();
    CGFloat r, g, b, a;
    ASSERT_TRUE(blue->getRed_green_blue_alpha(&r, &g, &b, &a));
    // The test relies on the untinted system title colour having blue above red by more than 0.5,
    // so that a later grey can be told apart.
    ASSERT_GT(b, r + 0.5) << "the system tint is blue";

    auto alert = makeAlert();
    presenter->presentViewController_animated_completion(alert, true, nullptr);
    ASSERT_TRUE(button->currentTitleColor()->getRed_green_blue_alpha(&r, &g, &b, &a));
    // Equal components within 1e-6 make the dimmed colour a grey. Bounds of 0.2 to 0.8 rule out
    // black and white.
    EXPECT_NEAR(r, b, 1e-6) << "the dimmed tint is a grey";
    EXPECT_NEAR(g, b, 1e-6);
    EXPECT_GT(r, 0.2);
    EXPECT_LT(r, 0.8);
    clock->advance(1.0);

    ASSERT_TRUE(alert->tapActionWithTitle("Cancel"));
    clock->advance(1.0);
    // isEqual compares colour values, so a newly made colour with the same components also passes.
    EXPECT_TRUE(button->currentTitleColor()->isEqual(*blue)) << "the tint comes back with the alert gone";
}

TEST_F(UIAlertControllerTest, OnlyPresentationsThePlatformDimsBehindDim)
{
    auto behind = addDimRecordingView(presenter->view());
    struct Case {
        UIModalPresentationStyle style;
        bool dims;
        const char* why;
    };
    const Case cases[] = {
        {UIModalPresentationStyle::FullScreen, false, "a full-screen modal hides what it covers"},
        {UIModalPresentationStyle::OverFullScreen, false, "an over-full-screen modal draws its own backdrop"},
        {UIModalPresentationStyle::FormSheet, true, "a sheet dims the screen around it"},
        {UIModalPresentationStyle::PageSheet, true, "a sheet dims the screen around it"},
    };
    // Each case presents and dismisses without animation, so dimming is checked with no clock
    // advance. The Normal check after the dismissal stops one case's dimming from carrying into
    // the next.
    for (const auto& c : cases) {
        // Tags any failure in this iteration with the case's reason, because all four cases share
        // the same assertions.
        SCOPED_TRACE(c.why);
        auto modal = std::make_shared<UIViewController>();
        modal->setModalPresentationStyle(c.style);
        presenter->presentViewController_animated_completion(modal, false, nullptr);
        EXPECT_EQ(behind->tintAdjustmentMode() == UIViewTintAdjustmentModeDimmed, c.dims);
        modal->dismissViewControllerAnimated_completion(false, nullptr);
        EXPECT_EQ(behind->tintAdjustmentMode(), UIViewTintAdjustmentModeNormal);
    }
}

TEST_F(UIAlertControllerTest, AnAlertOverAnAlertGivesBackInTurn)
{
    auto behind = addDimRecordingView(presenter->view());
    auto first = makeAlert();
    presenter->presentViewController_animated_completion(first, false, nullptr);
    auto second = makeAlert();
    // The second alert is presented by the first, not by the presenter, so the first alert's own
    // view is the one dimmed beneath it.
    first->presentViewController_animated_completion(second, false, nullptr);
    EXPECT_EQ(first->view()->tintAdjustmentMode(), UIViewTintAdjustmentModeDimmed);
    // The view behind already shows "dim" from the first alert and gets no second notification
    // when the stack grows.
    EXPECT_EQ(behind->seen, (std::vector<std::string>{"dim"})) << "dimmed once";
    second->dismissViewControllerAnimated_completion(false, nullptr);
    EXPECT_EQ(first->view()->tintAdjustmentMode(), UIViewTintAdjustmentModeNormal);
    // After the upper alert goes, the lower one undims, but the views beneath it stay dimmed while
    // it remains.
    EXPECT_EQ(behind->tintAdjustmentMode(), UIViewTintAdjustmentModeDimmed) << "the first alert still stands";
    first->dismissViewControllerAnimated_completion(false, nullptr);
    EXPECT_EQ(behind->seen, (std::vector<std::string>{"dim", "normal"}));
}

TEST_F(UIAlertControllerTest, TapDismissesThenRunsTheHandler)
{
    auto alert = makeAlert();
    presenter->presentViewController_animated_completion(alert, false, nullptr);

    ASSERT_TRUE(alert->tapActionWithTitle("Settings"));
    // The handler has not run yet: a tap only starts the dismissal, and the handler waits until it
    // completes.
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(alert->isBeingDismissed());
    EXPECT_FALSE(alert->tapActionWithTitle("Cancel")); // already going away
    // Exactly one transition duration finishes the non-animated presentation's dismissal and runs
    // the Settings handler once.
    clock->advance(UIViewControllerTransitionDuration);
    EXPECT_EQ(ran, std::vector<std::string>{"Settings"});
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(UIAlertControllerTest, TapWhileStillAppearingIsNotLost)
{
    auto alert = makeAlert();
    presenter->presentViewController_animated_completion(alert, true, nullptr);
    // The tap comes while the appearing animation is still running and is accepted. Two transition
    // durations then cover finishing the appearance and the dismissal that follows.
    ASSERT_TRUE(alert->tapActionAtIndex(0));
    clock->advance(2 * UIViewControllerTransitionDuration);
    EXPECT_EQ(ran, std::vector<std::string>{"Cancel"});
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(UIAlertControllerTest, TapsThatCannotHappen)
{
    auto alert = makeAlert();
    // An alert that is not presented refuses taps, even on an existing enabled action.
    EXPECT_FALSE(alert->tapActionWithTitle("Cancel")) << "not presented";
    presenter->presentViewController_animated_completion(alert, false, nullptr);
    // Disabling is done on the action itself after presentation, and the tap by title respects it.
    alert->actions()[1]->setEnabled(false);
    EXPECT_FALSE(alert->tapActionWithTitle("Settings")) << "disabled";
    EXPECT_FALSE(alert->tapActionWithTitle("Nope")) << "no such button";
    // Index 2 is one past the two actions, so an out-of-range index returns false and nothing is
    // thrown.
    EXPECT_FALSE(alert->tapActionAtIndex(2)) << "no such index";
    clock->advance(1.0);
    EXPECT_TRUE(ran.empty());
    // None of the refused taps started a dismissal, so the alert is still presented after a second
    // of clock time.
    EXPECT_EQ(presenter->presentedViewController(), alert);
}

TEST_F(UIAlertControllerTest, ActionWithoutHandlerStillDismisses)
{
    auto alert = UIAlertController::alertControllerWithTitle_message_preferredStyle(std::nullopt, "Message", UIAlertControllerStyle::Alert);
    // A null handler is accepted; tapping still dismisses and there is nothing to call.
    alert->addAction(UIAlertAction::actionWithTitle_style_handler("OK", UIAlertActionStyle::Cancel, nullptr));
    presenter->presentViewController_animated_completion(alert, false, nullptr);
    ASSERT_TRUE(alert->tapActionWithTitle("OK"));
    clock->advance(UIViewControllerTransitionDuration);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(UIAlertControllerTest, ActionRules)
{
    auto alert = makeAlert();
    auto extraCancel = UIAlertAction::actionWithTitle_style_handler("Again", UIAlertActionStyle::Cancel, nullptr);
    alert->addAction(extraCancel);       // one cancel button only
    alert->addAction(alert->actions()[1]); // the same action twice
    alert->addAction(nullptr);
    // The extra cancel action, the repeated action and the null pointer were all rejected, so only
    // the first two actions remain.
    EXPECT_EQ(buttonTitles(*alert), (std::vector<std::string>{"Cancel", "Settings"}));

    alert->setPreferredAction(alert->actions()[1]);
    EXPECT_EQ(alert->preferredAction(), alert->actions()[1]);
    // An action not held by this alert is ignored as the preferred action, and the earlier choice
    // stays.
    alert->setPreferredAction(extraCancel); // not one of the alert's
    EXPECT_EQ(alert->preferredAction(), alert->actions()[1]);

    auto empty = UIAlertController::alertControllerWithTitle_message_preferredStyle("T", "M", UIAlertControllerStyle::ActionSheet);
    // An action sheet can be created with no actions.
    EXPECT_TRUE(empty->actions().empty());
}

TEST_F(UIAlertControllerTest, SecondAlertOverAnAlertIsIgnored)
{
    auto first = makeAlert();
    auto second = makeAlert();
    presenter->presentViewController_animated_completion(first, true, nullptr);
    // This second present call, made while the first alert is still animating in, is dropped with
    // no queueing. The clock advance shows it does not appear later either.
    presenter->presentViewController_animated_completion(second, true, nullptr);
    clock->advance(1.0);
    EXPECT_EQ(presenter->presentedViewController(), first);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    EXPECT_FALSE(second->tapActionWithTitle("Cancel"));
}

TEST_F(UIAlertControllerTest, ShowsItsTextsOnAPanel)
{
    auto alert = makeAlert();
    alert->setMessage("The identification could not be started. Check your connection and try again.");
    presenter->presentViewController_animated_completion(alert, false, nullptr);
    clock->advance(1.0);

    // The window is drawn into a bitmap at scale 2. inkedPixels therefore scales label frames by 2
    // to find their pixels.
    auto image = fixtures::render(window->bounds().size, 2, [&] { window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true); });
    ASSERT_TRUE(image);
    auto png = UIImagePNGRepresentation(image);
    ASSERT_TRUE(png);
    const std::string path = ::testing::TempDir() + "UIAlertController-ShowsItsTextsOnAPanel.png";
    // The PNG is written to the test temp directory and its path printed, so the picture can be
    // looked at after a run.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    std::cout << "picture: " << path << std::endl;

    std::vector<std::pair<std::shared_ptr<UILabel>, CGRect>> labels;
    // Seeded with the alert view's own origin, so label frames come out offset by the alert view's
    // position. The order must be title, message, then the buttons as added.
    collectLabels(alert->view(), alert->view()->frame().origin, labels);
    std::vector<std::string> texts;
    for (const auto& [label, frame] : labels)
        texts.push_back(label->text().value_or(""));
    ASSERT_EQ(texts, (std::vector<std::string>{"Title", *alert->message(), "Cancel", "Settings"}));

    const auto& [title, titleFrame] = labels[0];
    const auto& [message, messageFrame] = labels[1];
    EXPECT_EQ(title->font()->fontName(), "LiberationSans-Bold");
    // The message height must be at least twice the title point size scaled by 13/17. With a
    // 17-point title that is 2 * 17 * 13 / 17 = 26 points, which needs more than one line.
    EXPECT_GE(messageFrame.size.height, 2 * title->font()->pointSize() * 13 / 17) << "the message wraps";
    EXPECT_LE(CGRectGetMaxY(titleFrame), messageFrame.origin.y) << "the message is under the title";
    // An exact comparison: the title's centre must sit at half the window's width.
    EXPECT_EQ(CGRectGetMidX(titleFrame), window->bounds().size.width / 2) << "the panel is centred";
    EXPECT_EQ(labels[2].second.origin.y, labels[3].second.origin.y) << "two buttons side by side";
    EXPECT_LT(labels[2].second.origin.x, labels[3].second.origin.x) << "in the order added";
    EXPECT_EQ(*labels[3].first->textColor(), *alert->view()->tintColor()) << "buttons in the tint colour";
    for (const auto& [label, frame] : labels)
        EXPECT_GT(inkedPixels(*image, frame), 40) << label->text().value_or("") << " is drawn where its label is";
}

TEST_F(UIAlertControllerTest, ButtonsAreTappedThroughTheHitTestAndPresentingDuringADismissalIsRefused)
{
    auto alert = makeAlert();
    presenter->presentViewController_animated_completion(alert, true, nullptr);
    clock->advance(1.0);
    // The clock advance ends the animation. Pumping and laying out make sure the panel's views
    // exist before searching for the button by its text.
    pump();
    window->layoutIfNeeded();
    auto button = Automation::ViewFinder::viewWithText(window, "Settings");
    ASSERT_TRUE(button);
    auto tapped = Automation::Driver::tap(button);
    // The driver's result carries a message, which is printed when the tap does not land.
    ASSERT_TRUE(tapped) << tapped.message();
    EXPECT_TRUE(alert->isBeingDismissed());
    EXPECT_TRUE(ran.empty()) << "the handler waits for the alert to go";

    // As on the platform: while one alert is still going away, another is not shown.
    auto next = makeAlert();
    // This present is made while the first alert is still being dismissed. It is refused outright
    // and does not run after the dismissal ends.
    presenter->presentViewController_animated_completion(next, true, nullptr);
    EXPECT_EQ(next->presentingViewController(), nullptr);
    clock->advance(1.0);
    pump();
    EXPECT_EQ(ran, std::vector<std::string>{"Settings"});
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(UIAlertControllerTest, ItsPanelIsBuiltAgainOnlyWhenWhatItShowsChangedSoLayoutSettles)
{
    auto alert = makeAlert();
    presenter->presentViewController_animated_completion(alert, false, nullptr);
    clock->advance(1.0);
    auto button = Automation::ViewFinder::viewWithText(window, "Settings");
    ASSERT_TRUE(button);
    // Laying out the shown alert must leave no pending layout behind, or layout would never
    // settle.
    EXPECT_FALSE(kvn::LayoutCycle::hasPendingLayout()) << "laying the alert out must not mark layout again";

    // A layout that changes nothing keeps the views a finger may be on.
    alert->view()->setNeedsLayout();
    pump();
    // A layout with nothing changed must keep the same button view, so a touch already on it is
    // not lost.
    EXPECT_EQ(Automation::ViewFinder::viewWithText(window, "Settings"), button);

    struct Case {
        const char* reason;
        std::function<void()> change;
        const char* shows;
    };
    const Case cases[] = {
        {"a new message", [&] { alert->setMessage("Try again later."); }, "Try again later."},
        {"a new title", [&] { alert->setTitle("Changed"); }, "Changed"},
        {"a new size", [&] { window->setFrame(CGRectMake(0, 0, 300, 400)); }, "Changed"},
    };
    // The cases run in order, and each keeps what the earlier ones changed. That is why the resize
    // case still expects the title "Changed" from the case before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto before = Automation::ViewFinder::viewWithText(window, "Settings");
        c.change();
        pump();
        EXPECT_TRUE(Automation::ViewFinder::viewWithText(window, c.shows));
        // Each change must replace the Settings view, which shows the panel was rebuilt and not
        // just moved.
        EXPECT_NE(Automation::ViewFinder::viewWithText(window, "Settings"), before) << "the panel was built again";
    }

    // An action turned off is drawn so at the next layout, though actions do not tell their alert.
    const auto enabledColour = std::dynamic_pointer_cast<UILabel>(Automation::ViewFinder::viewWithText(window, "Settings"))->textColor();
    alert->actions()[1]->setEnabled(false);
    // Disabling an action does not notify the alert, so a layout is asked for explicitly. The
    // rebuilt label must then use a different text colour.
    alert->view()->setNeedsLayout();
    pump();
    auto disabled = std::dynamic_pointer_cast<UILabel>(Automation::ViewFinder::viewWithText(window, "Settings"));
    ASSERT_TRUE(disabled);
    EXPECT_NE(*disabled->textColor(), *enabledColour);
}
