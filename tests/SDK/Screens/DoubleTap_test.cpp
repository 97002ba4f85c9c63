// An impatient person's double tap on every button that pushes a screen, presents one or sends
// something: two taps on the same place with no time between them push, present or send once.
// The second tap lands on whatever the first left there (the same button, a disabled one, or
// the screen that came up), as it would on a phone.
#include <gtest/gtest.h>

#include "../Private/Tasks/VideoScreens/VideoScreenTest.h"
#include "AVFoundation/AVCaptureDevice.h"
#include "Foundation/JSONValue.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNMessageProvider.h"
#include "Private/Tasks/VideoIdent/Identification/KVNChatViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeViewControllerDelegate.h"
#include "Private/UIElements/KVNIdentCodeView.h"
#include "Private/UIElements/KVNChatInputView.h"
#include "Private/UIElements/KVNChatTextField.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/Automation/ViewTreeDump.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITextField.h"
#include "models/KVNCountry.h"
#include "models/KVNDocument.h"
#include "models/KVNPhoto.h"
#include "models/KVNPhotoIdentification.h"
#include "models/KVNVideoIdentification.h"
#include "photo-ident/KVNCountrySelectionViewController.h"
#include "photo-ident/KVNDocumentSelectionViewController.h"
#include "photo-ident/KVNPhotoViewController.h"
#include "photo-ident/KVNPhotoViewControllerDelegate.h"
#include "photo-ident/KVNTodoViewController.h"
#include "photo-ident/KVNUploadProgressViewController.h"

using Automation::Driver;

namespace {

// Looks up the current localized text for a key, so tests find buttons by what they show.
std::string L(const char* key) { return KVNLocalizer::localizedStringForKey(key); }

// Draws an opaque image at scale 1, so its pixel size equals the given point size; begin, get and
// end must run in this order to leave no image context open.
std::shared_ptr<UIImage> blankImage(CGSize size)
{
    UIGraphicsBeginImageContextWithOptions(size, true, 1.0);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// Counts what the screens ask of their owners.
class Owner : public KVNPhotoViewControllerDelegate, public KVNIdentCodeViewControllerDelegate {
public:
    // Each override only counts how often it is called, so a row can tell one effect from two.
    void photoViewController_didCreateImageForPhoto(const std::shared_ptr<KVNPhotoViewController>&, const std::shared_ptr<KVNPhoto>&) override
    {
        ++saved;
    }
    void photoViewController_didDeleteImageForPhoto(const std::shared_ptr<KVNPhotoViewController>&, const std::shared_ptr<KVNPhoto>&) override
    {
        ++deleted;
    }
    void identCodeViewController_wantsToRequestCodeViaEmail(const std::shared_ptr<KVNIdentCodeViewController>&, bool) override
    {
        ++codeRequests;
    }
    void identCodeViewController_wantsToSendCode(const std::shared_ptr<KVNIdentCodeViewController>&, const std::string&) override
    {
        ++codesSent;
    }
    // Both buttons are made once when Owner is built, so repeated calls return the same two
    // buttons.
    std::shared_ptr<UIButton> cancelButton() override { return cancel; }
    std::shared_ptr<UIButton> chatButton() override { return chat; }

    int saved = 0;
    int deleted = 0;
    int codeRequests = 0;
    int codesSent = 0;
    std::shared_ptr<UIButton> cancel = UIButton::buttonWithType(UIButtonTypeSystem);
    std::shared_ptr<UIButton> chat = UIButton::buttonWithType(UIButtonTypeSystem);
};

} // namespace

// Each public row method sets up one screen and returns a Target; the single test calls them in
// turn through member pointers and resets the shared fields between them.
class DoubleTapTest : public VideoScreenTest {
protected:
    // What a row taps, and how many of its effects there were so far.
    struct Target {
        // The view is looked up when called, after layout, rather than when the row is built;
        // count returns the effects so far, and some rows return −1 when the state does not match.
        std::function<std::shared_ptr<UIView>()> view;
        std::function<int()> count;
    };
    using Open = Target (DoubleTapTest::*)();

    void SetUp() override
    {
        VideoScreenTest::SetUp();
        owner = std::make_shared<Owner>();
        photos = std::make_shared<KVNPhotoIdentification>();
        // The process steps allow one country, DE, with an IDCARD that needs two photo slots, so
        // each document has a front and a back slot.
        photos->updateWithProcessStepsResponse(*JSONFromText<JSONValue>(R"({
            "identitydocument": {"alloweddocuments": [{"country": "DE", "documents": ["IDCARD"]}],
                                 "images": ["IDFRONTSIDE", "IDBACKSIDE"]}
        })"));
        ident->setPhotoIdentification(photos);
    }

    void TearDown() override
    {
        // The provider is invalidated before the base teardown, and the camera and locale
        // overrides are cleared so the next test starts without them.
        if (provider)
            provider->invalidate();
        AVCaptureDevice::setDevicesForTesting(std::nullopt);
        AVCaptureDevice::resetAuthorizationForTesting();
        navigation.reset();
        NSLocale::resetOverrides();
        VideoScreenTest::TearDown();
        provider.reset();
    }

    // `screens` in a navigation stack, shown; the stack's depth from then on.
    void showStack(const std::vector<std::shared_ptr<UIViewController>>& screens)
    {
        // A new navigation stack is built each time; the first screen is its root and the rest are
        // pushed without animation.
        navigation = std::make_shared<UINavigationController>();
        navigation->initWithRootViewController(screens.front());
        for (size_t i = 1; i < screens.size(); ++i)
            navigation->pushViewController_animated(screens[i], false);
        show(navigation);
    }
    int depth() const { return static_cast<int>(navigation->viewControllers().size()); }

    static std::shared_ptr<UIViewController> plainScreen()
    {
        auto screen = std::make_shared<UIViewController>();
        screen->init();
        return screen;
    }

    // The chosen document with every slot photographed (or none).
    std::vector<std::shared_ptr<KVNPhoto>> chooseDocument(bool photographed)
    {
        // Picks the first country and document; each slot gets a 40×30 image and a 7×7 thumbnail,
        // or both set to null.
        auto country = photos->availableCountries().front();
        photos->setSelectedCountry(country);
        photos->setSelectedDocument(country->documents().front());
        auto slots = country->documents().front()->photos();
        for (const auto& slot : slots) {
            slot->setImage(photographed ? blankImage(CGSizeMake(40, 30)) : nullptr);
            slot->setThumbnail(photographed ? blankImage(CGSizeMake(7, 7)) : nullptr);
        }
        return slots;
    }

    // The camera screen reopened on a saved photo, in review, above two screens; Save pops it.
    std::shared_ptr<KVNPhotoViewController> reviewSavedPhoto()
    {
        // The stack holds two plain screens and the camera, so depth is 3 before Save and 2 after
        // one pop.
        auto slot = chooseDocument(true).front();
        auto camera = std::make_shared<KVNPhotoViewController>();
        camera->init();
        camera->setPhoto(slot);
        camera->setDelegate(owner);
        showStack({plainScreen(), plainScreen(), camera});
        return camera;
    }

    std::shared_ptr<UIView> withText(const std::string& text)
    {
        window->layoutIfNeeded();
        return Automation::ViewFinder::viewWithText(window, text);
    }

public:
    // The rows: each sets its screen up and says what to tap and what to count.
    Target photoSave()
    {
        reviewSavedPhoto();
        // Each save pops one screen and reports the photo once: a mismatch counts as a fault too.
        return {[this] { return withText(L("SAVE")); }, [this] { return owner->saved == 3 - depth() ? owner->saved : -1; }};
    }

    Target photoTakeAgain()
    {
        reviewSavedPhoto();
        return {[this] { return withText(L("PHOTO_CHECK_RETRY_BUTTON_TITLE")); }, [this] { return owner->deleted; }};
    }

    Target photoListTransfer()
    {
        chooseDocument(true);
        auto list = std::make_shared<KVNTodoViewController>();
        list->init();
        showStack({plainScreen(), list});
        // The list sits at depth 2, so one pushed upload screen makes the count 1.
        return {[this] { return withText(L("PHOTO_TODO_TRANSFER_BUTTON_TITLE")); }, [this] { return depth() - 2; }};
    }

    Target photoListStartOver()
    {
        chooseDocument(true);
        auto list = std::make_shared<KVNTodoViewController>();
        list->init();
        showStack({plainScreen(), list});
        // The start-over control is found by its accessibility label, not by visible text.
        return {[this] {
                    window->layoutIfNeeded();
                    return Automation::ViewFinder::viewWithAccessibilityLabel(window, L("START_OVER"));
                },
                [list] {
                    int alerts = 0;
                    for (auto shown = list->presentedViewController(); shown; shown = shown->presentedViewController())
                        alerts += std::dynamic_pointer_cast<UIAlertController>(shown) != nullptr;
                    return alerts;
                }};
    }

    Target photoListStartOverConfirmed()
    {
        chooseDocument(true);
        auto list = std::make_shared<KVNTodoViewController>();
        list->init();
        showStack({plainScreen(), plainScreen(), list});
        window->layoutIfNeeded();
        // The first tap opens the confirmation alert outside the counted taps, and the wait lets
        // it appear.
        EXPECT_TRUE(Driver::tap(Automation::ViewFinder::viewWithAccessibilityLabel(window, L("START_OVER"))).ok());
        runFor(1.0);
        // The alert's button, the front-most view with that title.
        return {[this] { return withText(L("START_OVER")); }, [this] { return 3 - depth(); }};
    }

    Target countryNext()
    {
        NSLocale::setCurrentLocaleIdentifier("de_DE"); // the offered country is chosen
        auto country = std::make_shared<KVNCountrySelectionViewController>();
        country->init();
        showStack({country});
        return {[this] { return withText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE")); }, [this] { return depth() - 1; }};
    }

    Target documentStart()
    {
        auto country = photos->availableCountries().front();
        photos->setSelectedCountry(country);
        auto documents = std::make_shared<KVNDocumentSelectionViewController>();
        documents->init();
        showStack({plainScreen(), documents});
        // The view to tap is the row titled with the first document's name; the count is how many
        // requests listed by sim have a path ending in "/start".
        return {[this, country] { return withText(country->documents().front()->localizedTitle()); }, [] {
                    int starts = 0;
                    for (const auto& request : sim->requests())
                        starts += request["path"].get<std::string>().ends_with("/start");
                    return starts;
                }};
    }

    Target photoListRow()
    {
        auto slots = chooseDocument(false);
        // Two fake cameras are installed and authorization is reset, so opening the camera asks
        // for permission again.
        AVCaptureDevice::setDevicesForTesting(
            std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::backCamera(), AVCaptureDevice::Description::frontCamera()});
        AVCaptureDevice::resetAuthorizationForTesting();
        auto list = std::make_shared<KVNTodoViewController>();
        list->init();
        showStack({plainScreen(), list});
        return {[this, slots] { return withText(slots.front()->localizedTitle()); }, [this] { return depth() - 2; }};
    }

    Target photoListRowDenied()
    {
        auto target = photoListRow();
        // The simulated user refuses camera access; alerts count only while depth stays 2, and a
        // pushed camera screen turns the result into −1.
        AVCaptureDevice::setUserAnswerForTesting(AVMediaTypeVideo, false);
        return {target.view, [this] {
                    int alerts = 0;
                    for (auto shown = navigation->presentedViewController(); shown; shown = shown->presentedViewController())
                        alerts += std::dynamic_pointer_cast<UIAlertController>(shown) != nullptr;
                    return depth() == 2 ? alerts : -1;
                }};
    }

    Target identCodeRequest()
    {
        auto video = std::make_shared<KVNVideoIdentification>();
        video->setMobile("+4915112345678");
        ident->setVideoIdentification(video);
        auto screen = std::make_shared<KVNIdentCodeViewController>();
        screen->init();
        screen->setDelegate(owner);
        show(screen);
        // keep holds the screen so identCodeConfirm can reach it after calling this row.
        keep = screen;
        return {[screen] { return std::static_pointer_cast<UIView>(screen->button()); }, [this] { return owner->codeRequests; }};
    }

    Target identCodeConfirm()
    {
        auto target = identCodeRequest();
        auto screen = std::static_pointer_cast<KVNIdentCodeViewController>(keep);
        // The screen is told the code request succeeded, which lets the field take a code; six
        // digits are then typed into it.
        screen->requestingCodeWasSuccessfull();
        runFor(0.5);
        window->layoutIfNeeded();
        EXPECT_TRUE(Driver::tap(screen->identCodeTextField()).ok());
        runFor(0.5);
        EXPECT_TRUE(Driver::type("123456").ok());
        // The keyboard is put away first, as the button sits under it on a small phone.
        EXPECT_TRUE(Driver::tap(screen->identCodeView()).ok());
        // The same button as the request row is tapped, but this time codesSent is counted.
        return {target.view, [this] { return owner->codesSent; }};
    }

    Target chatSend()
    {
        // The provider is stored on the fixture so TearDown can invalidate it.
        provider = std::make_shared<KVNMessageProvider>();
        provider->init();
        auto chat = std::make_shared<KVNChatViewController>();
        chat->initWithMessageProvider(provider);
        show(chat);
        keep = chat;
        EXPECT_TRUE(Driver::tap(chat->inputView()->textField()).ok());
        runFor(0.5);
        EXPECT_TRUE(Driver::type("Guten Tag").ok());
        return {[chat] { return std::static_pointer_cast<UIView>(chat->inputView()->sendButton()); }, [this] { return static_cast<int>(provider->messages().size()); }};
    }

protected:
    std::shared_ptr<Owner> owner;
    std::shared_ptr<KVNPhotoIdentification> photos;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<KVNMessageProvider> provider;
    std::shared_ptr<UIViewController> keep;
};

TEST_F(DoubleTapTest, EachActionHappensOnce)
{
    struct Row {
        const char* screen;
        Open open;
    };
    const Row rows[] = {
        {"photo review: Save pops the camera and reports the photo once", &DoubleTapTest::photoSave},
        {"photo review: Take again discards once", &DoubleTapTest::photoTakeAgain},
        {"photo list: the transfer opens one upload", &DoubleTapTest::photoListTransfer},
        {"photo list: start over asks once", &DoubleTapTest::photoListStartOver},
        {"photo list: confirming the start over goes back one screen", &DoubleTapTest::photoListStartOverConfirmed},
        {"country: Next opens one document screen", &DoubleTapTest::countryNext},
        {"documents: the identification is started once", &DoubleTapTest::documentStart},
        {"photo list: a slot opens one camera, whatever the permission's answers", &DoubleTapTest::photoListRow},
        {"photo list: a denied camera is explained once, and opens nothing", &DoubleTapTest::photoListRowDenied},
        {"ident code: the code is requested once", &DoubleTapTest::identCodeRequest},
        {"ident code: the typed code is sent once", &DoubleTapTest::identCodeConfirm},
        {"chat: the message is sent once", &DoubleTapTest::chatSend},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screen);
        // Calls the row's member function on this fixture to set up its screen.
        auto target = (this->*row.open)();
        runFor(0.5);
        window->layoutIfNeeded();
        auto view = target.view();
        // On failure, the window's text is printed to show what was on screen instead.
        ASSERT_TRUE(view) << Automation::ViewTreeDump::textOf(window);
        ASSERT_EQ(target.count(), 0) << "nothing before the taps";
        // Only the first tap must succeed; the later taps may land on a disabled button or on the
        // screen that came up, so their results are ignored.
        const auto first = Driver::tap(view);
        ASSERT_TRUE(first.ok()) << first.message();
        // A double tap, and the third tap of a triple one.
        (void)Driver::tap(view);
        (void)Driver::tap(view);
        // Some effects wait for an answer (the service's, the camera permission's) on another queue.
        loop->spin_until(
            [&] {
                // The loop waits until at least one effect appears or kWait runs out, and the
                // extra second afterwards gives any duplicate effect time to show up.
                runFor(0.05);
                return target.count() >= 1;
            },
            kWait);
        runFor(1.0);
        EXPECT_EQ(target.count(), 1);
        // The next row starts afresh.
        KVNRequestManager::sharedManager()->cancelTasks();
        window.reset();
        navigation.reset();
        keep.reset();
        runFor(0.5);
    }
}
