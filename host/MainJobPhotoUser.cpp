/*
 * Drives the library's photo identification screens one move at a time. look() skips acting while
 * a settle countdown runs; moved() restarts that countdown after each move that was made. act()
 * then picks one move: first an alert at the top of the chain, then the closed-result check, then
 * one branch per screen class seen through shownScreen. The shared state is m_settle (the
 * countdown), m_slot (numbers the slot pictures), m_uploadFailures (retries used) and
 * m_closedResult (set once the result screen was closed). An Outcome is returned only when the
 * road ends; nullopt means look again.
 */
#include "MainJobPhotoUser.h"

#include "Foundation/NSLog.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Tasks/VideoIdent/Identification/KVNResultViewController.h"
#include "Private/UIElements/KVNBlurredView.h"
#include "Private/UIElements/KVNDocumentSelectionCell.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPickerView.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"
#include "models/KVNCountry.h"
#include "models/KVNPhoto.h"
#include "photo-ident/KVNCountrySelectionViewController.h"
#include "photo-ident/KVNDocumentSelectionViewController.h"
#include "photo-ident/KVNPhotoCheckViewController.h"
#include "photo-ident/KVNPhotoViewController.h"
#include "photo-ident/KVNTodoTableViewController.h"
#include "photo-ident/KVNTodoViewController.h"

namespace kvn {

namespace {

// The screen a person sees: a navigation controller's top screen, else the controller itself.
std::shared_ptr<UIViewController> shownScreen(const std::shared_ptr<UIViewController>& top)
{
    // A navigation controller with no top screen falls back to itself.
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(top); navigation && navigation->topViewController())
        return navigation->topViewController();
    return top;
}

// A null view counts as hidden, and so does a view whose on-screen rectangle is empty.
bool isVisible(const std::shared_ptr<UIView>& view) { return view && !CGRectIsEmpty(Automation::ViewFinder::visibleRect(view)); }

std::string text(const char* key) { return KVNLocalizer::localizedStringForKey(key); }

} // namespace

MainJobPhotoUser::MainJobPhotoUser(PictureWriter writePicture) : m_writePicture(std::move(writePicture)) {}

bool MainJobPhotoUser::isPhotoRoad(const std::shared_ptr<UIViewController>& top)
{
    // A null top never counts as the photo road.
    return top && std::dynamic_pointer_cast<KVNCountrySelectionViewController>(shownScreen(top)) != nullptr;
}

std::optional<MainJobPhotoUser::Outcome> MainJobPhotoUser::look(const std::shared_ptr<UIWindow>& window,
                                                                const std::shared_ptr<UIViewController>& top)
{
    // After a move, the next kSettleTicks (6) looks return nullopt without acting. For example, a
    // tap at tick 10 makes ticks 11 to 16 skip, and act runs again at tick 17.
    if (m_settle > 0) {
        --m_settle;
        return std::nullopt;
    }
    return act(window, top);
}

void MainJobPhotoUser::moved(const std::string& what)
{
    NSLog("main job: photo user: %@", what);
    // moved is called only after a move succeeded, so a failed tap causes no pause and is tried
    // again on the next look.
    m_settle = kSettleTicks;
}

bool MainJobPhotoUser::tapText(const std::shared_ptr<UIWindow>& window, const std::string& shownText)
{
    auto view = Automation::ViewFinder::viewWithText(window, shownText);
    // When no view shows the text, the method returns false without logging. Callers then retry on
    // a later look.
    if (!view)
        return false;
    auto tapped = Automation::Driver::tap(view);
    if (!tapped) {
        NSLog("main job: photo user: cannot tap \"%@\": %@", shownText, tapped.message());
        return false;
    }
    moved("tapped \"" + shownText + "\"");
    return true;
}

std::optional<MainJobPhotoUser::Outcome> MainJobPhotoUser::act(const std::shared_ptr<UIWindow>& window,
                                                               const std::shared_ptr<UIViewController>& top)
{
    auto shown = shownScreen(top);

    // The alert is looked for on top itself, not through shownScreen.
    if (auto alert = std::dynamic_pointer_cast<UIAlertController>(top)) {
        const std::string message = alert->message().value_or("");
        const bool uploadFailed = message == text("PHOTO_UPLOAD_FAILED_ALERT_MESSAGE");
        // Only the upload-failure message is retried, at most kUploadRetries (3) times. The fourth
        // such alert ends the road in failure, as does a Retry that cannot be tapped or any other
        // alert.
        if (uploadFailed && m_uploadFailures < kUploadRetries && tapText(window, text("RETRY"))) {
            ++m_uploadFailures;
            moved("the photos could not be sent; retrying (" + std::to_string(m_uploadFailures) + ")");
            return std::nullopt;
        }
        return Outcome{false, "the photo road stopped at an alert \"" + alert->title().value_or("") + "\": " + message};
    }

    // Once Done was tapped, success is reported only when the result screen is no longer shown.
    // Until then the look waits.
    if (m_closedResult) {
        if (std::dynamic_pointer_cast<KVNResultViewController>(shown))
            return std::nullopt;
        return Outcome{true, "the photo identification ended in success: the result screen was closed and the library's screens are gone"};
    }

    if (auto country = std::dynamic_pointer_cast<KVNCountrySelectionViewController>(shown)) {
        const bool pickerShown = isVisible(country->countryPicker());
        // With no country chosen, the first look opens the picker through its label. A later look
        // taps the first sorted country's name inside it.
        if (!country->selectedCountry()) {
            if (country->sortedCountries().empty())
                return Outcome{false, "the country screen offers no country"};
            if (!pickerShown) {
                if (Automation::Driver::tap(country->countryLabel()))
                    moved("opened the country picker");
                // A failed tap also returns nullopt, so the label is tried again on the next look.
                return std::nullopt;
            }
            tapText(window, country->sortedCountries().front()->localeDisplayName());
            return std::nullopt;
        }
        // With a country chosen but the picker still up, the picker is closed with "Done" before
        // moving on.
        if (pickerShown) {
            tapText(window, "Done");
            return std::nullopt;
        }
        // The picture is requested before tapping next, so it shows the chosen country.
        m_writePicture("photo-country");
        if (Automation::Driver::tap(country->nextButton()))
            moved("chose " + country->selectedCountry()->localeDisplayName() + " and went on");
        return std::nullopt;
    }

    if (auto documents = std::dynamic_pointer_cast<KVNDocumentSelectionViewController>(shown)) {
        // The look waits while the loading view is more than faintly visible (alpha above 0.01).
        if (documents->loadingView() && documents->loadingView()->alpha() > 0.01)
            return std::nullopt;
        auto cells = Automation::ViewFinder::visibleViews(
            window, [](const UIView& view) { return dynamic_cast<const KVNDocumentSelectionCell*>(&view); });
        if (cells.empty())
            return Outcome{false, "the document screen offers no document"};
        // visibleViews lists the front-most first; the topmost row is the one with the smallest y.
        auto first = cells.front();
        // For rows at y 300, 120 and 210, the loop keeps the row at 120.
        for (const auto& cell : cells)
            if (Automation::ViewFinder::visibleRect(cell).origin.y < Automation::ViewFinder::visibleRect(first).origin.y)
                first = cell;
        // The row's first text is the document's name.
        auto texts = Automation::ViewFinder::visibleViews(window, [&](const UIView& view) {
            auto shownText = Automation::ViewFinder::visibleText(view);
            return view.isDescendantOfView(first) && shownText && !shownText->empty();
        });
        // The name is used only in the log. It is empty when the row shows no text.
        const std::string name = texts.empty() ? std::string() : Automation::ViewFinder::visibleText(*texts.back()).value_or("");
        if (Automation::Driver::tap(first))
            moved("chose the document \"" + name + "\"");
        return std::nullopt;
    }

    if (auto list = std::dynamic_pointer_cast<KVNTodoViewController>(shown)) {
        // The photos taken so far, as the user sees them before it takes the next or sends them.
        m_writePicture("photo-list");
        // Sending comes before any empty slot. If the transfer tap fails, the look falls through
        // to the slots.
        if (isVisible(list->transferView()) && tapText(window, text("PHOTO_TODO_TRANSFER_BUTTON_TITLE")))
            return std::nullopt;
        // Only the first slot without a thumbnail is tried in each look. m_slot counts successful
        // taps, so the second tapped slot's pictures are named "photo-slot2-…".
        for (const auto& slot : list->tableViewController()->photos()) {
            if (slot->thumbnail())
                continue;
            if (tapText(window, slot->localizedTitle()))
                ++m_slot;
            // A failed tap also returns here, so the same slot is tried again next time.
            return std::nullopt;
        }
        // Every slot has a thumbnail and no transfer button is shown, so the look waits.
        return std::nullopt;
    }

    if (auto camera = std::dynamic_pointer_cast<KVNPhotoViewController>(shown)) {
        const std::string slot = "slot" + std::to_string(m_slot);
        // The review counts as shown only when the check view is fully opaque (alpha above 0.99),
        // so a view that is still fading in is not saved.
        if (camera->checkViewController()->view()->alpha() > 0.99) {
            m_writePicture("photo-" + slot + "-review");
            tapText(window, text("SAVE"));
            return std::nullopt;
        }
        if (!camera->helpCollapsed()) {
            // The help's own take-photo button folds the help away.
            tapText(window, text("PHOTO_TAKE_PICTURE_BUTTON_TITLE"));
            return std::nullopt;
        }
        // The shutter is tapped only when it is enabled and on screen. Otherwise the look waits.
        if (camera->takePhotoButton()->isEnabled() && isVisible(camera->takePhotoButton())) {
            m_writePicture("photo-" + slot + "-camera");
            if (Automation::Driver::tap(camera->takePhotoButton()))
                moved("took the photo of " + slot);
        }
        return std::nullopt;
    }

    if (auto result = std::dynamic_pointer_cast<KVNResultViewController>(shown)) {
        // A failed result ends the road at once, without closing the screen.
        if (!result->success())
            return Outcome{false, "the result screen reports a failure"};
        // The done button is found by its accessibility label.
        auto done = Automation::ViewFinder::viewWithAccessibilityLabel(window, text("RESULT_SUCCESS_DONE_BUTTON_TITLE"));
        if (done && Automation::Driver::tap(done)) {
            m_closedResult = true;
            moved("closed the result screen");
        }
        return std::nullopt;
    }
    // Anything else (the upload running, a screen on its way): wait.
    return std::nullopt;
}

} // namespace kvn
