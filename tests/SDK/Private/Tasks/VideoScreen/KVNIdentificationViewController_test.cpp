// The video identification screen: the child panel, the camera, the torch and the frames each
// status asks for; every ending with the flags that change it (the URL opened, what the host
// hears, what the service is told); the reconnect alert; the user's cancel through the alert.
// The session driver's reports are made as the driver makes them, on a screen whose start ran
// against the simulated service with a stand-in call.
#include "VideoScreenFixture.h"

#include "Foundation/NSDictionary.h"
#include "Private/Extensions/AVCaptureDevice+KVNExtensions.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNMessage.h"
#include "Private/Helper/KVNMessageProvider.h"
#include "Private/Helper/KavoniErrorCode.h"
#include "Private/Helper/KavoniErrorPrivate.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNESignNativeConsentProtocolUI.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNESignatureViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNChatViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeInputView.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationStatus.h"
#include "Private/Tasks/VideoIdent/Identification/KVNResultViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNWaitingListViewController.h"
#include "Private/UIElements/KVNPositionRect.h"
#include "Private/UIElements/KVNSubscriberView.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCanvasContainer.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNSignatureViewController.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNRoundedView.h"
#include "Private/UIElements/KVNPoweredByView.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "Private/UIElements/KVNSquareButton.h"
#include "Private/UIElements/KVNImageTextButton.h"
#include "Private/UIElements/KVNToast.h"
#include "Private/UIElements/KVNChatButton.h"
#include "Private/UIElements/KVNChatInputView.h"
#include "Private/UIElements/KVNChatTextField.h"
#include "support/LayoutProbe.h"

using namespace videoscreen;
using Automation::Driver;
using Automation::ViewFinder;

namespace {

// Looks up the localizer's text for a key; the tests find buttons and compare alert titles and
// buttons by this text, so they follow whatever the localizer returns rather than the key itself.
std::string L(const char* key) { return KVNLocalizer::localizedStringForKey(key); }

// A chat message from the agent, written now.
std::shared_ptr<KVNMessage> agentMessage(const std::string& text)
{
    // The date is set to now and the message is marked remote; the chat tests check it through
    // newMessagesCount, which counts it as unread until a chat shows it.
    auto message = std::make_shared<KVNMessage>();
    message->setText(text);
    message->setDate(std::chrono::system_clock::now());
    message->setRemote(true);
    return message;
}

// Builds an error in the internal domain. A status of 0 leaves the status key out, so status 0 and
// no status are the same. For example, internalError(SetupCompleteFailed, 412) carries 412 under
// KavoniErrorStatusCodeKey, which the retry test depends on.
std::shared_ptr<NSError> internalError(long code, long status = 0)
{
    NSDictionary info;
    if (status)
        info[KavoniErrorStatusCodeKey] = status;
    return NSError::errorWithDomain_code_userInfo(KavoniInternalErrorDomain, code, info);
}

class VideoScreenTest : public VideoScreenFixture {
protected:
    // Null when nothing is presented or when what is presented is not an alert, so a presented
    // chat or navigation screen does not count as an alert.
    std::shared_ptr<UIAlertController> shownAlert() const { return std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController()); }

    // Titles come back in the alert's action order, and a missing title becomes "". With no alert
    // shown the list is empty, so comparing it with {OK} also checks that an alert is up.
    std::vector<std::string> alertButtons() const
    {
        std::vector<std::string> titles;
        if (auto alert = shownAlert())
            for (const auto& action : alert->actions())
                titles.push_back(action->title().value_or(""));
        return titles;
    }

    // A person's tap on what the window shows under this text or label.
    ::testing::AssertionResult tapOn(const std::string& text)
    {
        // Layout runs first so the finder and the tap see current frames. The accessibility label
        // is tried before the visible text, so a button whose label is the localized key is found
        // even when its text differs.
        window->layoutIfNeeded();
        auto view = ViewFinder::viewWithAccessibilityLabel(window, text);
        if (!view)
            view = ViewFinder::viewWithText(window, text);
        if (!view)
            return ::testing::AssertionFailure() << "nothing shows \"" << text << "\"";
        // The driver's own message is passed on, so a failed tap says why inside the caller's
        // EXPECT_TRUE or ASSERT_TRUE.
        if (auto tapped = Driver::tap(view); !tapped)
            return ::testing::AssertionFailure() << tapped.message();
        return ::testing::AssertionSuccess();
    }

    void fail(const std::shared_ptr<NSError>& error)
    {
        // The driver itself is passed as the sender, as the driver would pass it. The following
        // second lets any alert finish presenting before the caller looks for it.
        screen->identificationHandler_didFailWithError(screen->identificationHandler(), error);
        runFor(1.0);
    }

    // The camera position the driver reports; the status table compares it with each row's
    // expected value.
    long camera() const { return screen->identificationHandler()->localCameraPosition(); }

    // The user's cancel through the alert; the test lets go of the call's screens, so that only
    // what the library keeps keeps them. The screen, to tell whether it went.
    std::weak_ptr<KVNIdentificationViewController> cancelTheCall()
    {
        // The weak pointer is taken while the test still holds the screen. Once the test's own
        // references are dropped below, its expiry shows whether anything else still keeps the
        // call.
        std::weak_ptr<KVNIdentificationViewController> gone = screen;
        EXPECT_TRUE(tapOn(L("CANCEL")));
        // The second lets the cancel question present before its YES button is looked for.
        runFor(1.0);
        EXPECT_TRUE(tapOn(L("YES")));
        // The screen and its navigation are let go only after YES, so the tap still reaches the
        // alert.
        screen.reset();
        navigation.reset();
        runFor(1.0);
        return gone;
    }

    // After a cancel with the data check in front: the call is gone, the user is on the data
    // check with nothing over it, and the host has heard nothing.
    void expectBackOnTheDataCheck(const std::weak_ptr<KVNIdentificationViewController>& gone)
    {
        EXPECT_TRUE(gone.expired()) << "nothing keeps the closed call";
        EXPECT_TRUE(reports.empty()) << describe(reports);
        // The host presents the data check's navigation controller; the call was presented over
        // it.
        auto checkScreens = std::dynamic_pointer_cast<UINavigationController>(host->presentedViewController());
        ASSERT_TRUE(checkScreens) << "back on the data check";
        EXPECT_FALSE(checkScreens->presentedViewController()) << "no alert and no call over it";
    }

    std::string panel() const
    {
        // The info controller counts only while this screen is its parent, so a kept but detached
        // controller does not count. The checks run in order, info, then code, then esign, so a
        // screen holding more than one reports the earlier one.
        if (screen->infoViewController() && screen->infoViewController()->parentViewController() == screen)
            return "info";
        if (screen->codeViewController())
            return "code";
        if (screen->eSignatureViewController())
            return "esign";
        return "none";
    }
};

TEST_F(VideoScreenTest, EachStatusChoosesThePanelCameraTorchAndFrames)
{
    // Every row below runs on this one screen, in order.
    showWithStandInCall();
    EXPECT_EQ(screen->identificationLayout(), KVNIdentificationLayoutInfo) << "the first attempt waits on the info panel";
    // Set once before the rows; the user step row expects the camera the session was given here.
    session()->setSignatureCameraPosition(AVCaptureDevicePositionBack);

    struct Row {
        const char* reason;
        long status;
        std::optional<std::string> consent;
        long layout;
        const char* panel;
        long camera;
        bool torch;
        bool idCard;
        bool signatureFrame;
    };
    // Each row starts from the state the row before left. For example, the torch is on only after
    // wiggle, and the next row (backside) expects it off again. The unknown-protocol e-signing row
    // keeps the camera from backside and shows no panel. The not-defined and connected rows keep
    // the esign panel left by the remote e-signing row before them.
    const Row rows[] = {
        {"face: the user's face", KVNIdentificationStatusFace, {}, 1, "info", 2, false, false, false},
        {"front: the back camera at the card", KVNIdentificationStatusFrontside, {}, 1, "info", 1, false, true, false},
        {"wiggle lights the card", KVNIdentificationStatusWiggle, {}, 1, "info", 1, true, true, false},
        {"the next status puts the torch out", KVNIdentificationStatusBackside, {}, 1, "info", 1, false, true, false},
        {"e-signing with an unknown protocol: empty, camera kept", KVNIdentificationStatusESignature, "other", 3, "none", 1, false, false,
         false},
        {"id number", KVNIdentificationStatusIDNumber, {}, 1, "info", 2, false, false, false},
        {"user step: the signature frame, the session's camera", KVNIdentificationStatusUserStep, {}, 1, "info", 1, false, false, true},
        {"request code: the code screen, the frame gone", KVNIdentificationStatusRequestCode, {}, 2, "code", 2, false, false, false},
        {"send code keeps the code screen", KVNIdentificationStatusSendCode, {}, 2, "code", 2, false, false, false},
        {"agent busy: back to the info panel", KVNIdentificationStatusAgentBusy, {}, 1, "info", 2, false, false, false},
        {"good bye", KVNIdentificationStatusGoodBye, {}, 1, "info", 2, false, false, false},
        {"e-signing on the remote page: the overlay", KVNIdentificationStatusESignature, "docusign", 3, "esign", 2, false, false, false},
        {"not defined only turns the camera", KVNIdentificationStatusNotDefined, {}, 3, "esign", 2, false, false, false},
        {"connected only turns the camera", KVNIdentificationStatusConnected, {}, 3, "esign", 2, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        // The consent protocol is set only on e-signing rows, before their report, because the
        // screen reads it when the status arrives.
        if (row.consent)
            session()->setConsentProtocolVersion(row.consent);
        report(row.status);
        // Half a second lets the screen finish its reaction to the status before the row is
        // checked.
        runFor(0.5);
        EXPECT_EQ(screen->identificationLayout(), row.layout);
        EXPECT_EQ(panel(), row.panel);
        EXPECT_EQ(camera(), row.camera);
        EXPECT_EQ(KVNExtensions::isTorchOn(), row.torch);
        EXPECT_EQ(!screen->idCardPositionRect()->isHidden(), row.idCard);
        EXPECT_EQ(screen->signatureMaskImageView() != nullptr, row.signatureFrame);
        // The status bar is hidden exactly when the row's layout is the e-signing layout, and
        // shown for every other row.
        EXPECT_EQ(screen->prefersStatusBarHidden(), row.layout == KVNIdentificationLayoutESigning);
    }
}

TEST_F(VideoScreenTest, WaitingListIsLaidOverThePanelAndNeverStored)
{
    showWithStandInCall();
    auto info = screen->infoViewController();
    // Asking for the waiting list lays it over the screen, but the stored layout stays info, as
    // the next checks show.
    screen->setIdentificationLayout(KVNIdentificationLayoutWaitingList);
    window->layoutIfNeeded();
    ASSERT_TRUE(screen->waitingListController());
    EXPECT_EQ(screen->identificationLayout(), KVNIdentificationLayoutInfo);
    EXPECT_EQ(screen->infoViewController(), info) << "the info panel stays under the offer";
    // The bottom edge of the waiting list must sit at or above the top of the info panel, so the
    // offer lies above the panel and covers none of it.
    EXPECT_LE(screen->waitingListController()->view()->frame().origin.y + screen->waitingListController()->view()->frame().size.height,
              info->view()->frame().origin.y);

    // Asking for the stored layout changes nothing but the signature frame.
    screen->addCaptureFrame();
    screen->setIdentificationLayout(KVNIdentificationLayoutInfo);
    EXPECT_FALSE(screen->signatureMaskImageView());
    EXPECT_EQ(screen->infoViewController(), info);
    EXPECT_TRUE(screen->waitingListController());
}

TEST_F(VideoScreenTest, EndingsRouteTheOutcome)
{
    // Each trigger is one way the call can end: a driver status, a driver error whose alert the
    // user confirms with OK, or the user's cancel.
    enum Trigger { Finished, Failed, ServerError, Internal2001, Internal2010, Unsupported1012, Cancel, CancelInGoodBye };
    struct Case {
        const char* reason;
        Trigger trigger;
        bool force;
        bool resultScreens;
        bool overview;
        const char* url; // the URL the service gave ("" none)
        std::vector<std::string> opened;
        const char* host;   // what the host hears
        const char* result; // the result screen pushed: "", "success", "failure", "cancel"
        const char* told;   // the service call made ("" none)
    };
    // The service gives only "ok" or "bad" in a case's url field; the loop maps them to these
    // URLs, and an opened URL is compared against them.
    const std::string ok = "https://bank.example/ok";
    const std::string bad = "https://bank.example/bad";
    // Read a case as what the settings and the URL turn each ending into. For example, "server
    // error forced: the routing's 1011": the 503 error alone gives the host error 1009, but with
    // force on and result screens off the host hears error 1011 instead. With result screens on as
    // well, the host hears nothing and a failure result screen is pushed.
    const Case cases[] = {
        {"finished", Finished, false, false, false, "", {}, "success", "", ""},
        {"finished with result screens", Finished, false, true, false, "", {}, "none", "success", ""},
        {"finished with a success URL skips the result screen", Finished, false, true, false, "ok", {ok}, "success", "", ""},
        {"failed", Failed, false, false, false, "", {}, "error 1011", "", ""},
        {"failed with result screens", Failed, false, true, false, "", {}, "none", "failure", ""},
        {"failed with a failure URL is still a failure", Failed, false, true, false, "bad", {bad}, "error 1011", "", ""},
        {"server error", ServerError, false, false, false, "", {}, "error 1009", "", ""},
        {"server error forced, URL opened once: the routing's 1011", ServerError, true, false, false, "bad", {bad}, "error 1011", "", ""},
        {"server error forced: the routing's 1011", ServerError, true, false, false, "", {}, "error 1011", "", ""},
        {"server error forced onto the result screen", ServerError, true, true, false, "", {}, "none", "failure", ""},
        {"local media failed: the call's failure", Internal2001, false, false, false, "", {}, "error 1010", "", "failed"},
        {"start failed: the service's failure", Internal2010, false, false, false, "", {}, "error 1009", "", "failed"},
        {"forced: the call's failure is the routing's 1011", Internal2001, true, false, false, "", {}, "error 1011", "", "failed"},
        {"forced: the service's failure is the routing's 1011", Internal2010, true, false, false, "", {}, "error 1011", "", "failed"},
        {"forced with a URL opens it once", Internal2001, true, false, false, "bad", {bad}, "error 1011", "", "failed"},
        {"forced onto the result screen", Internal2001, true, true, false, "", {}, "none", "failure", "failed"},
        {"unsupported video server is an error", Unsupported1012, false, false, false, "", {}, "error 1012", "", "failed"},
        {"unsupported video server ignores forcing", Unsupported1012, true, true, false, "", {}, "error 1012", "", "failed"},
        {"cancel", Cancel, false, false, false, "", {}, "cancel", "", "canceled"},
        {"cancel back to the data check reports nothing", Cancel, false, false, true, "", {}, "none", "", "canceled"},
        {"forced cancel without result screens: the routing's 1011", Cancel, true, false, false, "", {}, "error 1011", "", "canceled"},
        {"forced cancel with a URL opens it once", Cancel, true, false, false, "bad", {bad}, "cancel", "", "canceled"},
        {"forced cancel onto the result screen", Cancel, true, true, false, "", {}, "none", "cancel", "canceled"},
        {"cancel in good bye is a success, unasked", CancelInGoodBye, false, false, false, "", {}, "success", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Every case starts clean: no reports, no opened URLs, https openable, and a newly shown
        // screen.
        reports.clear();
        UIApplication::sharedApplication()->resetForTesting();
        UIApplication::sharedApplication()->setOpenableURLSchemesForTesting({"https"});
        showWithStandInCall();
        // The settings are set after the screen is shown and before the trigger, so they only
        // count at the ending.
        settings->setForceErrorSuccessScreen(c.force);
        settings->setShowErrorSuccessScreen(c.resultScreens);
        settings->setShowVideoOverviewCheck(c.overview);
        if (std::string(c.url) == "ok")
            ident->setSuccessURL(ok);
        if (std::string(c.url) == "bad")
            ident->setFailureURL(bad);

        switch (c.trigger) {
        case Finished:
            report(KVNIdentificationStatusFinished);
            break;
        case Failed:
            report(KVNIdentificationStatusFailed);
            break;
        case ServerError:
            // 503 marks a server error here. The error's OK must be tapped before the ending is
            // routed.
            fail(internalError(KavoniErrorCode::StartVideoIdentificationFailed, 503));
            EXPECT_TRUE(tapOn(L("OK")));
            break;
        case Internal2001:
            fail(internalError(KavoniErrorCode::LocalMediaStartFailed));
            EXPECT_TRUE(tapOn(L("OK")));
            break;
        case Internal2010:
            fail(internalError(KavoniErrorCode::StartVideoIdentificationFailed));
            EXPECT_TRUE(tapOn(L("OK")));
            break;
        case Unsupported1012:
            fail(KavoniErrorPrivate::kavoniErrorWithCode(KavoniErrorCode::UnsupportedVideoserver));
            EXPECT_TRUE(tapOn(L("OK")));
            break;
        case Cancel:
            EXPECT_TRUE(tapOn(L("CANCEL")));
            runFor(1.0);
            // The cancel question offers NO before YES, in that order.
            EXPECT_EQ(alertButtons(), (std::vector<std::string>{L("NO"), L("YES")}));
            EXPECT_TRUE(tapOn(L("YES")));
            break;
        case CancelInGoodBye:
            report(KVNIdentificationStatusGoodBye);
            EXPECT_TRUE(tapOn(L("CANCEL")));
            // In good bye the cancel button ends the call at once, with no question.
            EXPECT_FALSE(shownAlert()) << "no question in good bye";
            break;
        }
        runFor(2.0);
        // Two seconds let the ending run, then the wait lets the service calls finish, so their
        // counts are final.
        waitUntil([&] { return idle(); }, "the service calls");

        EXPECT_EQ(UIApplication::sharedApplication()->openedURLs(), c.opened);
        EXPECT_EQ(describe(reports), c.host);
        auto result = std::dynamic_pointer_cast<KVNResultViewController>(navigation->topViewController());
        // Success is checked first, then canceled-by-user, and anything else pushed is a failure.
        // No result screen on top gives "".
        std::string shown = !result ? "" : result->success() ? "success" : result->canceledByUser() ? "cancel" : "failure";
        EXPECT_EQ(shown, c.result);
        // Each case expects exactly one call of the kind it names and none of the other, so a
        // stray failed or canceled call also makes the case fail.
        EXPECT_EQ(serviceCalls("failed"), std::string(c.told) == "failed" ? 1u : 0u);
        EXPECT_EQ(serviceCalls("canceled"), std::string(c.told) == "canceled" ? 1u : 0u);

        // The screen is closed, so the next case shows a new one.
        closeScreen();
    }
}

TEST_F(VideoScreenTest, RetryIsOfferedUnlessTheServiceRefusedWith412)
{
    showWithStandInCall();
    // Refused with 412, the only way out is OK.
    fail(internalError(KavoniErrorCode::SetupCompleteFailed, 412));
    EXPECT_EQ(alertButtons(), std::vector<std::string>{L("OK")});
    // The alert is dismissed directly, so the next error's alert can present.
    screen->dismissViewControllerAnimated_completion(false, nullptr);
    runFor(1.0);

    fail(internalError(KavoniErrorCode::SetupCompleteFailed, 500));
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{L("OK"), L("RETRY")}));
    auto first = screen->identificationHandler();
    ASSERT_TRUE(tapOn(L("RETRY")));
    runFor(1.0);
    // Retry replaces the driver. The new attempt waits on the info panel, and the host hears
    // nothing of the first failure.
    EXPECT_NE(screen->identificationHandler(), first) << "a new attempt with a new driver";
    EXPECT_EQ(screen->identificationLayout(), KVNIdentificationLayoutInfo);
    EXPECT_TRUE(reports.empty()) << describe(reports);
}

TEST_F(VideoScreenTest, ReconnectAlertShowsOnceUntilSomethingClearsIt)
{
    showWithStandInCall();
    const auto lost = internalError(KavoniErrorCode::MediaLinkLost);
    fail(lost);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    // The screen remembers the alert it showed, and the later checks depend on that memory.
    EXPECT_EQ(screen->reconnectAlert(), alert);
    fail(lost);
    EXPECT_EQ(shownAlert(), alert) << "a second loss in a row shows nothing new";

    ASSERT_TRUE(tapOn(L("OK")));
    runFor(1.0);
    EXPECT_FALSE(shownAlert());
    fail(lost);
    // After OK the screen still remembers the alert, so a further loss is silent until something
    // clears it.
    EXPECT_FALSE(shownAlert()) << "closed by the user but not cleared: still nothing";

    // Any status report clears the remembered alert, so the next loss is shown again.
    report(KVNIdentificationStatusFace);
    EXPECT_FALSE(screen->reconnectAlert()) << "a status change clears it";
    fail(lost);
    ASSERT_TRUE(shownAlert());

    fail(internalError(KavoniErrorCode::ScreenshotUploadFailed));
    EXPECT_FALSE(shownAlert()) << "any other error dismisses it and is only logged";
    EXPECT_FALSE(screen->reconnectAlert());
}

TEST_F(VideoScreenTest, AReconnectAlertRefusedUnderAnotherAlertDoesNotSilenceTheNextLoss)
{
    showWithStandInCall();
    ASSERT_TRUE(tapOn(L("CANCEL")));
    runFor(1.0);
    ASSERT_EQ(alertButtons(), (std::vector<std::string>{L("NO"), L("YES")})) << "the cancel question is up";
    // Kept so the next check can tell whether the loss replaced the question.
    const auto question = shownAlert();

    const auto lost = internalError(KavoniErrorCode::MediaLinkLost);
    fail(lost);
    EXPECT_EQ(shownAlert(), question) << "the question stays; the loss's alert cannot show over it";
    // The screen remembers a reconnect alert only if it was actually presented; otherwise the next
    // loss, after the question has gone, would stay silent.
    EXPECT_FALSE(screen->reconnectAlert()) << "an alert never shown is not remembered";

    ASSERT_TRUE(tapOn(L("NO")));
    runFor(1.0);
    ASSERT_FALSE(shownAlert());
    fail(lost);
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << "the next loss is shown";
    EXPECT_EQ(screen->reconnectAlert(), alert);
}

TEST_F(VideoScreenTest, FatalErrorAlertShowsAfterTheReconnectAlertHasGone)
{
    showWithStandInCall();
    fail(internalError(KavoniErrorCode::MediaLinkLost));
    ASSERT_TRUE(shownAlert());
    // The same report as fail(), but made while the reconnect alert is still up.
    screen->identificationHandler_didFailWithError(screen->identificationHandler(), internalError(KavoniErrorCode::ConferenceException));
    runFor(1.0);
    // The reconnect alert gives way, and the fatal error's alert with OK and RETRY is shown in its
    // place.
    EXPECT_EQ(alertButtons(), (std::vector<std::string>{L("OK"), L("RETRY")})) << "the only way out must be shown";
    ASSERT_TRUE(tapOn(L("OK")));
    runFor(1.0);
    // OK on the fatal alert ends the call, and the host hears error 1010.
    EXPECT_EQ(describe(reports), "error 1010");
}

TEST_F(VideoScreenTest, CancelAnsweredNoKeepsTheCallGoing)
{
    showWithStandInCall();
    ASSERT_TRUE(tapOn(L("CANCEL")));
    runFor(1.0);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    // The cancel question uses the localizer's cancel title and message.
    EXPECT_EQ(alert->title(), L("VIDEO_IDENT_CANCEL_ALERT_TITLE"));
    EXPECT_EQ(alert->message(), L("VIDEO_IDENT_CANCEL_ALERT_MESSAGE"));
    ASSERT_TRUE(tapOn(L("NO")));
    runFor(1.0);
    EXPECT_FALSE(shownAlert());
    // NO leaves the call on top of the navigation; no service call and no report follow.
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(serviceCalls("canceled"), 0u);
    EXPECT_TRUE(reports.empty()) << describe(reports);
}

TEST_F(VideoScreenTest, ServerErrorLeavesNothingPollingUnderTheEnding)
{
    showWithStandInCall();
    // While connecting, the screen polls the queue. The count of service calls before and after
    // ten simulated seconds shows it.
    report(KVNIdentificationStatusConnecting);
    const auto before = serviceCalls("");
    runFor(10.0);
    waitUntil([&] { return idle(); }, "the service calls");
    ASSERT_GT(serviceCalls(""), before) << "the queue is polled while the user waits";

    // The service is down: 503 is a server error whatever the call.
    fail(internalError(KavoniErrorCode::RequestVideoChatFailed, 503));
    // The server error's alert is up and still holds the ending, yet the poll must already have
    // stopped.
    ASSERT_TRUE(shownAlert()) << "the server error's alert holds the ending";
    waitUntil([&] { return idle(); }, "the service calls");
    // Counted once the in-flight calls have finished; no later call may be added to it.
    const auto atEnd = serviceCalls("");
    runFor(10.0);
    waitUntil([&] { return idle(); }, "the service calls");
    EXPECT_EQ(serviceCalls(""), atEnd) << "the poll stopped with the server error";
}

} // namespace

TEST_F(VideoScreenTest, ChatOpenBeforeTheNativeConsentCanBeOpenedAgainAfterIt)
{
    showWithStandInCall();
    // The agent's video control arriving, even null, makes the chat button usable.
    screen->identificationHandler_didCreateRemoteVideoControl(screen->identificationHandler(), nullptr);
    runFor(0.5);
    // The chat button is found by the localized accessibility label, which tapOn tries first.
    ASSERT_TRUE(tapOn(L("VIDEO_IDENT_CHAT_BUTTON")));
    runFor(1.0);
    ASSERT_TRUE(screen->chatViewController()) << "the chat is open";

    session()->setConsentProtocolVersion("native");
    report(KVNIdentificationStatusESignature);
    // The native consent screen appears only after its approval phrases arrive, so the test waits
    // for it.
    waitUntil([&] { return screen->nativeEsignViewController() != nullptr; }, "the consent screen");
    runFor(0.5);

    auto provider = screen->identificationHandler()->messageProvider();
    // The message arrives while the consent covers the chat.
    provider->didReceiveRemoteMessage(agentMessage("Please read the consent first"));
    EXPECT_EQ(provider->newMessagesCount(), 1) << "no chat shows it under the consent: it is unread";

    // A status other than e-signing takes the consent screen away.
    report(KVNIdentificationStatusFace);
    runFor(1.0);
    ASSERT_FALSE(screen->nativeEsignViewController());
    ASSERT_TRUE(tapOn(L("VIDEO_IDENT_CHAT_BUTTON")));
    runFor(1.0);
    auto chat = screen->chatViewController();
    ASSERT_TRUE(chat) << "the chat button opens the chat again";
    EXPECT_FALSE(chat->view()->isHidden());
    EXPECT_EQ(chat->view()->window(), window);
    EXPECT_TRUE(ViewFinder::viewWithText(window, "Please read the consent first")) << "the agent's message is shown";
    // Opening the chat shows the waiting message and marks it read.
    EXPECT_EQ(provider->newMessagesCount(), 0);
}

// The agent leaves e-signing and begins it again while the approval phrases are still on their
// way: one consent screen, for the e-signing that runs, and nothing of it left once the agent
// moves on; phrases that arrive for an e-signing already over show nothing.
TEST_F(VideoScreenTest, AtMostOneConsentScreenWhenThePhrasesArriveLate)
{
    showWithStandInCall();
    session()->setConsentProtocolVersion("native");
    // Counts consent screens among the screen's children, so a duplicate or a leftover shows up as
    // a count above one or zero.
    const auto consentScreens = [&] {
        size_t count = 0;
        for (const auto& child : screen->childViewControllers())
            if (std::dynamic_pointer_cast<KVNESignNativeConsentProtocolUI>(child))
                ++count;
        return count;
    };
    // Waits until exactly this many phrase requests have been made and answered, then lets the
    // screen react.
    const auto phrasesAnswered = [&](size_t count) {
        waitUntil([&] { return serviceCalls("approvalPhrases") == count && idle(); }, "the approval phrases");
        runFor(0.5);
    };
    // Makes the approval phrases answer come late, so the status reports that follow land before
    // it.
    sim->setAnswer("GET", ".*/approvalPhrases", 0, "", -1, 1.0);

    // Three reports with no time between them: two phrase requests are made, and only the second
    // e-signing is still running when its answer comes.
    report(KVNIdentificationStatusESignature);
    report(KVNIdentificationStatusFace);
    report(KVNIdentificationStatusESignature);
    phrasesAnswered(2);
    EXPECT_EQ(consentScreens(), 1u);
    ASSERT_TRUE(screen->nativeEsignViewController());
    EXPECT_EQ(screen->nativeEsignViewController()->parentViewController(), screen);

    report(KVNIdentificationStatusFace);
    runFor(0.5);
    EXPECT_EQ(consentScreens(), 0u) << "no consent left over the call";
    EXPECT_EQ(panel(), "info");

    // This e-signing ends before its phrases arrive, so the third answer must show nothing.
    report(KVNIdentificationStatusESignature);
    report(KVNIdentificationStatusFace);
    phrasesAnswered(3);
    EXPECT_EQ(consentScreens(), 0u) << "the e-signing was over when its phrases came";
    EXPECT_FALSE(screen->nativeEsignViewController());
}

// The chat opened from the call's chat button, the agent being there.
class ChatSlideTest : public VideoScreenTest {
protected:
    std::shared_ptr<KVNChatViewController> openChat()
    {
        // Each call shows a new screen, so every case of a test starts from a new call.
        showWithStandInCall();
        screen->identificationHandler_didCreateRemoteVideoControl(screen->identificationHandler(), nullptr);
        runFor(0.5);
        window->layoutIfNeeded();
        // The chat button is tapped directly, not by its text, and the second after it lets the
        // chat slide in.
        EXPECT_TRUE(Driver::tap(screen->chatButton()).ok());
        runFor(1.0);
        window->layoutIfNeeded();
        // Null if the chat did not open; callers assert on it.
        return screen->chatViewController();
    }
};

// A user who closes the chat and taps the chat button again while the chat still slides out
// gets the same chat back, with what was typed, and it stays open; closed once more, it goes.
TEST_F(ChatSlideTest, TheChatButtonTappedDuringTheChatsSlideOutBringsTheChatBack)
{
    // Each case taps the chat button again at a different moment after the close.
    struct Case {
        const char* why;
        double tapAfter; // seconds after the close
    } cases[] = {
        {"tapped at once", 0.0},
        {"tapped half way out", 0.12},
        {"tapped just before the slide ends", 0.24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto chat = openChat();
        ASSERT_TRUE(chat);
        chat->inputView()->textField()->setText(std::string("half a reply"));
        window->layoutIfNeeded();

        ASSERT_TRUE(Driver::tap(chat->closeButton()).ok());
        // At 0 the tap comes with no time passed at all.
        if (c.tapAfter > 0)
            runFor(c.tapAfter);
        ASSERT_TRUE(Driver::tap(screen->chatButton()).ok());
        runFor(1.0);
        window->layoutIfNeeded();
        EXPECT_EQ(screen->chatViewController(), chat) << "the chat is back";
        EXPECT_EQ(chat->view()->window(), window);
        EXPECT_EQ(chat->parentViewController(), screen);
        // A top edge of 0 in the window means the chat has come all the way back in.
        EXPECT_DOUBLE_EQ(kvn::test::frameIn(chat->view(), window).origin.y, 0) << "all the way in";
        // The text typed before the close is still there, so the same chat came back and not a new
        // one.
        EXPECT_EQ(chat->inputView()->textField()->text().value_or(""), "half a reply");

        auto provider = screen->identificationHandler()->messageProvider();
        provider->didReceiveRemoteMessage(agentMessage("Are you still with me?"));
        runFor(0.5);
        window->layoutIfNeeded();
        EXPECT_TRUE(ViewFinder::viewWithText(window, "Are you still with me?")) << "the agent's message is shown";
        EXPECT_EQ(provider->newMessagesCount(), 0) << "and read";

        window->layoutIfNeeded();
        ASSERT_TRUE(Driver::tap(chat->closeButton()).ok());
        runFor(1.0);
        EXPECT_FALSE(screen->chatViewController()) << "closed again, it goes at the end of its slide";
        EXPECT_FALSE(chat->view()->superview());
        EXPECT_FALSE(chat->parentViewController());
        // The identification is finished and the window let go, so the next case starts with
        // nothing of this call.
        screen->identificationHandler()->finishIdentification();
        window.reset();
        runFor(1.0);
    }
}

// A session restarted while its chat slides out has a new chat store: the chat button then opens
// a new chat on it, and the old one still goes at the end of its slide.
TEST_F(ChatSlideTest, TheChatOpenedDuringASlideOutAfterARestartShowsTheNewSessionsMessages)
{
    auto old = openChat();
    ASSERT_TRUE(old);
    // The close starts the chat's slide out, and the restart below happens during it.
    ASSERT_TRUE(Driver::tap(old->closeButton()).ok());

    // The reset restarts the session, so the driver hands out a different message provider.
    screen->reset();
    screen->identificationHandler_didCreateRemoteVideoControl(screen->identificationHandler(), nullptr);
    auto provider = screen->identificationHandler()->messageProvider();
    // The old chat must still hold the old store, or the test could not tell the two chats apart.
    ASSERT_NE(old->messageProvider(), provider);
    window->layoutIfNeeded();
    ASSERT_TRUE(Driver::tap(screen->chatButton()).ok());
    runFor(1.0);
    auto chat = screen->chatViewController();
    ASSERT_TRUE(chat) << "the chat opens";
    // The new chat reads the new session's store.
    EXPECT_EQ(chat->messageProvider(), provider);
    EXPECT_FALSE(old->view()->superview()) << "the old chat went";
    EXPECT_FALSE(old->parentViewController());
    EXPECT_EQ(chat->view()->window(), window);

    provider->didReceiveRemoteMessage(agentMessage("Welcome back"));
    runFor(0.5);
    window->layoutIfNeeded();
    EXPECT_TRUE(ViewFinder::viewWithText(window, "Welcome back"));
    EXPECT_EQ(provider->newMessagesCount(), 0);
    screen->identificationHandler()->finishIdentification();
}

// Every reset and every re-link hands the screen a new view: one preview and one agent video,
// however many times.
TEST_F(VideoScreenTest, NewVideoViewsReplaceTheOldOnes)
{
    showWithStandInCall(); // the call's first preview is in already
    // The preview's subview count is fixed by the call's first preview, and every round must keep
    // it.
    const size_t previewParts = screen->publisherView()->subviews().size();
    size_t agentParts = 0;
    std::vector<std::weak_ptr<UIView>> previews;
    std::vector<std::weak_ptr<UIView>> agents;
    // Three rounds, each handing over a new preview and a new agent view.
    for (int round = 0; round < 3; ++round) {
        auto preview = std::make_shared<UIView>();
        auto agent = std::make_shared<UIView>();
        screen->identificationHandler_didCreateLocalVideoControl(screen->identificationHandler(), preview);
        screen->identificationHandler_didCreateRemoteVideoControl(screen->identificationHandler(), agent);
        previews.push_back(preview);
        agents.push_back(agent);
        if (round == 0)
            agentParts = screen->agentBox()->subviews().size();
        EXPECT_EQ(screen->publisherView()->subviews().size(), previewParts) << "round " << round;
        EXPECT_EQ(screen->agentBox()->subviews().size(), agentParts) << "round " << round;
        EXPECT_EQ(preview->superview(), screen->publisherView());
        EXPECT_EQ(agent->superview(), screen->agentBox());
    }
    // Only the weak pointers keep the first round's views, so expiry shows the screen let them go
    // when they were replaced.
    EXPECT_EQ(previews.front().lock(), nullptr) << "the old preview is let go";
    EXPECT_EQ(agents.front().lock(), nullptr) << "the old agent view is let go";
}

namespace {

// Gives each pair in the list below the same UIView pointer type, so the braced list can be
// deduced as one type of pair.
std::shared_ptr<UIView> asView(const std::shared_ptr<UIView>& view) { return view; }

} // namespace

TEST_F(VideoScreenTest, TheBadgeAndTheAgentsNoteLeaveEveryButtonFree)
{
    showWithStandInCall();
    // The chat button is shown and placed by hand, so the note's check has a button to stay clear
    // of.
    session()->setAllowTextChat(true);
    screen->chatButtonView()->setHidden(false);
    screen->adjustChatButtonPosition();
    ASSERT_TRUE(screen->poweredByView()) << "the settings show the badge";

    // A long note from the agent on the info panel: it grows from the centre towards the
    // chat button under it, and stays clear of it.
    std::string longNote;
    // Sixteen copies make the note long enough to grow as far as the chat button.
    for (int i = 0; i < 16; ++i)
        longNote += "Please hold the front of your identity card into the camera. ";
    screen->toast()->showText(longNote);
    runFor(1.0);
    window->layoutIfNeeded();
    EXPECT_FALSE(kvn::test::overlap(kvn::test::frameIn(screen->toast(), window), kvn::test::frameIn(screen->chatButtonView(), window)))
        << "the agent's note and the chat button on the info panel";
    EXPECT_TRUE(kvn::test::liesInside(kvn::test::frameIn(screen->toast(), window), window->bounds()));

    // The signature panel reaches down to where the badge is.
    session()->setConsentProtocolVersion(std::optional<std::string>("docusign"));
    report(KVNIdentificationStatusESignature);
    runFor(0.5);
    auto overlay = screen->eSignatureViewController();
    ASSERT_TRUE(overlay);
    // The overlay is switched to its signature layout, the panel that reaches down to the badge.
    overlay->setLayout(KVNESignatureLayoutSignature);
    runFor(1.0);
    window->layoutIfNeeded();
    auto badge = screen->poweredByView();
    ASSERT_TRUE(badge);
    auto panel = overlay->signatureViewController();
    ASSERT_TRUE(panel);
    // The badge's backdrop is the area compared, not the badge's own frame.
    const CGRect badgeFrame = kvn::test::frameIn(badge->backdrop(), window);
    // Each of the two buttons and the whole panel must stay clear of the badge and lie inside the
    // window.
    for (const auto& [what, view] : {std::pair{"decline", asView(panel->declineContractButton())},
                                     std::pair{"sign", asView(panel->signContractButton())}, std::pair{"panel", panel->view()}}) {
        EXPECT_FALSE(kvn::test::overlap(badgeFrame, kvn::test::frameIn(view, window))) << "the badge and the " << what;
        EXPECT_TRUE(kvn::test::liesInside(kvn::test::frameIn(view, window), window->bounds())) << what;
    }
    EXPECT_TRUE(kvn::test::liesInside(badgeFrame, window->bounds())) << "the badge";
}

// A careless user's taps at the edges of the call's steps.
TEST_F(VideoScreenTest, CloseTappedTwiceAtGoodByeShowsOneResult)
{
    showWithStandInCall();
    report(KVNIdentificationStatusGoodBye);
    runFor(1.0);
    window->layoutIfNeeded();
    auto close = screen->cancelButton();
    // The first tap must land; the second is made at once and may hit whatever took the button's
    // place.
    ASSERT_TRUE(Driver::tap(close).ok());
    (void)Driver::tap(close); // lands on whatever the first tap left there
    runFor(1.0);
    // Two controllers, the call screen under exactly one result screen; a second result screen
    // would make three.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<KVNResultViewController>(navigation->topViewController()));
    EXPECT_TRUE(reports.empty()) << describe(reports);
}

TEST_F(VideoScreenTest, TheCodePanelReplacedWhileTheUserTypesGivesBackTheCancelButton)
{
    // Typing hides the call's cancel and chat buttons; the agent ends the step meanwhile.
    struct Case {
        const char* why;
        bool codeLayout;
    };
    const Case cases[] = {
        {"typing the number", false},
        {"typing the code", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        showWithStandInCall();
        report(KVNIdentificationStatusRequestCode);
        runFor(1.0);
        auto code = screen->codeViewController();
        ASSERT_TRUE(code);
        if (c.codeLayout) {
            // Switches the code screen from the number input to the code input before the field is
            // tapped.
            code->requestingCodeWasSuccessfull();
            runFor(0.5);
        }
        window->layoutIfNeeded();
        ASSERT_TRUE(Driver::tap(c.codeLayout ? code->identCodeTextField() : code->phoneNumberInputView()->textField()).ok());
        runFor(0.5);
        ASSERT_TRUE(kvn::SoftwareKeyboard::shared().isVisible());
        // While typing, the cancel button is hidden.
        ASSERT_TRUE(screen->cancelButton()->isHidden());

        report(KVNIdentificationStatusAgentBusy);
        runFor(1.0);
        EXPECT_EQ(panel(), "info");
        // The code panel is gone, and its keyboard and the hidden cancel button go with it.
        EXPECT_FALSE(kvn::SoftwareKeyboard::shared().isVisible()) << "the keyboard left with its field";
        EXPECT_FALSE(screen->cancelButton()->isHidden()) << "the user can still leave the call";
        EXPECT_TRUE(tapOn(L("CANCEL")));
        runFor(1.0);
        EXPECT_TRUE(shownAlert()) << "the cancel asks";
        ASSERT_TRUE(tapOn(L("NO")));
        // The call is finished and the window let go, so the next case starts fresh.
        runFor(1.0);
        screen->identificationHandler()->finishIdentification();
        window.reset();
        runFor(1.0);
    }
}

TEST_F(VideoScreenTest, ACodeRequestAnsweredAfterTheUserLeftTheCallShowsNothing)
{
    showWithStandInCall();
    report(KVNIdentificationStatusRequestCode);
    runFor(1.0);
    auto code = screen->codeViewController();
    ASSERT_TRUE(code);
    window->layoutIfNeeded();
    // The code request is sent, and its answer arrives only after the user has left.
    ASSERT_TRUE(Driver::tap(code->button()).ok());
    // The test lets go of the code screen, so that only the library can keep it.
    code.reset();
    auto gone = cancelTheCall();
    // The late answer has to arrive before the checks that it changed nothing.
    waitUntil([&] { return idle(); }, "the code request's answer");
    runFor(1.0);
    expectBackOnTheDataCheck(gone);
}

TEST_F(VideoScreenTest, ATripleTapOnTheCallsButtonsActsOnce)
{
    struct Case {
        const char* why;
        // How to get the button, and how to tell that it acted exactly once.
        std::function<std::shared_ptr<UIView>()> button;
        std::function<bool()> once;
    };
    const Case cases[] = {
        {"the chat opens once", [this] { return std::static_pointer_cast<UIView>(screen->chatButton()); },
         [this] {
             int chats = 0;
             for (const auto& child : screen->childViewControllers())
                 chats += std::dynamic_pointer_cast<KVNChatViewController>(child) != nullptr;
             return chats == 1;
         }},
        {"the cancel asks once", [this] { return std::static_pointer_cast<UIView>(screen->cancelButton()); },
         [this] { return shownAlert() && !shownAlert()->presentedViewController(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        showWithStandInCall();
        screen->identificationHandler_didCreateRemoteVideoControl(screen->identificationHandler(), nullptr); // the agent is there
        runFor(0.5);
        window->layoutIfNeeded();
        auto button = c.button();
        // Only the first tap must land; the other two are made at once and may hit whatever the
        // first left there.
        ASSERT_TRUE(Driver::tap(button).ok());
        (void)Driver::tap(button);
        (void)Driver::tap(button);
        runFor(1.0);
        EXPECT_TRUE(c.once());
        screen->identificationHandler()->finishIdentification();
        window.reset();
        runFor(1.0);
    }
}

// The user joins the waiting list and cancels the call before the service has answered: the
// late answer neither shows the waiting list's result nor tells the host of a success.
TEST_F(VideoScreenTest, AWaitingListAnsweredAfterTheUserCancelledShowsAndReportsNothing)
{
    for (bool resultScreens : {true, false}) {
        SCOPED_TRACE(resultScreens ? "with result screens" : "without result screens");
        reports.clear();
        // A new start for each run: the setting is made after initialise and before the screen is
        // shown.
        initialise();
        settings->setShowErrorSuccessScreen(resultScreens);
        show(std::make_shared<StandInCallScreen>());
        // Waits until the driver has a WebRTC handler, so the call has started.
        waitUntil([&] { return screen->identificationHandler()->currentWebRTCHandler() != nullptr; }, "start");
        runFor(1.0);
        // The notification channel is set before the offer is shown.
        ident->setPushNotificationChannel("SMS");
        // Makes the enrolment answer come late, so the cancel below happens before it.
        sim->setAnswer("POST", ".*/waitingListEnrollment", 0, "", 1, 1.0);
        screen->setIdentificationLayout(KVNIdentificationLayoutWaitingList);
        window->layoutIfNeeded();
        ASSERT_TRUE(screen->waitingListController());
        runFor(1.0);
        window->layoutIfNeeded();
        ASSERT_TRUE(Driver::tap(screen->waitingListController()->okButton()).ok());
        runFor(1.0);
        window->layoutIfNeeded();
        // The request for notification sends the enrolment, and the cancel follows 0.2 seconds
        // later, before the answer.
        ASSERT_TRUE(Driver::tap(screen->waitingListController()->requestNotificationButton()).ok());
        runFor(0.2);
        auto gone = cancelTheCall();
        // The enrolment was asked once; its answer must change nothing.
        waitUntil([&] { return serviceCalls("waitingListEnrollment") == 1; }, "enrolment answered");
        runFor(2.0);
        expectBackOnTheDataCheck(gone);
        // Any controller still running is canceled, so the next run does not inherit it.
        if (auto current = KavoniController::currentKavoniController())
            current->identificationCanceledByUser();
        runFor(1.0);
        window.reset();
    }
}

// The signature panel on both phones, on the real call screen with its badge: the agent's video
// box, the cancel and chat buttons and the check-contract card cover no part of it, the badge
// none of its buttons; every part of it shows whole, none over another, and the pad keeps room
// to sign in. On the 320x480 phone the panel would otherwise rise under the agent's box.
TEST_F(VideoScreenTest, TheSignaturePanelLiesClearOfTheCallsViewsOnBothPhones)
{
    // Two phone sizes, each checked on a newly shown screen.
    for (const CGSize phone : {CGSizeMake(375, 667), CGSizeMake(320, 480)}) {
        SCOPED_TRACE(phone.height);
        showWithStandInCall(phone);
        session()->setAllowTextChat(true);
        session()->setConsentProtocolVersion(std::optional<std::string>("docusign"));
        // Handwritten e-signing with the remote protocol opens the overlay straight on its
        // signature layout, as the assert below requires.
        session()->setESignatureHandWritten(true);
        report(KVNIdentificationStatusESignature);
        runFor(1.0);
        window->layoutIfNeeded();
        auto overlay = screen->eSignatureViewController();
        ASSERT_TRUE(overlay);
        ASSERT_EQ(overlay->layout(), KVNESignatureLayoutSignature);
        auto panel = overlay->signatureViewController();
        ASSERT_TRUE(panel);
        // The smallest phone has no room for the badge beside the panel: it gives way while
        // the panel is shown.
        const bool small = phone.height < 568;
        ASSERT_EQ(screen->poweredByView() != nullptr, !small);
        const CGRect card = kvn::test::frameIn(panel->view(), window);
        EXPECT_TRUE(kvn::test::liesInside(card, window->bounds())) << "the panel";
        const std::vector<std::pair<const char*, std::shared_ptr<UIView>>> above = {
            {"the agent's video", screen->agentBox()},      {"the cancel button", screen->cancelButton()},
            {"the chat button", screen->chatButtonView()},  {"the check-contract card", overlay->checkContractButtonView()},
            {"the badge", small ? nullptr : screen->poweredByView()->backdrop()}};
        // Views that are absent, hidden or fully transparent cover nothing, so they are skipped.
        for (const auto& [what, view] : above) {
            if (!view || view->isHidden() || view->alpha() == 0)
                continue;
            EXPECT_FALSE(kvn::test::overlap(kvn::test::frameIn(view, window), card)) << what << " and the panel";
        }
        const std::vector<std::pair<const char*, std::shared_ptr<UIView>>> parts = {
            {"title", panel->titleLabel()},   {"redraw", panel->signAgainButton()},
            {"pad", panel->canvasContainer()}, {"description", panel->canvasDescriptionLabel()},
            {"sign", panel->signContractButton()}, {"decline", panel->declineContractButton()}};
        // Every part lies inside the card, and each pair of parts is checked once, since j starts
        // after i.
        for (size_t i = 0; i < parts.size(); ++i) {
            const CGRect frame = kvn::test::frameIn(parts[i].second, window);
            // The decline button's touch area reaches 5 points below the card, by design.
            EXPECT_TRUE(kvn::test::liesInside(frame, parts[i].second == panel->declineContractButton() ? window->bounds() : card))
                << parts[i].first << " in the panel";
            for (size_t j = i + 1; j < parts.size(); ++j) {
                // The pad tucks under the redraw button's tall touch area, by design.
                if (parts[i].second == panel->signAgainButton() && parts[j].second == panel->canvasContainer())
                    continue;
                EXPECT_FALSE(kvn::test::overlap(frame, kvn::test::frameIn(parts[j].second, window))) << parts[i].first << " and " << parts[j].first;
            }
        }
        // Whatever the phone, the pad keeps at least 90 points of height.
        EXPECT_GE(panel->canvasContainer()->frame().size.height, 90) << "room to sign";
        writePicture(small ? "signature-panel-small-phone" : "signature-panel");
        // Agent busy ends the e-signing; the badge must be back once the panel has gone.
        report(KVNIdentificationStatusAgentBusy);
        EXPECT_TRUE(screen->poweredByView()) << "the badge is back once the panel has gone";
        // Closed so the next phone starts with a new screen.
        closeScreen();
    }
}
