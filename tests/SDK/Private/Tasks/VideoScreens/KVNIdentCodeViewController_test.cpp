// The ident code screen as its owner hosts it: the channel chosen and the code requested
// through taps, the request made by the owner against the simulated service, the code typed
// and confirmed, the button following the fields, the layout riding on the keyboard, and the
// fields emptied while the app is inactive.
#include <gtest/gtest.h>

#include "Foundation/JSONValue.h"
#include "Foundation/NSNotificationCenter.h"
#include "Private/Extensions/NSString+KVNExtensions.h"
#include "Private/Helper/KVNRequestManager.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeInputView.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeViewControllerDelegate.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationStatus.h"
#include "Private/UIElements/KVNCheckBoxButton.h"
#include "Private/UIElements/KVNIdentCodeLayout.h"
#include "Private/UIElements/KVNIdentCodeView.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "VideoScreenTest.h"
#include "models/KVNVideoIdentification.h"
#include "support/LayoutProbe.h"

using Automation::Driver;

namespace {

// Every request path the tests check is this path plus a suffix, such as
// "/resendConfirmationToken" for the mobile channel or "/sendConfirmationToken" for the typed
// code.
const std::string kIdentPath = "/api/v1/vellumbank/identifications/DEV0001";
// SetUp stores this on the identification, so the mobile row starts filled and the button starts
// enabled; it is also the body the mobile request must carry and the text a valid number is
// corrected to.
const std::string kMobile = "+4915112345678";
// Stored with the mobile in SetUp; it is the body of the e-mail request and the text the e-mail
// row shows again after the app returns to the foreground.
const std::string kEmail = "erika.mustermann@example.org";

// The video screen's part: every request goes to the service, and its outcome back to the
// screen.
class ServiceOwner : public KVNIdentCodeViewControllerDelegate {
public:
    // Records the channel, then asks the request manager for a code on it and hands the outcome
    // back to the screen. Because of this, a test sees the request in the service log and sees the
    // screen switch layouts.
    void identCodeViewController_wantsToRequestCodeViaEmail(const std::shared_ptr<KVNIdentCodeViewController>& controller,
                                                            bool viaEmail) override
    {
        // Pushed before the request starts, so a test can compare requests right after the tap,
        // while the answer is still on its way.
        requests.push_back(viaEmail);
        // The callback holds only a weak pointer: a screen dropped by screen.reset() or
        // window.reset() before the answer comes simply gets no call.
        std::weak_ptr<KVNIdentCodeViewController> weak = controller;
        KVNRequestManager::sharedManager()->POSTRequestIdentCodeViaEmail_callback(viaEmail, [weak](const std::shared_ptr<NSError>& error) {
            // A non-null error reports a failure; anything else reports success, which the tests
            // observe as the layout turning to KVNIdentCodeLayoutEnterCode.
            if (auto screen = weak.lock())
                error ? screen->requestingCodeFailed() : screen->requestingCodeWasSuccessfull();
        });
    }
    // Like the code request: records the code, posts it through the request manager and reports
    // failure or success back to the screen, which re-enables its content either way.
    void identCodeViewController_wantsToSendCode(const std::shared_ptr<KVNIdentCodeViewController>& controller,
                                                 const std::string& code) override
    {
        // Kept in call order; after a failed send and a retry of the same code the test expects
        // two equal entries.
        codes.push_back(code);
        std::weak_ptr<KVNIdentCodeViewController> weak = controller;
        KVNRequestManager::sharedManager()->POSTIdentCode_callback(code, [weak](const std::shared_ptr<NSError>& error) {
            if (auto screen = weak.lock())
                error ? screen->sendingCodeFailed() : screen->sendingCodeWasSuccessfull();
        });
    }
    // The owner's buttons that the screen hides while the keyboard is up; the keyboard test checks
    // that cancel is hidden and chat has alpha 0, then that both are back.
    std::shared_ptr<UIButton> cancelButton() override { return cancel; }
    std::shared_ptr<UIButton> chatButton() override { return chat; }

    // One entry per code request, true for e-mail and false for mobile.
    std::vector<bool> requests;
    std::vector<std::string> codes;
    std::shared_ptr<UIButton> cancel = UIButton::buttonWithType(UIButtonTypeSystem);
    std::shared_ptr<UIButton> chat = UIButton::buttonWithType(UIButtonTypeSystem);
};

} // namespace

// Each test builds a video identification with a mobile number and an e-mail address, with e-mail
// allowed, hosts the screen with a ServiceOwner as its delegate, and runs against the simulated
// service.
class IdentCodeScreenTest : public VideoScreenTest {
protected:
    void SetUp() override
    {
        VideoScreenTest::SetUp();
        video = std::make_shared<KVNVideoIdentification>();
        video->setMobile(kMobile);
        video->setEmail(kEmail);
        video->setIdentCodeEmailEnabled(true);
        // The tests expect the rows to show kMobile and kEmail as soon as the screen comes up, and
        // they read back what the screen stores here through video.
        ident->setVideoIdentification(video);
        // Made before any screen exists, because showScreen hands this owner to the screen; tests
        // that need fresh counts replace it before calling showScreen.
        owner = std::make_shared<ServiceOwner>();
    }

    void TearDown() override
    {
        // The screen is dropped before the base teardown, so it goes while the window and service
        // it used are still alive.
        screen.reset();
        VideoScreenTest::TearDown();
    }

    // 375 by 667 is the usual phone; the small-phone test passes 320 by 480.
    void showScreen(CGSize phone = CGSizeMake(375, 667))
    {
        screen = std::make_shared<KVNIdentCodeViewController>();
        screen->init();
        // Set before show, so the owner already receives every request the screen makes while it
        // appears.
        screen->setDelegate(owner);
        show(screen, phone);
    }

    // Shown to the user: neither it nor a view above it hidden or see-through.
    static bool shown(std::shared_ptr<UIView> view)
    {
        // Walks up from the view to the root; a hidden view or one with alpha below 0.01 anywhere
        // on the way makes the whole chain unseen, and a view with no superview is judged on its
        // own.
        for (; view; view = view->superview())
            if (view->isHidden() || view->alpha() < 0.01)
                return false;
        return true;
    }

    void typeInto(const std::shared_ptr<UIView>& field, const std::string& text)
    {
        // A layout change shows at the next layout pass, as on the device.
        window->layoutIfNeeded();
        // The tap goes to the field's frame after the layout pass; the half-second pauses let the
        // keyboard come up and the typed text settle before the test reads the button.
        const auto tapped = Driver::tap(field);
        // On failure the driver's message tells why the tap missed.
        ASSERT_TRUE(tapped.ok()) << tapped.message();
        runFor(0.5);
        ASSERT_TRUE(Driver::type(text).ok());
        runFor(0.5);
    }

    std::shared_ptr<KVNVideoIdentification> video;
    std::shared_ptr<ServiceOwner> owner;
    std::shared_ptr<KVNIdentCodeViewController> screen;
};

TEST_F(IdentCodeScreenTest, TheCodeIsRequestedOnTheChosenChannelAndTheTypedCodeSent)
{
    // One case per channel: the path and JSON body the service must receive for the request.
    struct Case {
        const char* why;
        bool email;
        std::string path;
        nlohmann::json body;
    };
    const Case cases[] = {
        {"the mobile row is chosen first", false, kIdentPath + "/resendConfirmationToken", {{"mobile", kMobile}}},
        {"tapping the e-mail row chooses e-mail", true, kIdentPath + "/resendConfirmationTokenViaEmail", {{"email", kEmail}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Clearing the service log means answered() counts only the current case's calls, so the
        // size check of exactly one holds.
        sim->reset();
        // A fresh owner per case, so requests and codes start empty.
        owner = std::make_shared<ServiceOwner>();
        showScreen();
        EXPECT_EQ(screen->identCodeLayout(), KVNIdentCodeLayoutRequestCode);
        if (c.email) {
            ASSERT_TRUE(Driver::tap(screen->emailInputView()).ok());
            runFor(0.5);
            EXPECT_TRUE(screen->emailInputView()->checkBoxButton()->isSelected());
            EXPECT_FALSE(screen->phoneNumberInputView()->checkBoxButton()->isSelected());
        }
        ASSERT_TRUE(Driver::tap(screen->button()).ok());
        // The tap alone records the request, with false meaning the mobile channel and true
        // meaning e-mail.
        EXPECT_EQ(owner->requests, std::vector<bool>{c.email});
        // The content waits for the owner's answer.
        EXPECT_FALSE(screen->button()->isEnabled());
        waitUntil([&] { return screen->identCodeLayout() == KVNIdentCodeLayoutEnterCode; }, "the code was requested");
        const auto calls = answered(c.path);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["json"], c.body);
        // Once the code is requested, the code view still reflects which channel was used.
        EXPECT_EQ(screen->identCodeView()->emailSelected(), c.email);

        // The entry starts empty, and any text at all enables the confirmation.
        EXPECT_EQ(screen->identCodeTextField()->text().value_or(""), "");
        EXPECT_FALSE(screen->button()->isEnabled());
        // Six digits are typed here, but the comment above says any text at all enables the
        // button.
        typeInto(screen->identCodeTextField(), "123456");
        EXPECT_TRUE(screen->button()->isEnabled());
        ASSERT_TRUE(Driver::tap(screen->button()).ok());
        EXPECT_EQ(owner->codes, std::vector<std::string>{"123456"});
        waitUntil([&] { return answered(kIdentPath + "/sendConfirmationToken").size() == 1; }, "the code was sent");
        EXPECT_EQ(answered(kIdentPath + "/sendConfirmationToken")[0]["json"], (nlohmann::json{{"confirmationToken", "123456"}}));
        // Waits for the send's answer to re-enable the content before the case drops its window.
        waitUntil([&] { return screen->identCodeTextField()->isEnabled(); }, "the content is enabled again");
        // Dropping the window ends this case's screen; the pause lets pending callbacks and
        // animations run out before the next case calls showScreen.
        window.reset();
        runFor(0.5);
    }
}

TEST_F(IdentCodeScreenTest, TheButtonFollowsTheChosenChannelsText)
{
    showScreen();
    EXPECT_TRUE(screen->button()->isEnabled()) << "a stored mobile number is ready to go";

    auto mobile = screen->phoneNumberInputView()->textField();
    // kMobile is plain ASCII, so one backspace per byte empties the field.
    typeInto(mobile, std::string(kMobile.size(), '\b'));
    EXPECT_FALSE(screen->button()->isEnabled()) << "a blank number";
    // A disabled button refuses the tap, and the owner sees no request.
    EXPECT_FALSE(Driver::tap(screen->button()).ok());
    EXPECT_TRUE(owner->requests.empty());

    auto email = screen->emailInputView()->textField();
    // Same as the mobile row: one backspace for each character empties the field.
    typeInto(email, std::string(kEmail.size(), '\b'));
    EXPECT_TRUE(screen->emailInputView()->checkBoxButton()->isSelected()) << "editing a row chooses it";
    EXPECT_FALSE(screen->button()->isEnabled()) << "a blank address";
    // Three blanks leave the address blank in effect, so the button stays disabled.
    ASSERT_TRUE(Driver::type("   ").ok());
    EXPECT_FALSE(screen->button()->isEnabled()) << "blanks only";
    ASSERT_TRUE(Driver::type("a@b.de").ok());
    EXPECT_TRUE(screen->button()->isEnabled());
    // The e-mail keyboard leaves the button no room under the rows of a small phone: the
    // user closes it first.
    ASSERT_TRUE(Driver::tap(screen->identCodeView()).ok());
    runFor(0.5);
    const auto tapped = Driver::tap(screen->button());
    ASSERT_TRUE(tapped.ok()) << tapped.message();
    // Sent on the e-mail channel, because editing the e-mail row chose it.
    EXPECT_EQ(owner->requests, std::vector<bool>{true});
    EXPECT_EQ(video->email(), "a@b.de") << "stored trimmed";
    writePicture("ident-code-request");
}

TEST_F(IdentCodeScreenTest, WithoutEMailOnlyTheMobileRowShowsAndItHasNoCheckBox)
{
    video->setIdentCodeEmailEnabled(false);
    showScreen();
    // Without e-mail the row is not in the view hierarchy at all.
    EXPECT_EQ(screen->emailInputView()->superview(), nullptr);
    auto row = screen->phoneNumberInputView();
    ASSERT_NE(row->superview(), nullptr);
    // With no check box in front of it, the title starts 20 points from the row's left edge.
    EXPECT_DOUBLE_EQ(row->titleLabel()->frame().origin.x, 20);
    // With only the mobile row, the button requests on mobile.
    ASSERT_TRUE(Driver::tap(screen->button()).ok());
    EXPECT_EQ(owner->requests, std::vector<bool>{false});
}

TEST_F(IdentCodeScreenTest, TheButtonRidesOnTheKeyboard)
{
    showScreen();
    const CGFloat restingBottom = CGRectGetMaxY(screen->button()->frame());
    const CGFloat contentHeight = screen->contentView()->bounds().size.height;
    // At rest the button ends 20 points above the content's bottom; with a keyboard of height k it
    // ends k plus 10 points above it, as the next check shows.
    EXPECT_DOUBLE_EQ(restingBottom, contentHeight - 20);

    ASSERT_TRUE(Driver::tap(screen->phoneNumberInputView()->textField()).ok());
    runFor(0.5);
    ASSERT_TRUE(kvn::SoftwareKeyboard::shared().isVisible());
    // The screen's own flag follows the shared keyboard.
    EXPECT_TRUE(screen->keyBoardVisible());
    const CGFloat keyboardHeight = kvn::SoftwareKeyboard::shared().frame().size.height;
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(screen->button()->frame()), contentHeight - keyboardHeight - 10);
    // Typing hides the owner's buttons that the keyboard would crowd.
    EXPECT_TRUE(owner->cancel->isHidden());
    EXPECT_DOUBLE_EQ(owner->chat->alpha(), 0);
    writePicture("ident-code-keyboard");

    // A tap on the screen's background closes the keyboard.
    ASSERT_TRUE(Driver::tap(screen->identCodeView()).ok());
    runFor(0.5);
    EXPECT_FALSE(kvn::SoftwareKeyboard::shared().isVisible());
    EXPECT_FALSE(screen->keyBoardVisible());
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(screen->button()->frame()), restingBottom);
    EXPECT_FALSE(owner->cancel->isHidden());
    EXPECT_DOUBLE_EQ(owner->chat->alpha(), 1.0);
}

// On the smallest phone the keyboard leaves the screen too little room for its title, both
// rows and the button: whichever row the user types in, its title, its field and the button
// show whole over the keys, and a finger dragging the content down brings the screen's title
// into sight, the keyboard still up.
TEST_F(IdentCodeScreenTest, OnTheSmallPhoneTheRowTypedInAndTheButtonShowOverTheKeyboardAndTheTitleScrollsIntoSight)
{
    // Each pass taps a different row, so each keyboard kind is checked on the 320 by 480 phone.
    for (const bool email : {false, true}) {
        SCOPED_TRACE(email ? "the e-mail row" : "the mobile row");
        showScreen(CGSizeMake(320, 480));
        const auto row = email ? screen->emailInputView() : screen->phoneNumberInputView();
        ASSERT_TRUE(Driver::tap(row->textField()).ok());
        runFor(0.5);
        window->layoutIfNeeded();
        ASSERT_TRUE(row->textField()->isFirstResponder());
        // Compared with frames taken in the window, so the overlap check uses the keyboard's frame
        // as the tests' keyboard reports it.
        const CGRect keyboard = kvn::SoftwareKeyboard::shared().frame();
        ASSERT_GT(keyboard.size.height, 0);
        // A part is in sight when neither it nor any view above it is hidden or see-through, it
        // has height, it lies whole inside the part of the screen that shows, and it does not
        // touch the keyboard.
        auto expectInSight = [&](const std::shared_ptr<UIView>& part, const char* what) {
            const CGRect frame = kvn::test::frameIn(part, window);
            EXPECT_TRUE(shown(part)) << what;
            EXPECT_GT(frame.size.height, 0) << what;
            EXPECT_TRUE(kvn::test::liesInside(frame, Automation::ViewFinder::visibleRect(part))) << what << " shows whole";
            EXPECT_FALSE(kvn::test::overlap(frame, keyboard)) << what << " and the keyboard";
        };
        expectInSight(row->titleLabel(), "the row's title");
        expectInSight(row->textField(), "the row's field");
        expectInSight(screen->button(), "the button");
        writePicture(email ? "ident-code-small-phone-email-keyboard" : "ident-code-small-phone-keypad");

        const auto title = screen->identCodeView()->titleLabel();
        const auto titleWhole = [&] {
            return kvn::test::liesInside(kvn::test::frameIn(title, window), Automation::ViewFinder::visibleRect(title));
        };
        // At most three swipes from y 60 down to y 200, stopping as soon as the title is whole;
        // the test fails afterwards if three are not enough.
        for (int drag = 0; drag < 3 && !titleWhole(); ++drag) {
            ASSERT_TRUE(Driver::swipe(window, CGPointMake(160, 60), CGPointMake(160, 200), 20).ok());
            runFor(1.0);
        }
        EXPECT_TRUE(row->textField()->isFirstResponder()) << "the keyboard stays up";
        expectInSight(title, "the screen's title");
        writePicture(email ? "ident-code-small-phone-email-keyboard-title" : "ident-code-small-phone-keypad-title");
        // Screen, window and keyboard are dropped, so the next row starts with a fresh screen and
        // the keyboard down.
        screen.reset();
        window.reset();
        kvn::SoftwareKeyboard::shared().resetForTesting();
        runFor(0.5);
    }
}

TEST_F(IdentCodeScreenTest, RequestAgainWhileTypingGoesBackWithoutAnimatingTheKeyboard)
{
    showScreen();
    // Puts the screen on the code entry directly, with no request to the service.
    screen->requestingCodeWasSuccessfull();
    runFor(0.5);
    typeInto(screen->identCodeTextField(), "12");
    writePicture("ident-code-enter");
    // Set to the send step so the check below shows that "request again" moves the status back to
    // the request step.
    video->setIdentificationStatus(KVNIdentificationStatusSendCode);

    ASSERT_TRUE(Driver::tap(screen->identCodeView()->requestAgainButton()).ok());
    EXPECT_EQ(screen->identCodeLayout(), KVNIdentCodeLayoutRequestCode);
    EXPECT_EQ(video->identificationStatus(), KVNIdentificationStatusRequestCode);
    EXPECT_FALSE(screen->keyBoardVisible());
    // The hide that goes unanimated turns the flag off again afterwards.
    EXPECT_FALSE(screen->keyboardAnimationDisabled()) << "only the one hide goes unanimated";
    // The code field leaves the view hierarchy with the layout change.
    EXPECT_EQ(screen->identCodeTextField()->superview(), nullptr);
}

TEST_F(IdentCodeScreenTest, FieldsAreEmptiedWhileTheAppIsInactive)
{
    showScreen();
    auto center = NSNotificationCenter::defaultCenter();
    // Going inactive empties both rows; becoming active again restores the stored mobile and
    // e-mail, and no temporary phone number is left behind.
    center->postNotificationName_object_userInfo(UIApplicationWillResignActiveNotification);
    runFor(0.1);
    EXPECT_EQ(screen->phoneNumberInputView()->textField()->text().value_or(""), "");
    EXPECT_EQ(screen->emailInputView()->textField()->text().value_or(""), "");
    center->postNotificationName_object_userInfo(UIApplicationDidBecomeActiveNotification);
    runFor(0.1);
    EXPECT_EQ(screen->phoneNumberInputView()->textField()->text(), kMobile);
    EXPECT_EQ(screen->emailInputView()->textField()->text(), kEmail);
    EXPECT_EQ(screen->tempPhoneNumber(), std::nullopt);
}

TEST_F(IdentCodeScreenTest, ComingBackWithoutHavingLeftSinceTheScreenCameKeepsThePrefilledFields)
{
    // The screen came while the user was in another app: the first notice is the return.
    showScreen();
    ASSERT_EQ(screen->phoneNumberInputView()->textField()->text(), kMobile);
    auto center = NSNotificationCenter::defaultCenter();
    // A return with no prior resign must not empty or overwrite the rows.
    center->postNotificationName_object_userInfo(UIApplicationDidBecomeActiveNotification);
    runFor(0.1);
    EXPECT_EQ(screen->phoneNumberInputView()->textField()->text(), kMobile);
    EXPECT_EQ(screen->emailInputView()->textField()->text(), kEmail);

    // One resign followed by two returns: the first return restores the rows and the second must
    // change nothing.
    center->postNotificationName_object_userInfo(UIApplicationWillResignActiveNotification);
    center->postNotificationName_object_userInfo(UIApplicationDidBecomeActiveNotification);
    center->postNotificationName_object_userInfo(UIApplicationDidBecomeActiveNotification);
    runFor(0.1);
    EXPECT_EQ(screen->phoneNumberInputView()->textField()->text(), kMobile) << "a second return restores nothing twice";
}

// What a careless user puts in the mobile row. Without the number check any text goes to the
// service as typed (trimmed), except one of blanks only, which is no number: it would ask for
// a code to nothing. With the check only a valid number goes, first corrected in the field
// with an alert; anything else keeps the button disabled and the text as typed.
TEST_F(IdentCodeScreenTest, GarbageInTheMobileRowAsksForNoCodeToNothing)
{
    struct Case {
        const char* why;
        std::string text;
        // Pasted text goes in with a single insertText; the other cases are typed key by key.
        bool paste;
        bool sentWithoutCheck;
        // With the number check on, the text the field must hold after the correction; nullopt
        // means no correction and no alert.
        std::optional<std::string> correctedWithCheck;
    };
    const std::string arabicIndic = "\xE2\x80\x8F+\xD9\xA4\xD9\xA9 \xD9\xA1\xD9\xA5\xD9\xA1 "
                                    "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7\xD9\xA8";
    const Case cases[] = {
        {"emoji", "\xF0\x9F\x93\xB1\xF0\x9F\x98\x80", false, true, std::nullopt},
        {"500 digits, pasted", std::string(500, '1'), true, true, std::nullopt},
        {"500 letters, pasted", std::string(500, 'x'), true, true, std::nullopt},
        {"a right-to-left mark and Arabic-Indic digits", arabicIndic, false, true, kMobile},
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", false, true, std::nullopt},
        {"only blanks", "     ", false, false, std::nullopt},
        {"pasted with a line break, which becomes a blank", "+49151\n12345678", true, true, kMobile},
        {"letters in the number", "+49 151 CALLME1", false, true, std::nullopt},
    };
    // Each case runs once with the number check off and once with it on.
    for (bool advanced : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.why) + (advanced ? ", number check on" : ", number check off"));
            // Both settings allow the SMS and EMAIL channels and differ only in
            // verifyMobileNumber, which the next line checks took effect.
            video->setupWithResponse(*JSONFromText<JSONValue>(
                advanced ? R"({"settings": {"verifyMobileNumber": true, "identCodeChannels": ["SMS", "EMAIL"]}})"
                         : R"({"settings": {"verifyMobileNumber": false, "identCodeChannels": ["SMS", "EMAIL"]}})"));
            ASSERT_EQ(video->isPhoneNumberCheckEnabled(), advanced);
            // An empty stored mobile makes the field start empty, so it holds only the case's
            // text.
            video->setMobile(std::string());
            owner = std::make_shared<ServiceOwner>();
            showScreen();
            auto mobile = screen->phoneNumberInputView()->textField();
            ASSERT_TRUE(Driver::tap(mobile).ok());
            runFor(0.5);
            if (c.paste)
                mobile->insertText(c.text);
            else
                ASSERT_TRUE(Driver::type(c.text).ok());
            runFor(0.5);
            // Read before the keyboard closes, so the checks below compare against the text as it
            // was entered.
            const auto typed = mobile->text();
            ASSERT_TRUE(Driver::tap(screen->identCodeView()).ok()) << "closes the keyboard";
            runFor(0.5);
            // A disabled button is not tapped; the case then expects no request.
            if (screen->button()->isEnabled()) {
                ASSERT_TRUE(Driver::tap(screen->button()).ok());
                runFor(1.0);
            }
            if (!advanced) {
                EXPECT_EQ(owner->requests.size(), c.sentWithoutCheck ? 1u : 0u);
                EXPECT_EQ(mobile->text(), typed) << "the text stays as typed";
                if (c.sentWithoutCheck) {
                    // What was stored is the field's text passed through wellFilledString, the
                    // trimmed form the comment above the test describes.
                    EXPECT_EQ(video->mobile(), KVNExtensions::wellFilledString(typed));
                }
            } else {
                EXPECT_TRUE(owner->requests.empty()) << "only a number in E.164 form goes at once";
                // With the check on, the field holds the corrected number, or else the text
                // exactly as entered.
                EXPECT_EQ(mobile->text(), c.correctedWithCheck.value_or(typed.value_or("")));
                // An alert is presented exactly when the number was corrected.
                EXPECT_EQ(screen->presentedViewController() != nullptr, c.correctedWithCheck.has_value()) << "the correction's alert";
            }
            window.reset();
            runFor(0.5);
        }
    }
}

// The app goes inactive while a request is on its way, and its answer comes before the app is
// active again: the step moves on as it would have, and what the user typed comes back.
TEST_F(IdentCodeScreenTest, AnAnswerWhileTheAppIsInactiveLosesNothing)
{
    auto center = NSNotificationCenter::defaultCenter();
    showScreen();
    // The tap starts the mobile request, and the app goes inactive before its answer comes, which
    // empties the rows.
    ASSERT_TRUE(Driver::tap(screen->button()).ok());
    center->postNotificationName_object_userInfo(UIApplicationWillResignActiveNotification);
    waitUntil([&] { return screen->identCodeLayout() == KVNIdentCodeLayoutEnterCode; }, "the code was requested");
    runFor(0.5);
    center->postNotificationName_object_userInfo(UIApplicationDidBecomeActiveNotification);
    runFor(0.5);
    EXPECT_EQ(screen->phoneNumberInputView()->textField()->text(), kMobile);
    // The answer arrived while the app was inactive, so the code entry the user comes back to is
    // empty and the button disabled.
    EXPECT_EQ(screen->identCodeTextField()->text().value_or(""), "") << "a new step starts with an empty code";
    EXPECT_FALSE(screen->button()->isEnabled());

    typeInto(screen->identCodeTextField(), "123456");
    // The send gets a 400, so the screen goes through its failure path.
    sim->setAnswer("POST", ".*/sendConfirmationToken", 400, "{}", 1);
    ASSERT_TRUE(Driver::tap(screen->identCodeView()).ok());
    runFor(0.5);
    ASSERT_TRUE(Driver::tap(screen->button()).ok());
    // Inactive again while the failing send is on its way; the code typed must survive both the
    // failure and the restore.
    center->postNotificationName_object_userInfo(UIApplicationWillResignActiveNotification);
    waitUntil([&] { return screen->identCodeTextField()->isEnabled(); }, "the failed send re-enabled the content");
    center->postNotificationName_object_userInfo(UIApplicationDidBecomeActiveNotification);
    runFor(0.5);
    EXPECT_EQ(screen->identCodeTextField()->text(), "123456") << "the code typed is back to be sent again";
    EXPECT_TRUE(screen->button()->isEnabled());
    ASSERT_TRUE(Driver::tap(screen->button()).ok());
    // Both sends carried the same code: the one that failed and the retry.
    EXPECT_EQ(owner->codes, (std::vector<std::string>{"123456", "123456"}));
}
