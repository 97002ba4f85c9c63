/*
 * Stores a bar button item's title, style, optional system item and weakly held target, and runs
 * its action on a tap. The system-item initialiser goes through the title initialiser with no
 * title, so `title()` stays empty. `shownTitle` instead looks up the text in a small built-in
 * table each time it is asked, using the app's current localization. `sendAction` checks the
 * enabled flag, the action and the target before calling the action with the item as sender.
 */
#include "UIKit/UIBarButtonItem.h"

#include <algorithm>
#include <cctype>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLocale.h"

void UIBarButtonItem::initWithTitle_style_target_action(const std::optional<std::string>& title, UIBarButtonItemStyle style,
                                                        const std::shared_ptr<void>& target, Action action)
{
    m_title = title;
    m_style = style;
    // Going through setTarget_action keeps m_hasTarget in step with whether a target was given at
    // all.
    setTarget_action(target, std::move(action));
}

namespace {

// The language the system's own texts take: the app's localization, as the system follows
// the app, else the user's first language.
std::string systemLanguage()
{
    // "Base" names no language, so it falls through to the user's list, and an empty list gives
    // English.
    if (auto localization = NSBundle::mainBundle()->preferredLocalization(); localization && *localization != "Base")
        return *localization;
    auto languages = NSLocale::preferredLanguages();
    return languages.empty() ? std::string("en") : languages.front();
}

// One row per language, with the titles in the same order as the system items they name.
struct SystemTitles {
    const char* language;
    const char* done;
    const char* cancel;
    const char* edit;
    const char* save;
    const char* close;
};

// English first: the fallback for every other language.
constexpr SystemTitles kSystemTitles[] = {
    {"en", "Done", "Cancel", "Edit", "Save", "Close"},
    {"de", "Fertig", "Abbrechen", "Bearbeiten", "Sichern", "Schlie\u00dfen"},
    {"fr", "OK", "Annuler", "Modifier", "Enregistrer", "Fermer"},
    {"es", "OK", "Cancelar", "Editar", "Guardar", "Cerrar"},
    {"it", "Fine", "Annulla", "Modifica", "Salva", "Chiudi"},
};

} // namespace

std::optional<std::string> UIBarButtonItem::systemTitle(UIBarButtonSystemItem item, const std::string& language)
{
    // Keeps the part before the first '-' or '_' and lowercases it, so "de-CH" and "DE_ch" both
    // give "de". With no separator, find_first_of gives npos and substr keeps the whole string.
    std::string base = language.substr(0, language.find_first_of("-_"));
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Starts at the English row, so a language with no row (or an empty one) gets English titles.
    // No two rows share a language, so at most one match replaces it.
    const SystemTitles* titles = &kSystemTitles[0];
    for (const auto& candidate : kSystemTitles)
        if (base == candidate.language)
            titles = &candidate;
    switch (item) {
    case UIBarButtonSystemItem::Done:
        return titles->done;
    case UIBarButtonSystemItem::Cancel:
        return titles->cancel;
    case UIBarButtonSystemItem::Edit:
        return titles->edit;
    case UIBarButtonSystemItem::Save:
        return titles->save;
    case UIBarButtonSystemItem::Close:
        return titles->close;
    // Spaces have no text and leave the switch to answer nullopt.
    case UIBarButtonSystemItem::FlexibleSpace:
    case UIBarButtonSystemItem::FixedSpace:
        break;
    }
    return std::nullopt;
}

void UIBarButtonItem::initWithBarButtonSystemItem_target_action(UIBarButtonSystemItem item, const std::shared_ptr<void>& target,
                                                                Action action)
{
    // Set before the title initialiser, which leaves m_systemItem alone and passes no title, so
    // shownTitle finds the text afresh each time.
    m_systemItem = item;
    // Done is the one system item drawn bold.
    initWithTitle_style_target_action(std::nullopt,
                                      item == UIBarButtonSystemItem::Done ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Plain,
                                      target, std::move(action));
}

std::optional<std::string> UIBarButtonItem::shownTitle() const
{
    // A title set by the app wins over the system title; an item with neither a title nor a system
    // item gives nullopt.
    if (m_title || !m_systemItem)
        return m_title;
    return systemTitle(*m_systemItem, systemLanguage());
}

void UIBarButtonItem::setTarget_action(const std::shared_ptr<void>& target, Action action)
{
    // Kept apart from the weak pointer because an expired weak_ptr and one never set look alike.
    // Only a target that was given and has since been destroyed stops the action.
    m_hasTarget = target != nullptr;
    m_target = target;
    m_action = std::move(action);
}

bool UIBarButtonItem::sendAction()
{
    if (!m_enabled || !m_action)
        return false;
    // A target that was given and is gone means the button's owner is gone: nothing to do.
    if (m_hasTarget && m_target.expired())
        return false;
    // If no shared_ptr owns this item, lock gives nullptr and the action still runs with a null
    // sender.
    auto keep = weak_from_this().lock();
    // The local copy keeps the running callable alive even if the action calls setTarget_action on
    // this item.
    auto action = m_action; // the action may replace itself
    action(keep);
    return true;
}
