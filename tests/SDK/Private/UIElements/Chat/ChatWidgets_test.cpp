/*
 * Tests for the chat widgets: the chat button's badge and tint, which follow a message store; the
 * badge view; the input bar and its text field; message cell measuring and layout; the fade view's
 * mask; and toast timing, corners and removal. The fixture resets the shared appearance before
 * each test so brand colours start from their defaults. Each test builds views directly or on a
 * blank screen, drives them by layout, driver taps and typed keys, or runFor for timed animations,
 * then checks frames, colours and snapshot pixels. Snapshots are also written under
 * test-output/chat.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "../../../../platform/UIKit/Snapshot.h"
#include "../../../../platform/UIKit/UIKitTestFixture.h"
#include "Private/Extensions/UIColor+KVNExtensions.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNMessage.h"
#include "Private/Helper/KVNMessageProvider.h"
#include "Private/UIElements/KVNBadgeView.h"
#include "Private/UIElements/KVNChatButton.h"
#include "Private/UIElements/KVNChatFadeView.h"
#include "Private/UIElements/KVNChatInputView.h"
#include "Private/UIElements/KVNChatTextField.h"
#include "Private/UIElements/KVNMessageCell.h"
#include "Private/UIElements/KVNToast.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewTreeDump.h"
#include "UIKit/CAGradientLayer.h"
#include "UIKit/SoftwareKeyboard.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "public/KavoniAppearance.h"
#include "support/TestPicture.h"

namespace {

class ChatWidgetsTest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        // Reset after the base setup so a brand colour changed by an earlier test cannot leak into
        // colour expectations such as the chat button's tint.
        KavoniAppearance::resetSharedAppearanceForTesting();
    }

    // Writes the picture to test-output/chat/<name>.png and answers its pixels.
    std::shared_ptr<UIImage> picture(const std::shared_ptr<UIView>& view, const std::string& name)
    {
        // Laying out first makes the snapshot show final frames rather than whatever frames the
        // view had before its pending layout ran.
        view->layoutIfNeeded();
        auto image = fixtures::snapshot(view);
        kvn::test::writeTestPicture("chat", name, image);
        return image;
    }

    // Compares through isEqual rather than shared_ptr identity, and treats a null on either side
    // as a mismatch, so a missing colour never passes.
    static bool sameColor(const std::shared_ptr<UIColor>& a, const std::shared_ptr<UIColor>& b) { return a && b && a->isEqual(*b); }

    static std::shared_ptr<KVNMessage> agentMessage(const std::string& text)
    {
        auto message = std::make_shared<KVNMessage>();
        message->setText(text);
        // Remote marks the message as coming from the agent; these are the messages the store
        // counts and cells draw on the left.
        message->setRemote(true);
        return message;
    }
};

TEST_F(ChatWidgetsTest, ChatButtonBadgeFollowsTheStoreItWatches)
{
    auto brand = KavoniAppearance::sharedAppearance()->primaryBrandColor();
    auto grey = KVNExtensions::colorWithRGBHex(0xCACACA);
    auto screen = showBlankScreen();
    auto button = std::make_shared<KVNChatButton>();
    button->init();
    screen.view->addSubview(button);
    screen.view->layoutIfNeeded();

    // With no store attached, the button shows no badge and uses the grey 0xCACACA tint at a 50 by
    // 50 size.
    EXPECT_TRUE(button->badgeView()->isHidden());
    EXPECT_TRUE(sameColor(button->tintColor(), grey));
    EXPECT_EQ(button->frame().size.width, 50);
    EXPECT_EQ(button->frame().size.height, 50);

    auto store = std::make_shared<KVNMessageProvider>();
    button->setMessageProvider(store);
    // Three remote messages raise the watched count to 3, which shows the badge with "3" and
    // switches the tint to the brand colour.
    for (int i = 0; i < 3; ++i)
        store->didReceiveRemoteMessage(agentMessage("hello"));
    EXPECT_FALSE(button->badgeView()->isHidden());
    EXPECT_EQ(button->badgeView()->badgeLabel()->text(), "3");
    EXPECT_TRUE(sameColor(button->tintColor(), brand));
    // The view-tree text includes the badge label, so the count is visible to automation as well
    // as on screen.
    EXPECT_NE(Automation::ViewTreeDump::textOf(button).find("3"), std::string::npos);

    auto image = picture(screen.view, "ChatButton-Badge3");
    auto badgeOrigin = button->badgeView()->convertPoint_toView(CGPointZero, screen.view);
    // The point 7 right and 2 down of the badge origin lies inside the badge, which must be
    // painted in the brand colour to within 3 of 255 on red and green.
    auto badgePixel = fixtures::pixel(*image, size_t(badgeOrigin.x + 7), size_t(badgeOrigin.y + 2));
    CGFloat r, g, b, a;
    brand->getRed_green_blue_alpha(&r, &g, &b, &a);
    EXPECT_NEAR(badgePixel.r, r * 255, 3);
    EXPECT_NEAR(badgePixel.g, g * 255, 3);
    auto face = button->convertPoint_toView(CGPointZero, screen.view);
    // The point 25 across and 3 down from the button origin is the top middle of its 50-point
    // face, expected full red there.
    auto facePixel = fixtures::pixel(*image, size_t(face.x + 25), size_t(face.y + 3));
    EXPECT_EQ(facePixel.r, 255);

    // The chat screen opened: the count goes to 0 and the badge with it.
    struct Screen : KVNMessageProviderDelegate {
        void messageProvider_didReceiveRemoteMessage(const std::shared_ptr<KVNMessageProvider>&,
                                                     const std::shared_ptr<KVNMessage>&) override
        {
        }
    };
    auto chatScreen = std::make_shared<Screen>();
    // Giving the store a delegate stands for opening the chat screen; the checks below show this
    // zeroes the count the button watches, hiding the badge and restoring grey.
    store->setDelegate(chatScreen);
    EXPECT_TRUE(button->badgeView()->isHidden());
    EXPECT_TRUE(sameColor(button->tintColor(), grey));
    picture(screen.view, "ChatButton-NoBadge");

    // A replaced store is no longer followed, and a released button leaves its store alone.
    store->setDelegate({});
    auto next = std::make_shared<KVNMessageProvider>();
    button->setMessageProvider(next);
    store->didReceiveRemoteMessage(agentMessage("old"));
    EXPECT_TRUE(button->badgeView()->isHidden());
    next->didReceiveRemoteMessage(agentMessage("new"));
    // Only "new" reached the badge; "old" went to the store that was replaced.
    EXPECT_EQ(button->badgeView()->badgeLabel()->text(), "1");
    button->removeFromSuperview();
    button.reset();
    next->didReceiveRemoteMessage(agentMessage("after"));
    // With no delegate on next, its count accumulates: "new" plus "after" gives 2 even though the
    // button is gone.
    EXPECT_EQ(next->newMessagesCount(), 2);
}

TEST_F(ChatWidgetsTest, BadgeHidesCountsBelowOne)
{
    auto badge = std::make_shared<KVNBadgeView>();
    badge->init();
    // Setting 5 first makes each case a shown-to-hidden change rather than a view that merely
    // started hidden; badge() still keeps the raw zero or negative value.
    for (long count : {0L, -1L, -100L}) {
        badge->setBadge(5);
        badge->setBadge(count);
        EXPECT_TRUE(badge->isHidden()) << count;
        EXPECT_EQ(badge->badge(), count);
    }
    badge->setBadge(12);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->badgeLabel()->text(), "12");
}

TEST_F(ChatWidgetsTest, SendButtonFollowsWhatIsTyped)
{
    auto screen = showBlankScreen();
    auto bar = std::make_shared<KVNChatInputView>();
    // The bar starts at y 100, so pixel (2, 102) sampled later lies two points inside it.
    bar->initWithFrame(CGRectMake(0, 100, 320, 40));
    screen.view->addSubview(bar);
    int sends = 0;
    bar->sendButton()->addTarget_action_forControlEvents(
        bar, [&](const std::shared_ptr<UIControl>&) { ++sends; }, UIControlEventTouchUpInside);
    screen.view->layoutIfNeeded();
    // Layout: field inset 5 on the left and top with height 30, send button 10 after the field,
    // ending 10 short of the 320 right edge.
    EXPECT_EQ(bar->textField()->frame(), CGRectMake(5, 5, bar->textField()->frame().size.width, 30));
    EXPECT_EQ(bar->sendButton()->frame().origin.x, CGRectGetMaxX(bar->textField()->frame()) + 10);
    EXPECT_EQ(CGRectGetMaxX(bar->sendButton()->frame()), 310);
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    picture(screen.view, "InputBar-Empty");

    ASSERT_TRUE(Automation::Driver::tap(bar->textField()));
    ASSERT_TRUE(Automation::Driver::type("   "));
    EXPECT_FALSE(bar->sendButton()->isEnabled()) << "blanks are nothing to send";
    // A tap on a disabled button is refused by the driver and fires no action.
    EXPECT_FALSE(Automation::Driver::tap(bar->sendButton()));
    EXPECT_EQ(sends, 0);

    ASSERT_TRUE(Automation::Driver::type("a"));
    EXPECT_TRUE(bar->sendButton()->isEnabled()) << "a letter is something to send";
    auto image = picture(screen.view, "InputBar-Typed");
    auto bar0 = fixtures::pixel(*image, 2, 102);
    // 0xC9C9CE is the bar's own background colour at its top-left corner.
    EXPECT_EQ((std::tuple{bar0.r, bar0.g, bar0.b}), (std::tuple{0xC9, 0xC9, 0xCE}));
    EXPECT_NE(Automation::ViewTreeDump::textOf(bar).find("a"), std::string::npos);
    // Only after a real character does a tap reach the target action, counted once.
    ASSERT_TRUE(Automation::Driver::tap(bar->sendButton()));
    EXPECT_EQ(sends, 1);

    // What the button offers is what the chat sends: a text with something besides blanks
    // (white space and line ends of any script) that is not "null".
    struct Case {
        const char* typed;
        bool sendable;
        const char* why;
    } cases[] = {
        {" \t ", false, "blanks and a tab"},
        {"null", false, "the text a missing value turns into"},
        {" null ", false, "the same with blanks round it"},
        {"\u00A0\u00A0", false, "no-break spaces are blanks"},
        {"\u3000", false, "a full-width space is a blank"},
        {"\u00A0Hallo\u3000", true, "text between such blanks"},
        {"nullify", true, "a word that starts with null"},
        {"Null", true, "only the text in small letters is refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Clearing, then typing x and a backspace, leaves the field empty through real edits, so
        // the button must be disabled before each case starts; ASSERT stops the loop if it is not.
        bar->textField()->setText(std::string());
        ASSERT_TRUE(Automation::Driver::type("x\b"));
        ASSERT_FALSE(bar->sendButton()->isEnabled());
        ASSERT_TRUE(Automation::Driver::type(c.typed));
        EXPECT_EQ(bar->sendButton()->isEnabled(), c.sendable);
    }
}

TEST_F(ChatWidgetsTest, TextFieldKeepsItsTextOffTheSides)
{
    auto field = std::make_shared<KVNChatTextField>();
    field->initWithFrame(CGRectMake(0, 0, 200, 30));
    // A 10-point inset on each side: 200 - 2 × 10 = 180 wide, at full height.
    EXPECT_EQ(field->textRectForBounds(field->bounds()), CGRectMake(10, 0, 180, 30));
    EXPECT_EQ(field->editingRectForBounds(field->bounds()), CGRectMake(10, 0, 180, 30));
    EXPECT_EQ(field->placeholder(), KVNLocalizer::localizedStringForKey("CHAT_INPUT_TEXTFIELD_PLACEHOLDER"));
}

TEST_F(ChatWidgetsTest, CellHeightMatchesItsLayout)
{
    const std::string longText =
        "A message long enough to wrap over several lines of the balloon, so that the height depends on the width it gets.";
    struct Case {
        std::string text;
        CGFloat width;
        bool remote;
    };
    // Empty, short, wrapped, multi-line texts, from both sides, at widths 320, 375 and 414.
    std::vector<Case> cases{{"", 320, true},
                            {"Hi", 320, false},
                            {longText, 320, true},
                            {longText, 320, false},
                            {"Line one\nLine two\nLine three", 320, false},
                            {longText, 375, true},
                            {longText, 414, false},
                            {"", 414, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
        auto message = std::make_shared<KVNMessage>();
        message->setText(c.text);
        message->setRemote(c.remote);
        // The height is measured with no cell at all; the cell is then laid out at exactly that
        // height to check that measure and layout agree.
        const CGFloat expected = KVNMessageCell::expectedHeightForMessage_forWidth(message, c.width);

        auto cell = std::make_shared<KVNMessageCell>();
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, "message");
        cell->setFrame(CGRectMake(0, 0, c.width, expected));
        cell->setMessage(message);
        cell->layoutIfNeeded();

        const CGRect balloon = cell->ballonView()->frame();
        const CGRect tail = cell->rectangle()->frame();
        // The label rounds its text up to whole points; the measure does not.
        EXPECT_GE(balloon.size.height + 40, expected);
        EXPECT_LT(balloon.size.height + 40, expected + 1);
        // Side margins 15 and 50 plus 30 of padding inside the balloon: at width 320 the label is
        // 320 - 95 = 225 wide.
        EXPECT_DOUBLE_EQ(cell->messageLabel()->frame().size.width, c.width - 15 - 50 - 30);
        EXPECT_LE(CGRectGetMaxY(cell->dateLabel()->frame()), expected);
        // The tail starts one point above the balloon's bottom so the two overlap with no gap.
        EXPECT_EQ(tail.origin.y, CGRectGetMaxY(balloon) - 1);
        // Agent balloons sit 15 from the left and 50 from the right with the tail and date aligned
        // to the left part; user balloons mirror this on the right.
        if (c.remote) {
            EXPECT_EQ(balloon.origin.x, 15);
            EXPECT_EQ(c.width - CGRectGetMaxX(balloon), 50);
            EXPECT_EQ(tail.origin.x, balloon.origin.x + 25);
            EXPECT_EQ(CGRectGetMaxX(cell->dateLabel()->frame()), CGRectGetMaxX(balloon));
        } else {
            EXPECT_EQ(balloon.origin.x, 50);
            EXPECT_EQ(c.width - CGRectGetMaxX(balloon), 15);
            EXPECT_EQ(CGRectGetMaxX(tail), CGRectGetMaxX(balloon) - 25);
            EXPECT_EQ(cell->dateLabel()->frame().origin.x, balloon.origin.x);
        }
        if (c.text.empty()) {
            // An empty text measures exactly 60 at both 320 and 414, so the height has a floor
            // that does not depend on width.
            EXPECT_EQ(expected, 60);
        }
    }
}

TEST_F(ChatWidgetsTest, CellShowsSenderColourAndPicture)
{
    auto screen = showBlankScreen();
    auto cell = std::make_shared<KVNMessageCell>();
    cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, "message");
    auto message = agentMessage("Please hold your ID card up to the camera.");
    // A date gives the date label something to draw in the snapshot.
    message->setDate(std::chrono::system_clock::now());
    const CGFloat height = KVNMessageCell::expectedHeightForMessage_forWidth(message, 320);
    cell->setFrame(CGRectMake(0, 0, 320, height));
    cell->setMessage(message);
    screen.view->addSubview(cell);
    EXPECT_TRUE(sameColor(cell->ballonView()->backgroundColor(), KVNExtensions::colorWithRGBHex(0xAFAFAF)));
    auto image = picture(screen.view, "MessageCell-Agent");
    // x 20 is five points inside the balloon's left edge at 15, and half its height is
    // mid-balloon, since the cell sits at the screen origin.
    auto inside = fixtures::pixel(*image, 20, size_t(cell->ballonView()->frame().size.height / 2));
    EXPECT_EQ((std::tuple{inside.r, inside.g, inside.b}), (std::tuple{0xAF, 0xAF, 0xAF}));
    EXPECT_NE(Automation::ViewTreeDump::textOf(cell).find("Please hold"), std::string::npos);

    message->setRemote(false);
    // Setting the same message again after flipping it to the user's side restyles the balloon in
    // the brand colour.
    cell->setMessage(message);
    EXPECT_TRUE(sameColor(cell->ballonView()->backgroundColor(), KavoniAppearance::sharedAppearance()->primaryBrandColor()));
    picture(screen.view, "MessageCell-User");
}

TEST_F(ChatWidgetsTest, FadeMaskIsSetOnceFromTheFirstRealLayout)
{
    auto fade = std::make_shared<KVNChatFadeView>();
    fade->initWithFrame(CGRectZero);
    // With a zero frame, layout runs but there is no height to fade over, so no mask is made.
    fade->layoutIfNeeded();
    fade->layoutSubviews();
    EXPECT_FALSE(fade->layer()->mask()) << "no height yet, nothing to fade over";

    fade->setFrame(CGRectMake(0, 0, 100, 128));
    // The first layout with a real height creates the gradient, installs it as the layer mask,
    // with stops 0, 0.5 and 1 spanning the full 128.
    fade->layoutSubviews();
    auto mask = fade->fadeGradient();
    ASSERT_TRUE(mask);
    EXPECT_EQ(fade->layer()->mask(), mask);
    EXPECT_EQ(mask->locations(), (std::vector<CGFloat>{0, 0.5, 1}));
    EXPECT_EQ(mask->frame(), CGRectMake(0, 0, 100, 128));

    fade->setFrame(CGRectMake(0, 0, 100, 256));
    // A later, taller layout neither replaces nor resizes the mask: it stays 128 high.
    fade->layoutSubviews();
    EXPECT_EQ(fade->layer()->mask(), mask);
    EXPECT_EQ(mask->frame(), CGRectMake(0, 0, 100, 128));
}

TEST_F(ChatWidgetsTest, ToastShowsForFourSecondsAfterItsFadeIn)
{
    auto screen = showBlankScreen();
    auto toast = std::make_shared<KVNToast>();
    toast->init();
    screen.view->addSubview(toast);
    toast->setFrame(CGRectMake(20, 60, 280, 40));

    int done = 0;
    toast->showText_completion("First", [&] { ++done; });
    // A 0.25 s fade-in plus 3.9 s of showing: still fully opaque, with the completion not yet
    // called.
    runFor(0.25 + 3.9);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(toast->alpha(), 1.0);
    picture(screen.view, "Toast-Shown");

    // A new text restarts the whole run: fade-in and four full seconds.
    int second = 0;
    toast->showText_completion("Second", [&] { ++second; });
    EXPECT_EQ(toast->label()->text(), "Second");
    // 0.25 + 3.99 s is just short of the four seconds; 0.02 s more passes them and another 0.25 s
    // covers the fade-out, after which only the second completion has run.
    runFor(0.25 + 3.99);
    EXPECT_EQ(second, 0);
    runFor(0.02 + 0.25);
    EXPECT_EQ(second, 1);
    // The first completion is never called once a new text replaced it.
    EXPECT_EQ(done, 0);
    EXPECT_EQ(toast->alpha(), 0.0);

    // A dismiss during the fade-in is final: the fade-in's end arms nothing.
    int third = 0;
    toast->showText_completion("Third", [&] { ++third; });
    runFor(0.1);
    toast->dismiss();
    // Ten seconds is far past any run, so a completion left armed would have fired.
    runFor(10);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(toast->alpha(), 0.0);
}

TEST_F(ChatWidgetsTest, ToastCornersAreHalfItsHeightUpToTwenty)
{
    // Radius is half the height but at most 20: 30 gives 15, while 40 and 60 both give 20.
    for (auto [height, radius] : std::vector<std::pair<CGFloat, CGFloat>>{{30, 15}, {40, 20}, {60, 20}}) {
        auto toast = std::make_shared<KVNToast>();
        toast->initWithFrame(CGRectMake(0, 0, 200, height));
        toast->layoutSubviews();
        EXPECT_EQ(toast->layer()->cornerRadius(), radius) << height;
    }
}

TEST_F(ChatWidgetsTest, ToastOnAControllerRemovesItselfWhenDone)
{
    auto controller = std::make_shared<UIViewController>();
    auto window = showWindow(controller);
    // The class method places a toast directly in the controller's view.
    KVNToast::show_withText(controller, "Hello");
    auto toasts = [&] {
        int n = 0;
        for (const auto& view : controller->view()->subviews())
            n += std::dynamic_pointer_cast<KVNToast>(view) != nullptr;
        return n;
    };
    EXPECT_EQ(toasts(), 1);
    // Five seconds covers the fade-in, four seconds of showing and the fade-out, after which the
    // toast is no longer in the view.
    runFor(5);
    EXPECT_EQ(toasts(), 0);
    // With no controller there is nowhere to show; the test passes only if this call returns.
    KVNToast::show_withText(nullptr, "nobody");
}

} // namespace
TEST_F(ChatWidgetsTest, TypedTextIsSentByTappingSendAboveTheKeyboard)
{
    // No string table here, so the send button's title is empty: it must stay tappable.
    auto screen = showBlankScreen();
    auto bar = std::make_shared<KVNChatInputView>();
    bar->initWithFrame(CGRectMake(0, 440, 320, 40));
    screen.view->addSubview(bar);
    std::vector<std::string> sent;
    bar->sendButton()->addTarget_action_forControlEvents(
        bar, [&](const std::shared_ptr<UIControl>&) { sent.push_back(bar->textField()->text().value_or("")); },
        UIControlEventTouchUpInside);
    screen.view->layoutIfNeeded();

    ASSERT_TRUE(Automation::Driver::tap(bar->textField()));
    // The chat screen lifts the bar onto the keyboard; so does this test.
    CGRect keyboard = kvn::SoftwareKeyboard::shared().frame();
    ASSERT_GT(keyboard.size.height, 0);
    // Placing the bar 40 above the keyboard's top puts it directly on the keyboard, where the send
    // button must not be covered.
    bar->setFrame(CGRectMake(0, keyboard.origin.y - 40, 320, 40));
    screen.view->layoutIfNeeded();
    ASSERT_TRUE(Automation::Driver::type("hello"));
    // Minimum size checks: with an empty title, the button still needs a tappable area of at least
    // 44 by 30.
    EXPECT_GE(bar->sendButton()->frame().size.width, 44);
    EXPECT_GE(bar->sendButton()->frame().size.height, 30);
    auto tapped = Automation::Driver::tap(bar->sendButton());
    // On failure, the driver's message explains why the tap did not land.
    EXPECT_TRUE(tapped) << tapped.message();
    EXPECT_EQ(sent, std::vector<std::string>{"hello"});
}
