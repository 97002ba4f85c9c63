/*
 * Tests for bar button items check that sendAction fires an item's action only while the item is
 * enabled, has an action, and any target it was given is still alive. They also check that a
 * system item keeps its own title empty while shownTitle gives the system's word in the preferred
 * language. Every item is set up through an init method before it is read or fired. The language
 * cases change a global preference through NSLocale and reset it once the loop ends.
 */
#include <gtest/gtest.h>

#include "Foundation/NSLocale.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"

TEST(UIBarButtonItemTest, ActionRunsOnlyWhileItsTargetLives)
{
    auto target = std::make_shared<int>(0);
    auto item = std::make_shared<UIBarButtonItem>();
    std::shared_ptr<UIBarButtonItem> sender;
    // The action reaches the int through a raw pointer taken from target, so it may only run while
    // target lives; the last expectation relies on the item refusing to fire once target is reset.
    item->initWithTitle_style_target_action("Done", UIBarButtonItemStyle::Done, target,
                                            [counter = target.get(), &sender](const auto& s) {
                                                ++*counter;
                                                sender = s;
                                            });
    EXPECT_EQ(item->title(), "Done");
    EXPECT_EQ(item->style(), UIBarButtonItemStyle::Done);
    EXPECT_TRUE(item->sendAction());
    EXPECT_EQ(*target, 1);
    // The action is handed the item itself as its sender.
    EXPECT_EQ(sender, item);

    item->setEnabled(false);
    EXPECT_FALSE(item->sendAction());
    // Enabled again here so that the final refusal can only come from the dead target.
    item->setEnabled(true);

    target.reset();
    EXPECT_FALSE(item->sendAction()) << "the target is gone";
}

TEST(UIBarButtonItemTest, NoTargetOrNoAction)
{
    int runs = 0;
    auto free = std::make_shared<UIBarButtonItem>();
    // With no target at all, nothing has to outlive the item, so the action runs.
    free->initWithTitle_style_target_action("Go", UIBarButtonItemStyle::Plain, nullptr, [&](const auto&) { ++runs; });
    EXPECT_TRUE(free->sendAction());
    EXPECT_EQ(runs, 1);

    // A back button without action (as the library makes them).
    auto back = std::make_shared<UIBarButtonItem>();
    back->initWithTitle_style_target_action("Back", UIBarButtonItemStyle::Plain, nullptr, nullptr);
    EXPECT_FALSE(back->sendAction());

    UINavigationItem item;
    item.setBackBarButtonItem(back);
    EXPECT_EQ(item.backBarButtonItem()->title(), "Back");
    // A fresh navigation item has no title, only the back item given to it.
    EXPECT_EQ(item.title(), std::nullopt);
}

TEST(UIBarButtonItemTest, SystemItemsShowTheSystemsTitleInTheUsersLanguage)
{
    struct Case {
        UIBarButtonSystemItem item;
        const char* language;
        std::optional<std::string> shown;
        UIBarButtonItemStyle style;
        const char* why;
    };
    const Case cases[] = {
        {UIBarButtonSystemItem::Cancel, "en", "Cancel", UIBarButtonItemStyle::Plain, "English"},
        {UIBarButtonSystemItem::Done, "en-GB", "Done", UIBarButtonItemStyle::Done, "a regional English; Done is bold"},
        {UIBarButtonSystemItem::Cancel, "de-DE", "Abbrechen", UIBarButtonItemStyle::Plain, "German by its base language"},
        {UIBarButtonSystemItem::Done, "de", "Fertig", UIBarButtonItemStyle::Done, "German"},
        {UIBarButtonSystemItem::Close, "de_AT", "Schlie\u00dfen", UIBarButtonItemStyle::Plain, "an underscore identifier"},
        {UIBarButtonSystemItem::Close, "en", "Close", UIBarButtonItemStyle::Plain, "the glyph's label"},
        {UIBarButtonSystemItem::Cancel, "tlh", "Cancel", UIBarButtonItemStyle::Plain, "a language the system lacks: English"},
        {UIBarButtonSystemItem::FlexibleSpace, "en", std::nullopt, UIBarButtonItemStyle::Plain, "a space shows nothing"},
        {UIBarButtonSystemItem::FixedSpace, "de", std::nullopt, UIBarButtonItemStyle::Plain, "a space shows nothing"},
    };
    // Each case sets the preferred language before building its item, since the shown title is
    // read in the language in force.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        NSLocale::setPreferredLanguages({c.language});
        auto item = std::make_shared<UIBarButtonItem>();
        item->initWithBarButtonSystemItem_target_action(c.item, nullptr, nullptr);
        EXPECT_EQ(item->systemItem(), c.item);
        EXPECT_EQ(item->title(), std::nullopt) << "a system item has no title of its own";
        EXPECT_EQ(item->shownTitle(), c.shown);
        EXPECT_EQ(item->style(), c.style);
        EXPECT_EQ(item->showsCloseGlyph(), c.item == UIBarButtonSystemItem::Close);
    }
    // Reached even when a case fails, because the loop uses EXPECT rather than ASSERT, so later
    // tests see the default languages.
    NSLocale::resetOverrides();

    // A title set later wins over the system's.
    auto done = std::make_shared<UIBarButtonItem>();
    done->initWithBarButtonSystemItem_target_action(UIBarButtonSystemItem::Done, nullptr, nullptr);
    done->setTitle("OK");
    EXPECT_EQ(done->shownTitle(), "OK");
}
