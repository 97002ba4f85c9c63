// The data check screen as the user meets it: initialised against the simulated service,
// opened by the start of a video identification, filled in and ticked through the automation
// driver, and started. Also the consent mode as the consent screen uses it, and the screen
// drawn to PNGs under the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../../../platform/UIKit/Snapshot.h"
#include "../../UIElements/Controls/ThemedUIKitTest.h"
#include "AVFoundation/AVCaptureDevice.h"
#include "Foundation/JSONValue.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Network/SCNetworkReachability.h"
#include "Private/Extensions/NSString+KVNExtensions.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNRequestManager.h"
#include "Private/Tasks/VideoIdent/Identification/KVNCheckTableViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNDocumentsInfoViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationViewController.h"
#include "Private/UIElements/KVNCheckBoxButton.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNMediumLabel.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "Private/UIElements/KVNTextField.h"
#include "Private/UIElements/KVNTextInputCell.h"
#include "Private/UIElements/KVNUnderlineButton.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/SoftwareKeyboard.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITableView.h"
#include "models/KVNIdentification.h"
#include "models/KVNVideoIdentification.h"
#include "public/KavoniAppearance.h"
#include "public/KavoniController.h"
#include "public/KavoniSettings.h"
#include "support/KvnTestBundle.h"
#include "support/SessionTestSupport.h"
#include "support/SimFixture.h"
#include "support/LayoutProbe.h"
#include "Foundation/NSAttributedString.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIFont.h"
#include "support/TestPicture.h"

namespace {

// Counts each checkScreenDone call, so the consent test can check that one tap on the button
// reports exactly once; the fixture hands it to the consent screen as its protocol UI.
class RecordingReceiver : public kvn::CheckScreenReceiver {
public:
    void checkScreenDone() override { ++done; }
    int done = 0;
};

// Each test opens a screen through one of two helpers: openCheckScreen starts a full
// identification against the sim, and openConsentScreen builds the consent mode on its own. The
// other helpers then drive that screen as a user would. Every open replaces window (and, for the
// check screen, settings, controller and host), so loops that open several screens leave only the
// last one in these fields.
class DataCheckTest : public SimFixture<ThemedUIKitTest> {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the sim exists before openCheckScreen points every host
        // at sim->baseURL().
        SimFixture::SetUp();
        // The check boxes show the library's own images.
        bundle = std::make_unique<KvnTestBundle>();
        NSLocale::setPreferredLanguages({"en"});
        NSLocale::setCurrentLocaleIdentifier("de_DE");
        // The bundle is activated only after the language and locale overrides are set.
        bundle->activate();
        // Each test starts on a device with both cameras; TearDown resets the device together with
        // the session.
        kvn::test::useDeviceWithBothCameras();
    }

    void TearDown() override
    {
        // An identification still running is cancelled so its screens close before the window is
        // dropped; tests that cancel on their own leave no current controller, and this step is
        // then skipped.
        if (auto current = KavoniController::currentKavoniController())
            current->identificationCanceledByUser();
        // Gives the cancel's dismissals a second to run before the window is released.
        runFor(1.0);
        // The steps run in reverse of SetUp: window first, then device and session, bundle, locale
        // overrides and finally the sim fixture.
        window.reset();
        kvn::test::resetDeviceAndSession();
        bundle.reset();
        NSLocale::resetOverrides();
        SimFixture::TearDown();
    }

    // Initialises against the sim with the company's configuration and starts the video
    // identification from a host screen in a phone-sized window: the check screen comes up.
    std::shared_ptr<KVNCheckTableViewController> openCheckScreen(const std::string& company, bool showToken = false,
                                                                 CGSize phone = CGSizeMake(375, 667))
    {
        // The company ID picks the configuration the sim answers with, which decides the rows; the
        // transaction token is the same for every test.
        settings = KavoniSettings::settingsWithCompanyID_transactionToken(company, "DEV0001");
        settings->setShowIdentTokenOnCheckScreen(showToken);
        settings->setEnvironment(8);
        // API and video hosts both point at the sim, and the STUN host at loopback, so every
        // request of the initialisation and the start stays on this machine.
        settings->setApiHost(sim->baseURL());
        settings->setVideoHost(sim->baseURL());
        settings->setStunHost("127.0.0.1");
        controller = std::make_shared<KavoniController>();
        controller->initWithSettings(settings);
        // The completion writes into these locals by reference; spin_until runs the loop until it
        // has reported or 30 seconds pass. On a timeout success stays false, the EXPECT records it
        // and the test goes on, usually to a null screen.
        bool reported = false, success = false;
        controller->initializeWithCompletionBlock([&](bool ok, const std::shared_ptr<NSError>&, bool) {
            reported = true;
            success = ok;
        });
        loop->spin_until([&] { return reported; }, 30.0);
        EXPECT_TRUE(success) << company << ": the initialisation against the sim";

        // A plain view controller in a phone-sized window acts as the app's screen the library
        // presents from; the default is 375 by 667 points, and the small-phone test passes 320 by
        // 480.
        host = std::make_shared<UIViewController>();
        host->init();
        window = std::make_shared<UIWindow>();
        window->initWithFrame(CGRectMake(0, 0, phone.width, phone.height));
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        // Starting presents a navigation controller from host; the second of run time lets the
        // presentation finish, and the layout pass gives the rows their frames before tests
        // measure or tap them.
        controller->startIdentificationFromViewController(host);
        runFor(1.0);
        window->layoutIfNeeded();
        // Null when nothing was presented, when it is not a navigation controller, or when its top
        // screen is not the check screen; every caller catches that with ASSERT_TRUE.
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(host->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<KVNCheckTableViewController>(navigation->topViewController()) : nullptr;
    }

    // The consent mode as the consent screen shows it, in a window of its own.
    std::shared_ptr<KVNCheckTableViewController> openConsentScreen(std::optional<std::vector<KVNCheckCellContent>> phrases)
    {
        // init(true) builds the screen in consent mode, which the consent tests show as Agreement
        // rows only, a "Continue" button and no video screen on tap.
        auto check = std::make_shared<KVNCheckTableViewController>();
        check->init(true);
        // The phrases become the rows; an empty vector gives a screen with no rows at all.
        check->provideContentForHeader_approvalPhrases("Please confirm the contracts.", std::move(phrases));
        // The receiver is the fixture's counter, so its done count tells how often the screen
        // reported.
        check->setConsentProtcolUI(receiver);
        // The screen is the window's root, with no host, so nothing presents it and there is no
        // identification to cancel afterwards.
        window = std::make_shared<UIWindow>();
        window->initWithFrame(CGRectMake(0, 0, 375, 667));
        window->setRootViewController(check);
        window->makeKeyAndVisible();
        // Half a second lets the table load its rows before the layout pass gives them frames.
        runFor(0.5);
        window->layoutIfNeeded();
        return check;
    }

    // Lists the type of each prepared cell in row order, so a test compares the whole row layout
    // with one vector; a screen without rows gives an empty vector.
    static std::vector<long> rowTypes(const KVNCheckTableViewController& check)
    {
        std::vector<long> types;
        for (const auto& cell : check.preparedCells())
            types.push_back(cell->type());
        return types;
    }

    // Returns the first cell of the type, cast to a text input cell; null when no row has that
    // type or the cell is of another class. RowsFollowTheServiceConfiguration relies on the null
    // to skip the number checks when the configuration has no number row.
    static std::shared_ptr<KVNTextInputCell> inputCell(const KVNCheckTableViewController& check, long type)
    {
        for (const auto& cell : check.preparedCells())
            if (cell->type() == type)
                return std::dynamic_pointer_cast<KVNTextInputCell>(cell);
        return nullptr;
    }

    // Ticks every row that is the user's own by tapping its text.
    void tickAllConditions(KVNCheckTableViewController& check)
    {
        // Number and address rows are skipped because their ticks follow the text in their fields.
        // Every other row is tapped once, and a tap toggles the tick, so calling this twice
        // unticks the rows again.
        const auto& cells = check.preparedCells();
        for (size_t row = 0; row < cells.size(); ++row) {
            const auto& cell = cells[row];
            if (cell->type() == KVNCheckCellTypeMobile || cell->type() == KVNCheckCellTypeEmail)
                continue;
            // The row is scrolled into view and laid out first so its label has an on-screen frame
            // the driver can hit.
            check.tableView()->scrollRectToVisible_animated(
                check.tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(long(row), 0)), false);
            window->layoutIfNeeded();
            // EXPECT rather than ASSERT: a failed tap names the row's type and the other rows are
            // still tried.
            EXPECT_TRUE(Automation::Driver::tap(cell->contentLabel())) << "row " << cell->type();
            runFor(0.5);
        }
    }

    // Scrolls the button in the list's footer into view and taps it.
    // Without settling, the caller sees the details as the tap stored them, before the video
    // screen's start on the service answers and refreshes them.
    ::testing::AssertionResult tapStart(KVNCheckTableViewController& check, bool settle = true)
    {
        // The start button sits in the table's footer, so the footer's frame is what gets scrolled
        // into view.
        check.tableView()->scrollRectToVisible_animated(check.tableView()->tableFooterView()->frame(), false);
        window->layoutIfNeeded();
        // The driver's result carries a message on failure; passing it on through AssertionFailure
        // lets the caller's ASSERT_TRUE print why the tap missed.
        if (auto tapped = Automation::Driver::tap(check.identifyButton()); !tapped)
            return ::testing::AssertionFailure() << tapped.message();
        if (settle)
            runFor(1.0);
        return ::testing::AssertionSuccess();
    }

    // Replaces the text of the row's field by typing, as the user does.
    void retype(KVNCheckTableViewController& check, long type, const std::string& text)
    {
        // Every row of the type is scrolled to in turn; with one such row per screen, this puts
        // that row's field into view.
        const auto& cells = check.preparedCells();
        for (size_t row = 0; row < cells.size(); ++row)
            if (cells[row]->type() == type)
                check.tableView()->scrollRectToVisible_animated(
                    check.tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(long(row), 0)), false);
        window->layoutIfNeeded();
        // Tapping the field makes it the editor, and this tap is what ends editing in whichever
        // field was active before. The number check runs at that moment, as
        // LeavingTheAddressFieldDoesNotCheckTheNumberAgain shows.
        auto field = inputCell(check, type)->textField();
        ASSERT_TRUE(Automation::Driver::tap(field));
        runFor(0.3);
        ASSERT_TRUE(field->isEditing());
        // The old text is removed by typing one backspace per byte of the current text; an empty
        // field gets none.
        const size_t length = field->text().value_or(std::string()).size();
        if (length) {
            ASSERT_TRUE(Automation::Driver::type(std::string(length, '\b')));
        }
        // An empty text leaves the field empty and still editing, which tests use to move the
        // focus without typing. The field keeps editing after any retype, so the keyboard stays up
        // until something else ends it.
        if (!text.empty()) {
            ASSERT_TRUE(Automation::Driver::type(text));
        }
        runFor(0.3);
    }

    // The window as a PNG under the build tree, for people to look at.
    void writePicture(const std::string& name) const
    {
        // The layout pass puts the current scroll position and frames into the picture; every
        // picture is filed under "data-check" with the given name.
        window->layoutIfNeeded();
        kvn::test::writeTestPicture("data-check", name, fixtures::snapshot(window));
    }

    // The shared identification's video part: the check screen fills its fields from it, and Start
    // writes the details back into it.
    static std::shared_ptr<KVNVideoIdentification> videoData() { return KVNIdentification::sharedIdentification()->videoIdentification(); }

    std::unique_ptr<KvnTestBundle> bundle;
    std::shared_ptr<KavoniSettings> settings;
    std::shared_ptr<KavoniController> controller;
    std::shared_ptr<UIViewController> host;
    std::shared_ptr<UIWindow> window;
    // A fresh receiver per test, so its count starts at zero.
    std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
};

} // namespace

// Three configurations with their expected row order and whether the sim turns the number check
// on. Each case opens a new screen, checks it, ticks and unticks, then cancels and dismisses, so
// the next case starts from a host with nothing presented.
TEST_F(DataCheckTest, RowsFollowTheServiceConfiguration)
{
    struct Case {
        const char* company;
        std::vector<long> rows;
        bool phoneCheck;
    };
    const Case cases[] = {
        {"vellumbank",
         {KVNCheckCellTypeMobile, KVNCheckCellTypeEmail, KVNCheckCellTypeLicense, KVNCheckCellTypeTerms, KVNCheckCellTypeAgreement},
         true},
        {"vellumbank-nocheck", {KVNCheckCellTypeMobile, KVNCheckCellTypeLicense, KVNCheckCellTypeTerms}, false},
        {"vellumbank-plain", {KVNCheckCellTypeLicense}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.company);
        auto check = openCheckScreen(c.company);
        ASSERT_TRUE(check);
        EXPECT_EQ(rowTypes(*check), c.rows);
        EXPECT_EQ(videoData()->isPhoneNumberCheckEnabled(), c.phoneCheck);
        // No condition row is ticked yet, so the start button must stay disabled even though the
        // number and address rows may already be ticked.
        EXPECT_FALSE(check->identifyButton()->isEnabled()) << "the conditions start unticked";
        // The check screen is the root of the presented navigation stack, so it carries a cancel
        // item of its own.
        ASSERT_TRUE(check->cancelButton()) << "first screen of its stack";
        // Only the first two configurations have a number row; its field shows the session's
        // number and is ticked at once, without any typing.
        if (auto mobile = inputCell(*check, KVNCheckCellTypeMobile)) {
            EXPECT_EQ(mobile->textField()->text(), videoData()->mobile()) << "filled from the session data";
            EXPECT_TRUE(mobile->checkBoxButton()->isSelected());
        }

        tickAllConditions(*check);
        EXPECT_TRUE(check->identifyButton()->isEnabled());
        // Untick the last row again: one open condition is enough to block the start.
        auto last = check->preparedCells().back();
        ASSERT_TRUE(Automation::Driver::tap(last->contentLabel()));
        runFor(0.5);
        EXPECT_FALSE(check->identifyButton()->isEnabled());

        // The cancel and the dismissal clear the presented stack before the loop opens the next
        // company's screen.
        controller->identificationCanceledByUser();
        host->dismissViewControllerAnimated_completion(false, nullptr);
        runFor(1.0);
    }
}

// The cancel item is the system's item, so the word in the bar comes from the preferred language:
// "Cancel" for en and "Abbrechen" for de-DE. The view is found by that word as its accessibility
// label, as a screen reader user would find it.
TEST_F(DataCheckTest, TheCancelItemIsTheSystemsInTheUsersLanguage)
{
    struct Case {
        std::vector<std::string> languages;
        const char* shown;
    };
    const Case cases[] = {
        {{"en"}, "Cancel"},
        {{"de-DE"}, "Abbrechen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Set before the screen is opened, so the bar is built in that language; TearDown restores
        // the default.
        NSLocale::setPreferredLanguages(c.languages);
        auto check = openCheckScreen("vellumbank");
        ASSERT_TRUE(check);
        ASSERT_TRUE(check->cancelButton());
        EXPECT_EQ(check->cancelButton()->systemItem(), UIBarButtonSystemItem::Cancel) << "the system's Cancel, not a titled stand-in";
        EXPECT_EQ(check->cancelButton()->title(), std::nullopt);
        // A person taps the word the bar shows: the screens close.
        auto cancel = Automation::ViewFinder::viewWithAccessibilityLabel(window, c.shown);
        ASSERT_TRUE(cancel);
        ASSERT_TRUE(Automation::Driver::tap(cancel));
        runFor(1.0);
        // The tap has closed everything host presented, not just the check screen.
        EXPECT_FALSE(host->presentedViewController());
    }
}

TEST_F(DataCheckTest, TypedNumberAndAddressDecideTheirTicks)
{
    // A text to type and whether the row's tick must be on once it is typed.
    struct Typed {
        const char* text;
        bool ticked;
    };
    {
        SCOPED_TRACE("number check on");
        auto check = openCheckScreen("vellumbank");
        ASSERT_TRUE(check);
        // With every condition ticked, the start button depends only on the number and address
        // rows, so its state can be checked against the expected tick.
        tickAllConditions(*check);
        auto mobile = inputCell(*check, KVNCheckCellTypeMobile);
        // A national number passes while typing; the field is left with one in E.164 form, which
        // leaving the field keeps as it is.
        const Typed numbers[] = {{"12", false}, {"015112345678", true}, {"   ", false}, {"+4915112345678", true}};
        for (const auto& n : numbers) {
            SCOPED_TRACE(n.text);
            retype(*check, KVNCheckCellTypeMobile, n.text);
            EXPECT_EQ(mobile->checkBoxButton()->isSelected(), n.ticked);
            // The address still holds the session's valid one, so the start button follows the
            // number's tick exactly.
            EXPECT_EQ(check->identifyButton()->isEnabled(), n.ticked);
        }
        auto email = inputCell(*check, KVNCheckCellTypeEmail);
        // A single blank counts as empty, and so does the literal word "null"; only a real address
        // ticks the row.
        const Typed addresses[] = {{" ", false}, {"null", false}, {"max@example.org", true}};
        for (const auto& a : addresses) {
            SCOPED_TRACE(a.text);
            retype(*check, KVNCheckCellTypeEmail, a.text);
            EXPECT_EQ(email->checkBoxButton()->isSelected(), a.ticked);
        }
        // The first screen is closed before the second block opens another one on the same host.
        controller->identificationCanceledByUser();
        host->dismissViewControllerAnimated_completion(false, nullptr);
        runFor(1.0);
    }
    {
        // Without the number check the field must still hold something besides blanks.
        SCOPED_TRACE("number check off");
        // This configuration has a number row but no address row and no number check, so "0151
        // 123" passes although it is too short for the checked case.
        auto check = openCheckScreen("vellumbank-nocheck");
        ASSERT_TRUE(check);
        tickAllConditions(*check);
        auto mobile = inputCell(*check, KVNCheckCellTypeMobile);
        const Typed numbers[] = {{"   ", false}, {"null", false}, {"0151 123", true}};
        for (const auto& n : numbers) {
            SCOPED_TRACE(n.text);
            retype(*check, KVNCheckCellTypeMobile, n.text);
            EXPECT_EQ(mobile->checkBoxButton()->isSelected(), n.ticked);
            EXPECT_EQ(check->identifyButton()->isEnabled(), n.ticked);
        }
    }
}

TEST_F(DataCheckTest, TheDetailsFitTheirFieldsOnTheSmallPhone)
{
    // The 320 by 480 window is the narrowest the tests use, so fitting here is the tight case.
    auto check = openCheckScreen("vellumbank", false, CGSizeMake(320, 480));
    ASSERT_TRUE(check);
    // Both text rows are checked in the same way, each scrolled into view before its frame is
    // read.
    for (long type : {KVNCheckCellTypeMobile, KVNCheckCellTypeEmail}) {
        SCOPED_TRACE(type);
        auto cell = inputCell(*check, type);
        ASSERT_TRUE(cell);
        check->tableView()->scrollRectToVisible_animated(cell->frame(), false);
        window->layoutIfNeeded();
        auto field = std::dynamic_pointer_cast<KVNTextField>(cell->textField());
        ASSERT_TRUE(field);
        const std::string text = field->text().value_or("");
        ASSERT_FALSE(text.empty()) << "the sim's details fill the field";
        // Only the field's current font is given, so the measured width is the text as the field
        // draws it after any shrinking.
        NSDictionary attributes;
        attributes[NSFontAttributeName] = field->font();
        const double width = NSStringDrawing::sizeWithAttributes(text, attributes).width;
        // The half-point margin absorbs rounding in the measurement; the message shows the text
        // and the point size it ended at.
        EXPECT_LE(width, field->textRectForBounds(field->bounds()).size.width + 0.5) << "\"" << text << "\" at " << field->font()->pointSize();
        // The field may shrink its font to fit, but never below its minimumFontSize.
        EXPECT_GE(field->font()->pointSize(), field->minimumFontSize());
        // frameIn converts the field's frame into window coordinates, so this checks that no part
        // of the field is cut off by the screen's edge.
        EXPECT_TRUE(kvn::test::liesInside(kvn::test::frameIn(field, window), window->bounds()));
    }
}

TEST_F(DataCheckTest, StartStoresTheDetailsAndOpensTheVideoScreen)
{
    auto check = openCheckScreen("vellumbank");
    ASSERT_TRUE(check);
    // Initialising and opening has already sent requests, so a count above zero shows the rows
    // came from the sim's answers.
    const auto requestsBefore = sim->requests().size();
    EXPECT_GT(requestsBefore, 0u) << "the rows came from the sim's answers";
    tickAllConditions(*check);
    // The blanks around the address pass the row's rule; Start is what trims them before storing.
    retype(*check, KVNCheckCellTypeEmail, "  max@example.org ");
    // Retyping the number after the address ends the address's editing; the number is already in
    // E.164 form, so no alert comes up.
    retype(*check, KVNCheckCellTypeMobile, "+4915187654321");
    ASSERT_TRUE(check->identifyButton()->isEnabled());

    // The stored values are read right after the tap, before anything else can change them.
    ASSERT_TRUE(tapStart(*check, false));
    EXPECT_EQ(videoData()->mobile(), std::optional<std::string>("+4915187654321"));
    EXPECT_EQ(videoData()->email(), std::optional<std::string>("max@example.org")) << "stored trimmed";
    // A second more lets the video screen's navigation stack be presented from the check screen.
    runFor(1.0);
    auto presented = std::dynamic_pointer_cast<UINavigationController>(check->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<KVNIdentificationViewController>(presented->topViewController()));
}

TEST_F(DataCheckTest, StartWithoutTextRowsClearsTheNumberAndKeepsTheAddress)
{
    // This configuration shows only the License row, so the screen holds no number or address
    // field for Start to read.
    auto check = openCheckScreen("vellumbank-plain");
    ASSERT_TRUE(check);
    // Both details are put on the shared data by hand, since no row would show them.
    videoData()->setMobile("+4915112345678");
    videoData()->setEmail("erika@example.org");
    tickAllConditions(*check);
    ASSERT_TRUE(check->identifyButton()->isEnabled());
    ASSERT_TRUE(tapStart(*check, false));
    EXPECT_EQ(videoData()->mobile(), std::nullopt);
    EXPECT_EQ(videoData()->email(), std::optional<std::string>("erika@example.org"));
    runFor(1.0);
    // Even with no text rows, Start still presents the video screen.
    EXPECT_TRUE(check->presentedViewController());
}

TEST_F(DataCheckTest, ConsentModeReportsAndLeavesTheNumberForTheCodeChannel)
{
    // A new video identification carrying a number replaces the shared one, so the test can read
    // the number off its own object afterwards.
    auto video = std::make_shared<KVNVideoIdentification>();
    video->setMobile("+4915112345678");
    KVNIdentification::sharedIdentification()->setVideoIdentification(video);
    // Mandatory marks are turned on to show that consent mode draws none.
    KavoniAppearance::sharedAppearance()->setMarkMandatoryCells(true);

    // Both phrases have the same text and only the second has a link, so any difference in row
    // height comes from the link alone.
    KVNCheckCellContent plain;
    plain.setText("I have read the loan contract.");
    KVNCheckCellContent linked;
    linked.setText("I have read the loan contract.");
    linked.setLinkLabel("Open the contract");
    linked.setLink("https://example.org/contract.pdf");
    auto check = openConsentScreen(std::vector<KVNCheckCellContent>{plain, linked});
    EXPECT_TRUE(check->prefersStatusBarHidden());
    // Each phrase becomes an Agreement row in the order given.
    EXPECT_EQ(rowTypes(*check), (std::vector<long>{KVNCheckCellTypeAgreement, KVNCheckCellTypeAgreement}));
    for (const auto& cell : check->preparedCells())
        EXPECT_EQ(cell->titleLabel()->text().value_or(""), "") << "no mandatory marks in consent mode";
    // In consent mode the button reads "Continue" instead of offering a video start.
    EXPECT_EQ(check->identifyButton()->titleForState(UIControlStateNormal), std::optional<std::string>("Continue"));
    // The link must get room of its own, or it is drawn over the next row.
    const auto table = check->tableView();
    EXPECT_GT(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(1, 0)).size.height,
              table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0)).size.height);

    // Both rows are condition rows, so tickAllConditions taps each one's label.
    tickAllConditions(*check);
    ASSERT_TRUE(check->identifyButton()->isEnabled());
    // tapStart settles here, giving the report to the receiver time to arrive.
    ASSERT_TRUE(tapStart(*check));
    EXPECT_EQ(receiver->done, 1);
    // The number stays as it was, unlike the video start without a number row, which clears it.
    EXPECT_EQ(video->mobile(), std::optional<std::string>("+4915112345678"));
    EXPECT_FALSE(check->presentedViewController()) << "no video screen in consent mode";
}

TEST_F(DataCheckTest, ConsentModeWithoutPhrasesMayContinueAtOnce)
{
    // An empty list gives a screen with no rows and so no open condition; the button is enabled
    // without any tap.
    auto check = openConsentScreen(std::vector<KVNCheckCellContent>{});
    EXPECT_TRUE(check->preparedCells().empty());
    EXPECT_TRUE(check->identifyButton()->isEnabled());
}

TEST_F(DataCheckTest, ServiceTextsReplaceTheTermsRowAndItsHeight)
{
    // This configuration's rows are Mobile, License and Terms, so row 2 is the Terms row.
    auto check = openCheckScreen("vellumbank-nocheck");
    ASSERT_TRUE(check);
    const auto table = check->tableView();
    const auto termsRow = NSIndexPath::indexPathForRow_inSection(2, 0);
    const CGFloat before = table->rectForRowAtIndexPath(termsRow).size.height;
    // The JSON is split over two raw literals that the compiler joins; a parse failure gives an
    // empty result, which the ASSERT catches before it is used.
    auto answer = JSONFromText<JSONValue>(
        R"({"js.mobile.checkscreen.termsText": "I accept the terms of use, the privacy policy, the conditions of the account and )"
        R"(the rules of the video identification, and I confirm that I read every one of them carefully before I started."})");
    ASSERT_TRUE(answer);
    // The message update goes to the shared identification, and half a second later the open
    // screen shows the new text.
    KVNIdentification::sharedIdentification()->updateMessages(*answer);
    runFor(0.5);
    auto terms = check->preparedCells()[2];
    EXPECT_NE(terms->contentLabel()->text().value_or("").find("carefully before I started."), std::string::npos);
    // The row is measured again for the longer text, so its height grows instead of clipping it.
    EXPECT_GT(table->rectForRowAtIndexPath(termsRow).size.height, before) << "measured again for the longer text";
}

TEST_F(DataCheckTest, InactiveAppHidesTheNumberOnly)
{
    // The number and address fields of this configuration both start filled from the session.
    auto check = openCheckScreen("vellumbank");
    ASSERT_TRUE(check);
    auto mobile = inputCell(*check, KVNCheckCellTypeMobile);
    auto email = inputCell(*check, KVNCheckCellTypeEmail);
    const auto number = mobile->textField()->text();
    ASSERT_TRUE(number && !number->empty());
    auto center = NSNotificationCenter::defaultCenter();
    // Posted on the default center as the app would post it on leaving the foreground; the screen
    // reacts within the short run that follows.
    center->postNotificationName_object_userInfo(UIApplicationWillResignActiveNotification);
    runFor(0.2);
    // Only the number's field is emptied; the address still shows the session's address.
    EXPECT_EQ(mobile->textField()->text().value_or(""), "");
    EXPECT_EQ(email->textField()->text(), videoData()->email());
    center->postNotificationName_object_userInfo(UIApplicationDidBecomeActiveNotification);
    runFor(0.2);
    // Becoming active again brings back the same number, its tick, and no tempText left behind.
    EXPECT_EQ(mobile->textField()->text(), number);
    EXPECT_TRUE(mobile->checkBoxButton()->isSelected());
    EXPECT_FALSE(check->tempText());
}

TEST_F(DataCheckTest, DraggingTheListPutsTheKeyboardAway)
{
    auto check = openCheckScreen("vellumbank");
    ASSERT_TRUE(check);
    // Tapping the number field makes it the editor and brings up the keyboard, both checked before
    // the drag.
    auto field = inputCell(*check, KVNCheckCellTypeMobile)->textField();
    ASSERT_TRUE(Automation::Driver::tap(field));
    runFor(0.3);
    ASSERT_TRUE(field->isEditing());
    ASSERT_TRUE(kvn::SoftwareKeyboard::shared().isVisible());
    // Upwards from below the rows, as a thumb reaching for the button does.
    ASSERT_TRUE(Automation::Driver::swipe(window, CGPointMake(187, 420), CGPointMake(187, 250), 12));
    runFor(1.0);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(kvn::SoftwareKeyboard::shared().isVisible());
}

// On a wide screen the rows keep their own margins instead of closing in on the readable
// column, so their texts line up with the header's and the separators.
TEST_F(DataCheckTest, RowsOnAWideScreenKeepTheirOwnMargins)
{
    auto check = openCheckScreen("vellumbank");
    ASSERT_TRUE(check);
    auto table = check->tableView();
    // Only the table is widened to 1024 points; the window stays phone-sized.
    table->setFrame(CGRectMake(0, 0, 1024, 667));
    window->layoutIfNeeded();
    ASSERT_FALSE(table->visibleCells().empty());
    // Every visible row's content view keeps the fixed side margin at any table width.
    for (const auto& cell : table->visibleCells())
        EXPECT_EQ(cell->contentView()->layoutMargins().left, UITableViewCell::kCellSideMargin);
}

TEST_F(DataCheckTest, TheHeaderHoldsTheTokenLineAndItsText)
{
    // The same configuration is opened once without the token line and once with it, closing each
    // before the next.
    for (const bool showToken : {false, true}) {
        SCOPED_TRACE(showToken ? "with the token line" : "without the token line");
        auto check = openCheckScreen("vellumbank", showToken);
        ASSERT_TRUE(check);
        // The token label exists only when the settings ask for it.
        EXPECT_EQ(check->identTokenLabel() != nullptr, showToken);
        const CGRect label = check->headerLabel()->frame();
        if (showToken) {
            EXPECT_GE(CGRectGetMinY(label), CGRectGetMaxY(check->identTokenLabel()->frame())) << "the text sits under the token line";
        }
        const CGFloat headerHeight = check->headerView()->frame().size.height;
        // The header's height follows its text: with the text ending at 120 points the header is
        // 127 high.
        EXPECT_DOUBLE_EQ(headerHeight, CGRectGetMaxY(label) + 7) << "the header ends a little below its text";
        const CGRect firstRow = check->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
        EXPECT_GE(CGRectGetMinY(firstRow), CGRectGetMaxY(label)) << "the first row starts below the header's text";
        // Only the token-line layout is drawn, since it is the one with the extra label.
        if (showToken)
            writePicture("check-token-line");
        controller->identificationCanceledByUser();
        host->dismissViewControllerAnimated_completion(false, nullptr);
        runFor(1.0);
    }
}

TEST_F(DataCheckTest, LeavingTheAddressFieldDoesNotCheckTheNumberAgain)
{
    auto check = openCheckScreen("vellumbank");
    ASSERT_TRUE(check);
    auto mobile = inputCell(*check, KVNCheckCellTypeMobile);
    auto email = inputCell(*check, KVNCheckCellTypeEmail);
    // Whatever the navigation controller presents, cast to an alert; null when nothing or
    // something else is shown.
    auto alert = [&] { return std::dynamic_pointer_cast<UIAlertController>(check->navigationController()->presentedViewController()); };

    // Typing "12" gives no alert while the number field is still being edited.
    retype(*check, KVNCheckCellTypeMobile, "12");
    ASSERT_FALSE(alert()) << "no check while the number is typed";
    // Leaving the number for the address checks the number: it is invalid, and the user is told.
    retype(*check, KVNCheckCellTypeEmail, "");
    ASSERT_TRUE(alert()) << "the number's own end of editing checks it";
    // The alert's button is found by the localised "OK" text and tapped to close it.
    ASSERT_TRUE(Automation::Driver::tap(Automation::ViewFinder::viewWithText(window, KVNLocalizer::localizedStringForKey("OK"))));
    runFor(1.0);
    ASSERT_FALSE(alert());

    // The address field is edited again with blanks around the address, while the invalid "12"
    // stays in the number field.
    retype(*check, KVNCheckCellTypeEmail, " max@example.org ");
    ASSERT_TRUE(email->textField()->isEditing());
    // The address field's editing is ended directly, not by tapping another field, so only the
    // address's own end of editing runs.
    email->textField()->resignFirstResponder();
    runFor(1.0);
    EXPECT_FALSE(alert()) << "ending the address says nothing about the number";
    EXPECT_EQ(mobile->textField()->text(), std::optional<std::string>("12")) << "and leaves it as typed";
    EXPECT_EQ(email->textField()->text(), std::optional<std::string>("max@example.org")) << "the address that ended is trimmed";
}

TEST_F(DataCheckTest, ScreensAsDrawn)
{
    // Mandatory marks are turned on, so every row's title must carry an asterisk.
    KavoniAppearance::sharedAppearance()->setMarkMandatoryCells(true);
    auto check = openCheckScreen("vellumbank");
    ASSERT_TRUE(check);
    writePicture("check-all-rows");
    for (const auto& cell : check->preparedCells())
        EXPECT_NE(cell->titleLabel()->text().value_or("").find('*'), std::string::npos) << "row " << cell->type();
    tickAllConditions(*check);
    // Scrolling to a 1 by 1 rect at the origin brings the list back to its top for the picture.
    check->tableView()->scrollRectToVisible_animated(CGRectMake(0, 0, 1, 1), false);
    writePicture("check-all-ticked");
    // The footer is scrolled into view for the picture of the list's end with the start button.
    check->tableView()->scrollRectToVisible_animated(check->tableView()->tableFooterView()->frame(), false);
    writePicture("check-all-ticked-bottom");

    // The help action pushes the documents info screen onto the check screen's navigation stack,
    // whose English title is then checked.
    check->helpButtonPressed();
    runFor(1.0);
    auto info = std::dynamic_pointer_cast<KVNDocumentsInfoViewController>(check->navigationController()->topViewController());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->titleLabel()->text(), std::optional<std::string>("Which documents can I use?"));
    writePicture("documents-info");
}

// The user taps Start while still typing: the keyboard must not stay over the call, nor the
// data check's field keep taking what is typed there.
TEST_F(DataCheckTest, StartWhileTypingPutsTheKeyboardAway)
{
    // Each row is tried on a screen of its own, opened fresh in each pass.
    for (long type : {KVNCheckCellTypeEmail, KVNCheckCellTypeMobile}) {
        SCOPED_TRACE(type == KVNCheckCellTypeEmail ? "typing the address" : "typing the number");
        auto check = openCheckScreen("vellumbank");
        ASSERT_TRUE(check);
        tickAllConditions(*check);
        // retype leaves the field editing, so the keyboard is up when Start is tapped.
        retype(*check, type, type == KVNCheckCellTypeEmail ? " max@example.org" : "+4915187654321");
        ASSERT_TRUE(kvn::SoftwareKeyboard::shared().isVisible());
        ASSERT_TRUE(tapStart(*check, false));
        // When the address was typed it is stored trimmed; when the number was typed, the address
        // stays the one the sim filled in.
        EXPECT_EQ(videoData()->email(), std::optional<std::string>(type == KVNCheckCellTypeEmail ? "max@example.org" : "erika.mustermann@example.org"));
        runFor(1.0);
        ASSERT_TRUE(check->presentedViewController()) << "the call is up";
        EXPECT_FALSE(kvn::SoftwareKeyboard::shared().isVisible());
        // Nothing in the window may hold the keyboard focus; describe names the view that does
        // when this fails.
        EXPECT_FALSE(window->firstResponder()) << Automation::Driver::describe(window->firstResponder());
        EXPECT_EQ(inputCell(*check, type)->textField()->text(), type == KVNCheckCellTypeEmail ? "max@example.org" : "+4915187654321")
            << "what was typed stays, trimmed as leaving the field trims it";
        // Cancelling and releasing the window clears the screen before the next row's pass opens a
        // new one.
        controller->identificationCanceledByUser();
        runFor(1.0);
        window.reset();
        runFor(1.0);
    }
}

// What a careless user types or pastes into the data check's fields: no crash, the tick follows
// the field's rule, and what was typed is kept (the number corrected to E.164 with an alert
// when it is one) and stored trimmed by Start.
TEST_F(DataCheckTest, GarbageInTheDetailsIsKeptAndJudgedByTheRowsRules)
{
    // The raw UTF-8 bytes are split over two adjacent literals that the compiler joins into one
    // string.
    const std::string arabicIndic = "\xE2\x80\x8F+\xD9\xA4\xD9\xA9 \xD9\xA1\xD9\xA5\xD9\xA1 "
                                    "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7\xD9\xA8";
    // why names the case in the trace, row is the field under test, paste puts the whole text in
    // with one insertText instead of typing it, ticked is the expected tick, and corrected is the
    // expected end text after the alert, if any.
    struct Case {
        const char* why;
        long row;
        std::string text;
        bool paste;
        bool ticked;
        std::optional<std::string> corrected; // the number's E.164 form, written with an alert
    };
    const Case cases[] = {
        {"emoji as the address", KVNCheckCellTypeEmail, "\xF0\x9F\x98\x80@\xF0\x9F\x93\xB1.de", false, true, std::nullopt},
        {"500 characters pasted as the address", KVNCheckCellTypeEmail, std::string(490, 'a') + "@example.org", true, true, std::nullopt},
        {"Hebrew as the address", KVNCheckCellTypeEmail, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D@example.org", false, true, std::nullopt},
        {"an address pasted with line breaks", KVNCheckCellTypeEmail, "\nmax@example.org\n", true, true, std::nullopt},
        {"only blanks as the address", KVNCheckCellTypeEmail, "      ", false, false, std::nullopt},
        {"emoji as the number", KVNCheckCellTypeMobile, "\xF0\x9F\x93\xB1", false, false, std::nullopt},
        {"500 digits pasted as the number", KVNCheckCellTypeMobile, std::string(500, '1'), true, false, std::nullopt},
        {"a right-to-left mark and Arabic-Indic digits", KVNCheckCellTypeMobile, arabicIndic, false, true, "+4915112345678"},
        {"a number pasted with a line break", KVNCheckCellTypeMobile, "+49151\n12345678", true, true, "+4915112345678"},
        {"letters in the number", KVNCheckCellTypeMobile, "+49 151 CALLME1", false, false, std::nullopt},
    };
    // Each case gets a new screen with every condition ticked and the row's field emptied, so only
    // the new text decides the tick and the start button.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto check = openCheckScreen("vellumbank");
        ASSERT_TRUE(check);
        tickAllConditions(*check);
        retype(*check, c.row, "");
        auto cell = inputCell(*check, c.row);
        auto field = cell->textField();
        // A paste arrives in one insertText call, while the driver types the text one character at
        // a time.
        if (c.paste)
            field->insertText(c.text);
        else
            ASSERT_TRUE(Automation::Driver::type(c.text));
        runFor(0.3);
        // The text is read before the field is left, so the expectations below can compare the
        // result with what the field held.
        const auto typed = field->text();
        EXPECT_EQ(cell->checkBoxButton()->isSelected(), c.ticked);
        EXPECT_EQ(check->identifyButton()->isEnabled(), c.ticked);

        // Leaving the field by its return key: the address is trimmed, the number checked.
        ASSERT_TRUE(Automation::Driver::type("\n"));
        runFor(1.0);
        auto alert = std::dynamic_pointer_cast<UIAlertController>(check->presentedViewController());
        // An address ends as wellFilledString makes it, or empty when that gives nothing, and
        // never brings up an alert.
        if (c.row == KVNCheckCellTypeEmail) {
            EXPECT_EQ(field->text(), KVNExtensions::wellFilledString(typed).value_or(""));
            EXPECT_FALSE(alert);
        } else {
            // A number ends in its corrected form when the case has one, otherwise as typed;
            // either way an alert appears, and its OK button is tapped.
            EXPECT_EQ(field->text(), c.corrected.value_or(typed.value_or("")));
            EXPECT_TRUE(alert) << "the number's alert: corrected or invalid";
            if (alert) {
                ASSERT_TRUE(Automation::Driver::tap(Automation::ViewFinder::viewWithText(window, KVNLocalizer::localizedStringForKey("OK"))));
            }
            runFor(1.0);
        }
        // Only cases whose row is ticked start. Start stores the field's final text through the
        // same wellFilledString rule, and the video screen must come up.
        if (c.ticked) {
            ASSERT_TRUE(tapStart(*check, false));
            const auto stored = c.row == KVNCheckCellTypeEmail ? videoData()->email() : videoData()->mobile();
            EXPECT_EQ(stored, KVNExtensions::wellFilledString(field->text()));
            runFor(1.0);
            EXPECT_TRUE(check->presentedViewController());
        }
        // Cancelling and dropping the window clears this case before the next one opens its
        // screen.
        controller->identificationCanceledByUser();
        runFor(1.0);
        window.reset();
        runFor(1.0);
    }
}
