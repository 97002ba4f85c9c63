/*
 * Builds an alert screen from a title, a message and a list of actions, and dismisses it when an
 * action is tapped. Every change to its content goes through contentDidChange, which refreshes a
 * loaded AlertView or else asks whatever view is loaded to lay out again; before the view loads,
 * changes are only stored. tap dismisses the alert first and runs the action's handler in the
 * dismissal's completion, so a handler finds the alert already gone.
 */
#include "UIKit/UIAlertController.h"

#include <algorithm>

#include "UIKit/AlertView.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle_message_preferredStyle(const std::optional<std::string>& title,
                                                                                                     const std::optional<std::string>& message,
                                                                                                     UIAlertControllerStyle preferredStyle)
{
    auto alert = std::make_shared<UIAlertController>();
    alert->init();
    // This goes through the override, which calls contentDidChange; with no view loaded yet that
    // does nothing.
    alert->setTitle(title);
    alert->m_message = message;
    alert->m_preferredStyle = preferredStyle;
    // An alert lies over its presenter, which stays on screen.
    alert->setModalPresentationStyle(UIModalPresentationStyle::Custom);
    return alert;
}

void UIAlertController::addAction(const std::shared_ptr<UIAlertAction>& action)
{
    if (!action)
        return;
    // Duplicates are found by pointer identity, so two distinct actions with the same title are
    // both kept.
    if (std::find(m_actions.begin(), m_actions.end(), action) != m_actions.end()) {
        UIKitLog("an alert action was added twice; ignored");
        return;
    }
    // The duplicate check runs first, so re-adding the existing cancel action logs the duplicate
    // message rather than this one.
    if (action->style() == UIAlertActionStyle::Cancel &&
        std::any_of(m_actions.begin(), m_actions.end(), [](const auto& a) { return a->style() == UIAlertActionStyle::Cancel; })) {
        UIKitLog("an alert can only have one action of the cancel style; ignored");
        return;
    }
    m_actions.push_back(action);
    contentDidChange();
}

void UIAlertController::setMessage(const std::optional<std::string>& message)
{
    m_message = message;
    contentDidChange();
}

void UIAlertController::setTitle(const std::optional<std::string>& title)
{
    UIViewController::setTitle(title);
    contentDidChange();
}

void UIAlertController::contentDidChange()
{
    // The cast fails for a view set by other means, which then only lays out again.
    if (auto alertView = std::dynamic_pointer_cast<UIKitDetail::AlertView>(viewIfLoaded()))
        alertView->contentDidChange();
    else if (auto view = viewIfLoaded())
        view->setNeedsLayout();
}

void UIAlertController::setPreferredAction(const std::shared_ptr<UIAlertAction>& action)
{
    // A null action passes and clears the preferred action.
    if (action && std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end()) {
        UIKitLog("the preferred action must be one of the alert's actions; ignored");
        return;
    }
    m_preferredAction = action;
    contentDidChange();
}

bool UIAlertController::tapActionWithTitle(const std::string& title)
{
    // The first enabled action with that title, in the order added, is tapped; disabled ones with
    // the same title are skipped.
    for (const auto& action : m_actions)
        if (action->title() == title && action->isEnabled())
            return tap(action);
    return false;
}

bool UIAlertController::tapActionAtIndex(size_t index)
{
    if (index >= m_actions.size())
        return false;
    return tap(m_actions[index]);
}

bool UIAlertController::tap(const std::shared_ptr<UIAlertAction>& action)
{
    // False while not presented or already being dismissed, so a second tap during the dismissal
    // runs no second handler.
    if (!action->isEnabled() || !presentingViewController() || isBeingDismissed())
        return false;
    // As on the platform: the alert goes away first, the handler runs once it has gone.
    dismissViewControllerAnimated_completion(true, [action] {
        if (action->handler())
            action->handler()(action);
    });
    return true;
}

void UIAlertController::loadView()
{
    // The view covers the whole main screen and is given this controller.
    auto view = std::make_shared<UIKitDetail::AlertView>(std::static_pointer_cast<UIAlertController>(shared_from_this()));
    view->initWithFrame(UIScreen::mainScreen()->bounds());
    setView(view);
}
