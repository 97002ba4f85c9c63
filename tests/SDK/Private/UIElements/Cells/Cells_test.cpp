/*
 * Checks the library's table cells against their own class height methods and against what a user
 * does with them. Table-driven loops cross every row kind with short, long, German and empty texts
 * at three phone widths; each lays a cell out at the height its class computes and compares where
 * its lowest views end. The check box position is shared appearance state, so each test sets it
 * before it makes and measures a cell. Document rows blur their pictures on a worker and hand the
 * result back on the main queue, so those tests spin the loop until it arrives. The last test runs
 * such a blur while the process exits, holding the worker until the final static destructor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <vector>

#include "../../../../platform/UIKit/Snapshot.h"
#include "../Controls/ThemedUIKitTest.h"
#include "Foundation/BindToMainQueue.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSIndexPath.h"
#include "Private/Extensions/UIImage+KVNExtensions.h"
#include "Private/Helper/KVNMessage.h"
#include "Private/UIElements/KVNCheckBoxButton.h"
#include "Private/UIElements/KVNCheckCell.h"
#include "Private/UIElements/KVNDocumentSelectionCell.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNMediumLabel.h"
#include "Private/UIElements/KVNMessageCell.h"
#include "Private/UIElements/KVNTextField.h"
#include "Private/UIElements/KVNTextInputCell.h"
#include "Private/UIElements/KVNTodoCell.h"
#include "Private/UIElements/KVNUnderlineButton.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/Finger.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "models/KVNCountry.h"
#include "models/KVNDocument.h"
#include "models/KVNPhoto.h"
#include "public/KavoniAppearance.h"
#include "support/KvnTestBundle.h"
#include "support/LayoutProbe.h"
#include "support/TestPicture.h"

namespace {

// The German text ends in one compound word too long to break at a space, so it wraps differently
// from the English one; the empty text checks that a row with no text keeps only its margins.
const std::vector<std::pair<const char*, std::string>> kTexts{
    {"short", "Name"},
    {"long",
     "I confirm that the personal data shown above is complete and correct, and that I have read the terms of the "
     "identification and the privacy notice."},
    {"German",
     "Ich bestätige, dass die angezeigten Daten vollständig und richtig sind und dass ich die "
     "Datenschutzgrundverordnungsinformationen gelesen habe."},
    {"empty", ""},
};
// Each height test runs every text at each of these widths: four texts times three widths gives
// twelve layouts per row kind.
const std::vector<CGFloat> kWidths{320, 375, 414};

// The lowest bottom of the visible views the cell laid out, in the cell's coordinates.
CGFloat lowestBottom(const std::vector<std::shared_ptr<UIView>>& views)
{
    // Starting at 0 makes an empty list yield 0, so the bottom margin alone then decides the
    // laid-out height.
    CGFloat lowest = 0;
    for (const auto& view : views)
        lowest = std::max(lowest, CGRectGetMaxY(view->frame()));
    return lowest;
}

// Base fixture for the cell tests: it builds cells at a chosen frame and saves pictures of views.
class CellsTest : public ThemedUIKitTest {
protected:
    // Writes the picture to test-output/cells/<name>.png.
    void picture(const std::shared_ptr<UIView>& view, const std::string& name)
    {
        // Lays the view out first so the saved picture shows the current frames and not ones left
        // from before.
        view->layoutIfNeeded();
        kvn::test::writeTestPicture("cells", name, fixtures::snapshot(view));
    }

    // Goes through the designated initialiser and then sets the frame, so the cell lays out in a
    // row of exactly the given height, as it would in a table.
    template <typename Cell>
    static std::shared_ptr<Cell> makeCell(CGFloat width, CGFloat height)
    {
        auto cell = std::make_shared<Cell>();
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, "cell");
        cell->setFrame(CGRectMake(0, 0, width, height));
        return cell;
    }
};

// One kind of row: how tall its class says it is, how to fill a cell of it, which views
// end it and how much room its layout keeps below them.
struct Kind {
    // Passed to setCheckBoxPosition before the cell is made and measured: 0 puts the box on the
    // left, 1 on the right.
    const char* name;
    int boxPosition;
    // The class method's height for a text at a width; the same text is used for every string the
    // row shows.
    std::function<CGFloat(const std::string&, CGFloat)> expected;
    std::function<std::shared_ptr<UITableViewCell>(const std::string&, CGFloat, CGFloat)> make;
    // Picks the views whose bottoms end the row's content; the lowest of them plus margin is the
    // height the layout takes.
    std::function<std::vector<std::shared_ptr<UIView>>(const std::shared_ptr<UITableViewCell>&)> lowest;
    // Room below the lowest view: e.g. a check row's empty-text height of 60 means its labels must
    // end between 30 and 32 points down, given a margin of 30 and two rounded labels.
    CGFloat margin;
    // How many labels round their text up to whole points, each adding less than one.
    int roundedLabels;
};

// The same text goes into title and content so both labels wrap alike and match the class methods,
// which are called with the text twice. A KVNTextInputCell converts to the parameter type, so the
// text input kind reuses it.
std::shared_ptr<KVNCheckCell> filledCheckCell(std::shared_ptr<KVNCheckCell> cell, const std::string& text)
{
    cell->titleLabel()->setText(text);
    cell->contentLabel()->setText(text);
    return cell;
}

// The static cast relies on every kind that uses this making a KVNCheckCell or a KVNTextInputCell.
std::vector<std::shared_ptr<UIView>> checkCellTexts(const std::shared_ptr<UITableViewCell>& cell)
{
    auto check = std::static_pointer_cast<KVNCheckCell>(cell);
    return {check->titleLabel(), check->contentLabel()};
}

// Builds the eight row kinds the height test walks through.
std::vector<Kind> kinds()
{
    auto plain = [](const std::string& text, CGFloat width) {
        return KVNCheckCell::expectedHeightWithTitle_content_cellWidth(text, text, width);
    };
    auto makePlain = [](const std::string& text, CGFloat width, CGFloat height) -> std::shared_ptr<UITableViewCell> {
        auto cell = std::make_shared<KVNCheckCell>();
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, "check");
        cell->setFrame(CGRectMake(0, 0, width, height));
        return filledCheckCell(cell, text);
    };
    // The link buttons are titled only after prepareForShowingLinks, and with the same text
    // linksHeight measures, so the cell and the class method see the same four strings.
    auto makeWithLinks = [makePlain](const std::string& text, CGFloat width, CGFloat height) -> std::shared_ptr<UITableViewCell> {
        auto cell = std::static_pointer_cast<KVNCheckCell>(makePlain(text, width, height));
        cell->prepareForShowingLinks();
        cell->firstLinkButton()->setTitle_forState(text, UIControlStateNormal);
        cell->secondLinkButton()->setTitle_forState(text, UIControlStateNormal);
        return cell;
    };
    auto makeWithHelp = [makePlain](const std::string& text, CGFloat width, CGFloat height) -> std::shared_ptr<UITableViewCell> {
        auto cell = std::static_pointer_cast<KVNCheckCell>(makePlain(text, width, height));
        cell->prepareForShowingHelpButton();
        cell->helpButton()->setTitle_forState(text, UIControlStateNormal);
        return cell;
    };
    // Returns one maker per side: true gives the agent's message, false the user's.
    auto makeMessage = [](bool remote) {
        return [remote](const std::string& text, CGFloat width, CGFloat height) -> std::shared_ptr<UITableViewCell> {
            auto cell = std::make_shared<KVNMessageCell>();
            cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, "message");
            cell->setFrame(CGRectMake(0, 0, width, height));
            auto message = std::make_shared<KVNMessage>();
            message->setText(text);
            message->setRemote(remote);
            cell->setMessage(message);
            return cell;
        };
    };
    // The height ignores which side sent the message, so both message kinds share it and the test
    // checks that their layouts agree.
    auto messageHeight = [](const std::string& text, CGFloat width) {
        auto message = std::make_shared<KVNMessage>();
        message->setText(text);
        return KVNMessageCell::expectedHeightForMessage_forWidth(message, width);
    };
    // Only the balloon ends a message row; the text lies inside it.
    auto balloon = [](const std::shared_ptr<UITableViewCell>& cell) -> std::vector<std::shared_ptr<UIView>> {
        return {std::static_pointer_cast<KVNMessageCell>(cell)->ballonView()};
    };
    auto linksHeight = [](const std::string& text, CGFloat width) {
        return KVNCheckCell::expectedHeightWithTitle_content_firstLink_secondLink_cellWidth(text, text, text, text, width);
    };
    // The content label and the second link button are both candidates, because their layout
    // decides which one ends lower.
    auto linksLowest = [](const std::shared_ptr<UITableViewCell>& cell) -> std::vector<std::shared_ptr<UIView>> {
        auto check = std::static_pointer_cast<KVNCheckCell>(cell);
        return {check->contentLabel(), check->secondLinkButton()};
    };
    // The rounded-label counts follow the labels shown: title and content give 2, two links add 2
    // more, the help button adds 1, a balloon counts 1.
    return {
        {"check", 0, plain, makePlain, checkCellTexts, 30, 2},
        // The box on the right narrows the texts: a row measured at the wider width clips.
        {"check, box right", 1, plain, makePlain, checkCellTexts, 30, 2},
        {"check with links", 0, linksHeight, makeWithLinks, linksLowest, 50, 4},
        {"check with links, box right", 1, linksHeight, makeWithLinks, linksLowest, 50, 4},
        {"check with help", 1,
         [](const std::string& text, CGFloat width) {
             return KVNCheckCell::expectedHeightWithTitle_content_helpText_cellWidth(text, text, text, width);
         },
         makeWithHelp,
         [](const std::shared_ptr<UITableViewCell>& cell) -> std::vector<std::shared_ptr<UIView>> {
             auto check = std::static_pointer_cast<KVNCheckCell>(cell);
             return {check->contentLabel(), check->helpButton()};
         },
         40, 3},
        {"text input", 0,
         [](const std::string& text, CGFloat width) {
             // A text input row shows the check row's texts plus a field, so it keeps the same
             // 30-point margin and two rounded labels.
             return KVNTextInputCell::expectedHeightWithTitle_content_cellWidth(text, text, width);
         },
         [](const std::string& text, CGFloat width, CGFloat height) -> std::shared_ptr<UITableViewCell> {
             auto cell = std::make_shared<KVNTextInputCell>();
             cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, "input");
             cell->setFrame(CGRectMake(0, 0, width, height));
             return filledCheckCell(cell, text);
         },
         checkCellTexts, 30, 2},
        {"agent message", 0, messageHeight, makeMessage(true), balloon, 40, 1},
        {"user message", 0, messageHeight, makeMessage(false), balloon, 40, 1},
    };
}

// Every initialiser goes through the designated one, so a cell made by frame or plain init
// is as set up as one the table makes.
TEST_F(CellsTest, EveryInitialiserSetsTheCellUp)
{
    // The by-frame case keeps this frame; the plain init case must leave CGRectZero.
    const CGRect frame = CGRectMake(0, 0, 300, 80);
    struct Case {
        const char* how;
        std::function<void(UITableViewCell&)> init;
        CGRect expectedFrame;
    };
    const Case cases[] = {
        {"by frame", [&](UITableViewCell& cell) { cell.initWithFrame(frame); }, frame},
        {"by init", [](UITableViewCell& cell) { cell.init(); }, CGRectZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto check = std::make_shared<KVNCheckCell>();
        c.init(*check);
        // The labels and the box exist only if the initialiser called ran the cell's setup.
        ASSERT_TRUE(check->titleLabel());
        ASSERT_TRUE(check->contentLabel());
        ASSERT_TRUE(check->checkBoxButton());
        EXPECT_EQ(check->frame(), c.expectedFrame);
        EXPECT_EQ(check->style(), UITableViewCellStyle::Default);
        // Neither path passes a reuse identifier, so none must appear.
        EXPECT_EQ(check->reuseIdentifier(), std::nullopt);
        check->titleLabel()->setText("Title");

        // The document row goes through the same two initialisers and must come out with the
        // disclosure indicator as its accessory.
        auto documentCell = std::make_shared<KVNDocumentSelectionCell>();
        c.init(*documentCell);
        ASSERT_TRUE(documentCell->titleLabel());
        ASSERT_TRUE(documentCell->subtitleLabel());
        EXPECT_EQ(documentCell->frame(), c.expectedFrame);
        EXPECT_EQ(documentCell->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
    }
}

TEST_F(CellsTest, ClassHeightIsTheHeightTheLayoutTakes)
{
    for (const auto& kind : kinds()) {
        // Set before the height is computed and the cell is made, so both can take the box's side
        // into account.
        KavoniAppearance::sharedAppearance()->setCheckBoxPosition(kind.boxPosition);
        for (const auto& [textName, text] : kTexts) {
            for (CGFloat width : kWidths) {
                SCOPED_TRACE(std::string(kind.name) + ", " + textName + " @" + std::to_string(int(width)));
                const CGFloat expected = kind.expected(text, width);
                // The cell is framed at its class height, as the table would do, so the layout
                // check runs inside the height being tested.
                auto cell = kind.make(text, width, expected);
                cell->layoutIfNeeded();
                // The lowest bottom of the chosen views plus the kind's margin is the height the
                // layout really takes.
                const CGFloat laidOut = lowestBottom(kind.lowest(cell)) + kind.margin;
                EXPECT_GE(laidOut, expected);
                // Each rounded label can add less than one point, so laidOut may exceed the class
                // height by up to, but not including, roundedLabels points.
                EXPECT_LT(laidOut, expected + kind.roundedLabels);
                // Nothing spills past the row or out at its side.
                for (const auto& view : cell->contentView()->subviews()) {
                    // The bound is the larger of the two heights, so the rounding slack allowed
                    // above is not reported as spilling.
                    EXPECT_LE(CGRectGetMaxY(view->frame()), std::max(expected, laidOut));
                    // Catches a view pushed past the right edge, such as a text not narrowed for a
                    // box on the right.
                    EXPECT_LE(CGRectGetMaxX(view->frame()), width);
                }
            }
        }
    }
}

TEST_F(CellsTest, CheckCellMetrics)
{
    // Empty texts leave the margins alone, at any width.
    for (CGFloat width : kWidths) {
        // With empty texts only the margins are left: 60 for a check row, 110 for a text input
        // row.
        EXPECT_EQ(KVNCheckCell::expectedHeightWithTitle_content_cellWidth("", "", width), 60);
        EXPECT_EQ(KVNTextInputCell::expectedHeightWithTitle_content_cellWidth("", "", width), 110);
    }
    const std::string& text = kTexts[1].second;
    // The input row's extra 50 points hold at any text length: a 35-point field plus the 15-point
    // gap below it (see TextFieldStandsBetweenTitleAndText).
    EXPECT_EQ(KVNTextInputCell::expectedHeightWithTitle_content_cellWidth(text, text, 375),
              KVNCheckCell::expectedHeightWithTitle_content_cellWidth(text, text, 375) + 50);
    // The links follow the check row's height with a 5-point gap and a 20-point tail, each
    // measured at 236 points, the width of the texts with the box on the left (295 - 59).
    EXPECT_EQ(KVNCheckCell::expectedHeightWithTitle_content_firstLink_secondLink_cellWidth("", "", "Terms", "Privacy", 320),
              60 + 5 + KVNUnderlineButton::expectedHeightWithTitle_width("Terms", 236) +
                  KVNUnderlineButton::expectedHeightWithTitle_width("Privacy", 236) + 20);

    // Expected frames in a 320 x 100 row: a 22-point box at y 39 sits centred (39 + 11 = 50), and
    // on the right it starts at 273, leaving 25 points, as on the left.
    struct Case {
        int position;
        CGRect box;
        CGFloat textLeft;
        CGFloat textRight;
    } cases[] = {
        {0, CGRectMake(25, 39, 22, 22), 59, 320 - 25},
        {1, CGRectMake(320 - 47, 39, 22, 22), 59, 320 - 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        KavoniAppearance::sharedAppearance()->setCheckBoxPosition(c.position);
        auto cell = makeCell<KVNCheckCell>(320, 100);
        filledCheckCell(cell, "Name");
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->checkBoxButton()->frame(), c.box);
        EXPECT_EQ(cell->titleLabel()->frame().origin.x, c.textLeft);
        EXPECT_EQ(CGRectGetMaxX(cell->titleLabel()->frame()), c.textRight);
        EXPECT_EQ(cell->titleLabel()->frame().origin.y, 15);
        // Title starts 15 points from the top and the content follows 15 points below it.
        EXPECT_EQ(cell->contentLabel()->frame().origin.y, CGRectGetMaxY(cell->titleLabel()->frame()) + 15);
    }

    auto cell = makeCell<KVNCheckCell>(320, 100);
    cell->titleLabel()->setText("Name");
    // Each call adds one asterisk, so two calls leave two.
    cell->markLabel();
    cell->markLabel();
    EXPECT_EQ(cell->titleLabel()->text(), "Name**");
}

TEST_F(CellsTest, TextFieldStandsBetweenTitleAndText)
{
    auto cell = makeCell<KVNTextInputCell>(375, 200);
    filledCheckCell(cell, "E-mail");
    cell->layoutIfNeeded();
    const CGRect field = cell->textField()->frame();
    // The field is 35 points tall and sits 15 points below the title, with the content 15 points
    // below the field; this is the 50-point difference between the two row classes.
    EXPECT_EQ(field.size.height, 35);
    EXPECT_EQ(field.origin.y, CGRectGetMaxY(cell->titleLabel()->frame()) + 15);
    EXPECT_EQ(cell->contentLabel()->frame().origin.y, CGRectGetMaxY(field) + 15);
    // The field takes exactly the title's horizontal span.
    EXPECT_EQ(field.origin.x, cell->titleLabel()->frame().origin.x);
    EXPECT_EQ(field.size.width, cell->titleLabel()->frame().size.width);
}

// A data check list as a screen shows it: rows sized by the class methods, a tap on a row
// switches its box, the links open their pages.
class CheckList : public UITableViewDataSource, public UITableViewDelegate {
public:
    // One row of the list; the flags are filled in this field order by position in dataCheckRows.
    struct Row {
        std::string title;
        std::string content;
        bool input = false;
        bool links = false;
        bool checked = false;
        bool error = false;
        bool disabled = false;
    };
    // The model: selection flips checked here, so a test can see whether a tap reached the
    // delegate.
    std::vector<Row> rows;
    // Every cell handed to the table, in the order it was requested; the test indexes it by row.
    std::vector<std::shared_ptr<KVNCheckCell>> cells;

    long tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long) override { return long(rows.size()); }

    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>& table,
                                                                     const NSIndexPath& indexPath) override
    {
        const Row& row = rows[size_t(indexPath.row())];
        std::shared_ptr<KVNCheckCell> cell;
        if (row.input)
            cell = std::make_shared<KVNTextInputCell>();
        else
            cell = std::make_shared<KVNCheckCell>();
        // No reuse identifier and no dequeue: each request makes a fresh cell.
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
        cell->titleLabel()->setText(row.title);
        cell->contentLabel()->setText(row.content);
        cell->checkBoxButton()->setSelected(row.checked);
        if (row.links) {
            cell->prepareForShowingLinks();
            // These titles must equal the strings tableView_heightForRowAtIndexPath measures, or
            // the row height would not fit the links shown.
            cell->firstLinkButton()->setTitle_forState("Terms and conditions", UIControlStateNormal);
            cell->firstLinkButton()->configureHttpLink("https://example.org/terms");
            cell->secondLinkButton()->setTitle_forState("Privacy notice", UIControlStateNormal);
            cell->secondLinkButton()->configureHttpLink("https://example.org/privacy");
        }
        if (row.error) {
            cell->titleLabel()->setFailureStyle();
            cell->contentLabel()->setFailureStyle();
        }
        if (row.disabled) {
            cell->setTintAdjustmentMode(UIViewTintAdjustmentModeDimmed);
            // Only an input cell has a field to disable; for a plain check cell the cast yields
            // null and only the tint is dimmed.
            if (auto input = std::dynamic_pointer_cast<KVNTextInputCell>(cell))
                input->textField()->setEnabled(false);
        }
        (void)table;
        cells.push_back(cell);
        return cell;
    }

    std::optional<CGFloat> tableView_heightForRowAtIndexPath(const std::shared_ptr<UITableView>& table,
                                                             const NSIndexPath& indexPath) override
    {
        const Row& row = rows[size_t(indexPath.row())];
        // Heights follow the table's width, so the rows fit whatever screen the table fills.
        const CGFloat width = table->bounds().size.width;
        // Input is tested before links, so a row with both would be measured as an input row; no
        // row below sets both.
        if (row.input)
            return KVNTextInputCell::expectedHeightWithTitle_content_cellWidth(row.title, row.content, width);
        if (row.links)
            return KVNCheckCell::expectedHeightWithTitle_content_firstLink_secondLink_cellWidth(
                row.title, row.content, "Terms and conditions", "Privacy notice", width);
        return KVNCheckCell::expectedHeightWithTitle_content_cellWidth(row.title, row.content, width);
    }

    void tableView_didSelectRowAtIndexPath(const std::shared_ptr<UITableView>& table, const NSIndexPath& indexPath) override
    {
        Row& row = rows[size_t(indexPath.row())];
        // The model is flipped first, then the visible cell's box is made to match it.
        row.checked = !row.checked;
        table->deselectRowAtIndexPath_animated(indexPath, false);
        // The cast also yields null when the table has no cell for the row, and then only the
        // model changes.
        if (auto cell = std::dynamic_pointer_cast<KVNCheckCell>(table->cellForRowAtIndexPath(indexPath)))
            cell->checkBoxButton()->setSelected(row.checked);
    }
};

// Seven rows, one of each state: checked, German with links, unchecked, error, input, disabled
// input, checked and disabled.
std::shared_ptr<CheckList> dataCheckRows()
{
    auto list = std::make_shared<CheckList>();
    list->rows = {
        {"First name", "Erika", false, false, true},
        {"Ich stimme den Allgemeinen Geschäftsbedingungen zu",
         "Ich bestätige, dass ich die Datenschutzgrundverordnungsinformationen gelesen habe.", false, true},
        {"Last name", "Mustermann", false, false, false},
        {"Date of birth", "The date does not match the document.", false, false, false, true},
        {"Mobile number", "We send a code to this number.", true},
        {"E-mail address", "Kept for the contract only.", true, false, false, false, true},
        {"Nationality", "Not editable during the call.", false, false, true, false, true},
    };
    return list;
}

TEST_F(CellsTest, CheckListInATableAtTheScreensSize)
{
    // The library's own check box images.
    KvnTestBundle bundle;
    // The list takes the main screen's size, so its heights come from the screen's width.
    const CGRect screen = UIScreen::mainScreen()->bounds();
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        KavoniAppearance::sharedAppearance()->setCheckBoxPosition(position);
        auto list = dataCheckRows();
        auto window = std::make_shared<UIWindow>();
        window->initWithFrame(screen);
        // Shown without becoming key, which is enough for layout and for taps.
        window->setHidden(false);
        auto table = std::make_shared<UITableView>();
        table->initWithFrame_style(screen, UITableViewStyle::Plain);
        table->setDataSource(list);
        table->setDelegate(list);
        window->addSubview(table);
        // reloadData and then the layout make the table request and place its cells before they
        // are checked.
        table->reloadData();
        window->layoutIfNeeded();
        picture(window, "CheckList-box" + std::string(position == 0 ? "Left" : "Right"));

        // Every row's laid-out texts fit the height the table gave it.
        for (const auto& cell : list->cells) {
            const CGFloat bottom = lowestBottom({cell->titleLabel(), cell->contentLabel()});
            // Uses the check row's 30-point margin with up to 2 points of rounding slack, as the
            // height test does for a check row.
            EXPECT_LT(bottom + 30, cell->frame().size.height + 2) << cell->titleLabel()->text().value_or("");
        }

        // Row 2, "Last name", is the one built unchecked.
        auto unchecked = list->cells[2];
        ASSERT_FALSE(unchecked->checkBoxButton()->isSelected());
        ASSERT_TRUE(Automation::Driver::tap(unchecked->checkBoxButton()));
        EXPECT_TRUE(unchecked->checkBoxButton()->isSelected());
        // The model flag turns true, which shows the tap on the box reached
        // tableView_didSelectRowAtIndexPath, the only code here that changes it.
        EXPECT_TRUE(list->rows[2].checked);
        ASSERT_TRUE(Automation::Driver::tap(unchecked->checkBoxButton()));
        EXPECT_FALSE(unchecked->checkBoxButton()->isSelected());

        auto application = UIApplication::sharedApplication();
        // Counting before the tap makes the check independent of URLs opened earlier.
        const auto opened = application->openedURLs().size();
        auto withLinks = list->cells[1];
        ASSERT_TRUE(Automation::Driver::tap(withLinks->secondLinkButton()));
        ASSERT_EQ(application->openedURLs().size(), opened + 1);
        EXPECT_EQ(application->openedURLs().back(), "https://example.org/privacy");
        // A tap on a link opens its page and leaves the box alone.
        EXPECT_FALSE(withLinks->checkBoxButton()->isSelected());
    }
}

TEST_F(CellsTest, HelpAreaPressesTheHelpLink)
{
    // Made with zero height; the real frame is set once the help button exists and the class
    // height can be computed.
    auto cell = makeCell<KVNCheckCell>(320, 0);
    cell->titleLabel()->setText("Document");
    cell->contentLabel()->setText("Hold it to the camera.");
    cell->prepareForShowingHelpButton();
    cell->helpButton()->setTitle_forState("Which documents are allowed?", UIControlStateNormal);
    cell->helpButton()->configureHttpLink("https://example.org/help");
    // Placed at y 100 so window coordinates differ from the cell's own, and a wrong conversion
    // would miss the link.
    cell->setFrame(CGRectMake(0, 100, 320,
                              KVNCheckCell::expectedHeightWithTitle_content_helpText_cellWidth("Document", "Hold it to the camera.",
                                                                                               "Which documents are allowed?", 320)));
    auto window = showInWindow(cell);
    window->layoutIfNeeded();
    auto application = UIApplication::sharedApplication();
    const auto opened = application->openedURLs().size();
    // The link lies under the transparent area, which takes the tap and passes it on: the
    // finger comes down where the link is seen.
    const CGRect link = cell->helpButton()->convertRect_toView(cell->helpButton()->bounds(), nullptr);
    Automation::Finger finger(window);
    finger.down(CGPointMake(CGRectGetMidX(link), CGRectGetMidY(link)));
    finger.up();
    ASSERT_EQ(application->openedURLs().size(), opened + 1);
    EXPECT_EQ(application->openedURLs().back(), "https://example.org/help");
}

} // namespace

namespace {

// Each test gets a fresh bundle, so images added or removed in one test are gone before the next.
class DocumentCellsTest : public CellsTest {
protected:
    void SetUp() override
    {
        CellsTest::SetUp();
        m_bundle = std::make_unique<KvnTestBundle>();
    }
    void TearDown() override
    {
        m_bundle.reset();
        CellsTest::TearDown();
    }

    // Every document made here is of the German country; the fixture keeps the latest country as
    // well.
    std::shared_ptr<KVNDocument> document(long type)
    {
        m_country = KVNCountry::countryWithLocale("DE");
        auto made = std::make_shared<KVNDocument>();
        made->setType(type);
        made->setCountry(m_country);
        return made;
    }

    std::unique_ptr<KvnTestBundle> m_bundle;
    std::shared_ptr<KVNCountry> m_country;
};

TEST_F(DocumentCellsTest, ClassHeightIsTheHeightTheLayoutTakes)
{
    for (const auto& [textName, text] : kTexts) {
        for (CGFloat width : kWidths) {
            SCOPED_TRACE(std::string(textName) + " @" + std::to_string(int(width)));
            const CGFloat expected = KVNDocumentSelectionCell::expectedHeightWithTitle_content_accessoryType_cellWidth(
                "Passport", text, UITableViewCellAccessoryDisclosureIndicator, width);
            auto cell = makeCell<KVNDocumentSelectionCell>(width, expected);
            cell->titleLabel()->setText("Passport");
            cell->subtitleLabel()->setText(text);
            cell->layoutIfNeeded();
            // The row never gets shorter than 74 points: below that the floor decides, above it
            // the subtitle's bottom plus 10.
            const CGFloat laidOut = std::max<CGFloat>(CGRectGetMaxY(cell->subtitleLabel()->frame()) + 10, 74);
            EXPECT_GE(laidOut, expected);
            EXPECT_LT(laidOut, expected + 2);
            // Only the short and empty texts are under 10 characters, and they must keep the
            // 74-point floor.
            if (text.size() < 10) {
                EXPECT_EQ(expected, 74);
            }
        }
    }
    // The accessory's room comes off the text width: a checkmark leaves width - 145.
    const std::string& text = kTexts[1].second;
    // The checkmark at 320 must match no accessory at 280, so the checkmark costs 40 points more
    // than no accessory.
    EXPECT_FLOAT_EQ(
        KVNDocumentSelectionCell::expectedHeightWithTitle_content_accessoryType_cellWidth("", text, UITableViewCellAccessoryCheckmark, 320),
        KVNDocumentSelectionCell::expectedHeightWithTitle_content_accessoryType_cellWidth("", text, UITableViewCellAccessoryNone,
                                                                                          320 - 40));
}

TEST_F(DocumentCellsTest, BlurIsMadeOnceAndKeptByImageName)
{
    // The blur is made from this 120 x 80 picture; its shorter side, 80, is what gets brought to
    // 70.
    m_bundle->addImage("kvn-document-IDCARD-DE", 120, 80);
    auto idCard = document(KVNDocument::IdCard);
    auto first = makeCell<KVNDocumentSelectionCell>(375, 74);
    first->updateWithDocument(idCard);
    ASSERT_TRUE(first->foregroundImageView()->image());
    // The foreground is set at once, but the background blur arrives later from the main queue, so
    // the loop spins until it does.
    ASSERT_TRUE(loop->spin_until([&] { return first->backgroundImageView()->image() != nullptr; }, 30));
    // The cache is keyed by the image name, so any document that uses the same picture shares the
    // blur.
    auto cached = KVNDocumentSelectionCell::cachedBackgroundForImageName("kvn-document-IDCARD-DE");
    ASSERT_TRUE(cached);
    EXPECT_EQ(first->backgroundImageView()->image(), cached);
    // Its shorter side was brought to the row's 70 points.
    EXPECT_EQ(std::min(cached->size().width, cached->size().height), 70);

    // A second row of the same document shows the kept blur at once, without another turn.
    auto second = makeCell<KVNDocumentSelectionCell>(375, 74);
    second->updateWithDocument(idCard);
    // No spin here: the kept blur must be set during updateWithDocument itself.
    EXPECT_EQ(second->backgroundImageView()->image(), cached);
}

TEST_F(DocumentCellsTest, MissingImageIsLoggedAndNotCached)
{
    // Removes the residence permit's picture so its blur has nothing to work from.
    m_bundle->removeImage(document(KVNDocument::ResidencePermit)->documentImageName());
    auto cell = makeCell<KVNDocumentSelectionCell>(375, 74);
    ::testing::internal::CaptureStderr();
    cell->updateWithDocument(document(KVNDocument::ResidencePermit));
    std::string logged;
    const bool done = loop->spin_until(
        [&] {
            // The log line is written on the main queue, after the blur came back empty.
            logged += ::testing::internal::GetCapturedStderr();
            ::testing::internal::CaptureStderr();
            return logged.find("Document image missing") != std::string::npos;
        },
        30);
    // Takes what the last restart caught, which also closes the capture left open by the loop.
    logged += ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    EXPECT_NE(logged.find("Document image missing for country: DE and document type: 2"), std::string::npos) << logged;
    // One more turn lets any main-queue work queued after the log run before checking that nothing
    // was shown or kept.
    loop->pump();
    EXPECT_FALSE(cell->backgroundImageView()->image());
    EXPECT_FALSE(KVNDocumentSelectionCell::cachedBackgroundForImageName(document(KVNDocument::ResidencePermit)->documentImageName()));
}

TEST_F(DocumentCellsTest, ReusedRowDoesNotTakeALateBlur)
{
    // The document the row is reused for has its blur kept already.
    m_bundle->addImage("kvn-document-DRIVERS_LICENSE-DE", 90, 60);
    auto other = makeCell<KVNDocumentSelectionCell>(375, 74);
    other->updateWithDocument(document(KVNDocument::DriversLicense));
    ASSERT_TRUE(loop->spin_until([&] { return other->backgroundImageView()->image() != nullptr; }, 30));

    // The row starts a blur and is reused before the main queue turns, so the blur can only
    // come back after the reuse, whatever the workers' speed.
    m_bundle->addImage("kvn-document-PASSPORT-DE", 90, 60);
    auto cell = makeCell<KVNDocumentSelectionCell>(375, 74);
    cell->updateWithDocument(document(KVNDocument::Passport));
    // prepareForReuse and the second update both run before the loop turns, so the passport blur
    // cannot be handed back in between.
    cell->prepareForReuse();
    cell->updateWithDocument(document(KVNDocument::DriversLicense));
    auto shown = cell->backgroundImageView()->image();
    ASSERT_TRUE(shown);
    // The passport blur being kept shows its worker has finished.
    ASSERT_TRUE(loop->spin_until(
        [&] { return KVNDocumentSelectionCell::cachedBackgroundForImageName("kvn-document-PASSPORT-DE") != nullptr; }, 30));
    // Two turns give the passport blur's main-queue handoff its chance to run before the check.
    loop->pump();
    loop->pump();
    // The row still shows the driver's licence blur, so the late passport result was not applied
    // to it.
    EXPECT_EQ(cell->backgroundImageView()->image(), shown);
}

TEST_F(DocumentCellsTest, TodoRowsShowWhetherThePhotoIsTaken)
{
    // The icon an open row shows; its 40 x 40 size is checked below.
    m_bundle->addImage("kvn-icon-takephoto", 40, 40, 0x888888FF);
    m_bundle->addImage("kvn-document-IDCARD-DE", 120, 80);
    auto brand = KavoniAppearance::sharedAppearance()->primaryBrandColor();
    auto idCard = document(KVNDocument::IdCard);
    // A photo with a thumbnail counts as taken; the one below has none and stays open.
    auto taken = KVNPhoto::photoWithName("IDFRONTSIDE");
    taken->setThumbnail(UIImage::imageNamed("kvn-document-IDCARD-DE"));
    taken->setDocument(idCard);
    auto open = KVNPhoto::photoWithName("IDBACKSIDE");
    open->setDocument(idCard);

    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto window = std::make_shared<UIWindow>();
    window->initWithFrame(screen);
    window->setHidden(false);
    std::vector<std::shared_ptr<UITableViewCell>> rows;
    // Rows are stacked down the window, each starting where the previous one ended.
    CGFloat y = 0;
    auto add = [&](const std::shared_ptr<UITableViewCell>& cell, const std::string& title, const std::string& subtitle) {
        // Each row is measured with its own accessory type, since the accessory's room comes off
        // the text width.
        const CGFloat height = KVNDocumentSelectionCell::expectedHeightWithTitle_content_accessoryType_cellWidth(
            title, subtitle, cell->accessoryType(), screen.size.width);
        cell->setFrame(CGRectMake(0, y, screen.size.width, height));
        y += height;
        window->addSubview(cell);
        rows.push_back(cell);
    };
    auto documentRow = makeCell<KVNDocumentSelectionCell>(screen.size.width, 74);
    documentRow->updateWithDocument(idCard);
    add(documentRow, documentRow->titleLabel()->text().value_or(""), "");
    auto takenRow = makeCell<KVNTodoCell>(screen.size.width, 74);
    takenRow->updateWithPhoto(taken);
    add(takenRow, taken->localizedTitle(), taken->localizedSubtitle());
    auto openRow = makeCell<KVNTodoCell>(screen.size.width, 74);
    openRow->updateWithPhoto(open);
    add(openRow, open->localizedTitle(), open->localizedSubtitle());
    ASSERT_TRUE(loop->spin_until([&] { return documentRow->backgroundImageView()->image() != nullptr; }, 30));

    EXPECT_EQ(takenRow->accessoryType(), UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(takenRow->backgroundImageView()->image(), taken->thumbnail());
    // A taken photo's labels are faded to 0.6 and its tint is the brand colour; an open one stays
    // at full alpha with the default text colour.
    EXPECT_DOUBLE_EQ(takenRow->titleLabel()->alpha(), 0.6);
    EXPECT_DOUBLE_EQ(takenRow->subtitleLabel()->alpha(), 0.6);
    EXPECT_TRUE(takenRow->tintColor()->isEqual(*brand));
    EXPECT_EQ(openRow->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
    ASSERT_TRUE(openRow->backgroundImageView()->image());
    EXPECT_EQ(openRow->backgroundImageView()->image()->size(), CGSizeMake(40, 40));
    EXPECT_DOUBLE_EQ(openRow->titleLabel()->alpha(), 1.0);
    EXPECT_TRUE(openRow->tintColor()->isEqual(*KavoniAppearance::sharedAppearance()->defaultTextColor()));
    picture(window, "DocumentAndTodoRows");
}

// The library draws its documents' pictures larger than the row's 70-point box (240 x 150):
// each shows whole, the passport down to its foot, not the middle of it that fits the box; a
// picture that fits keeps its own size.
TEST_F(DocumentCellsTest, TheDocumentsPictureShowsWholeInItsBox)
{
    struct Case {
        const char* why;
        long type;
        int width, height;
    };
    // The first two are sized as the library draws its pictures; the other two cover a portrait
    // picture and one already inside the box.
    const Case cases[] = {
        {"the library's passport", KVNDocument::Passport, 240, 150},
        {"the library's identity card", KVNDocument::IdCard, 240, 150},
        {"taller than wide", KVNDocument::DriversLicense, 60, 90},
        {"a picture that fits", KVNDocument::IdCard, 50, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto kind = document(c.type);
        // Added under the document's own image name, which is the name the cell loads.
        m_bundle->addImage(kind->documentImageName(), c.width, c.height);
        auto cell = makeCell<KVNDocumentSelectionCell>(320, 74);
        cell->updateWithDocument(kind);
        cell->layoutIfNeeded();
        auto box = cell->foregroundImageView();
        ASSERT_TRUE(box->image());
        const CGSize size = box->image()->size();
        // Computes where the image is drawn inside the box for the box's content mode and the
        // image's size.
        const CGRect shown = UIImageView::rectForContentMode(box->contentMode(), size, box->bounds());
        EXPECT_TRUE(kvn::test::liesInside(shown, box->bounds())) << "the picture in its box";
        EXPECT_NEAR(shown.size.width / shown.size.height, size.width / size.height, 0.01) << "not squeezed";
        // e.g. a 50 x 30 picture stays 50 x 30, while 240 x 150 shrinks to 70 x 43.75 and 60 x 90
        // to about 46.7 x 70.
        if (size.width <= 70 && size.height <= 70) {
            EXPECT_EQ(shown.size, size) << "at its own size";
        } else {
            EXPECT_NEAR(std::max(shown.size.width, shown.size.height), 70, 0.01) << "as large as the box lets it";
        }
    }
}

} // namespace

namespace {

// Made as the program starts, before any static the library makes on first use, so it is
// destroyed after all of them: a worker it holds back until then finds the process as the end
// of its exit leaves it, the last static gone.
class HeldUntilLastAtExit {
public:
    // Releases the held worker, then waits until its work has run, so that work happens during
    // this destructor.
    ~HeldUntilLastAtExit()
    {
        // Without a hold m_done has no state and waiting on it is not allowed, so nothing is done.
        if (!m_held)
            return;
        m_release.set_value();
        m_done.wait();
    }

    // Call at most once: a promise's future can be taken only once, and a second call would throw.
    void hold(std::function<void()> work)
    {
        m_held = true;
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                       [released = m_release.get_future().share(), work = std::move(work), this] {
                           // The work waits here until the destructor sets m_release.
                           released.wait();
                           work();
                           m_finished.set_value();
                       });
        m_done = m_finished.get_future();
    }

private:
    bool m_held = false;
    std::promise<void> m_release;
    std::promise<void> m_finished;
    std::future<void> m_done;
};

// A namespace-scope object, constructed during the program's static initialisation and destroyed
// in reverse order at exit.
HeldUntilLastAtExit g_heldUntilLastAtExit;

} // namespace

// A document row's blur runs on a worker, and the user may leave the app while it does: what it
// reaches, the screen, the drawing and the main queue it hands the blur back on, is still
// there once every static of the process has gone, whatever the exit's order.
TEST(DocumentCellsAtExit, ABlurStillRunningAsTheProcessEndsTouchesNothingFreed)
{
    // The child re-runs the test binary instead of forking a process that has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child passes only by exiting with code 0; the empty pattern matches any stderr output.
    EXPECT_EXIT(
        {
            UIGraphicsBeginImageContextWithOptions(CGSizeMake(120, 80), false, UIScreen::mainScreen()->scale());
            auto picture = UIGraphicsGetImageFromCurrentImageContext();
            UIGraphicsEndImageContext();
            auto keeper = std::make_shared<int>(0);
            g_heldUntilLastAtExit.hold([picture, weak = std::weak_ptr<int>(keeper)] {
                // The same resize and light effect a document row applies: shorter side to 70 at
                // scale 2, allowed to scale up.
                auto blurred = KVNExtensions::applyLightEffect(
                    KVNExtensions::resizedImageWithMinDimension_allowUpScale_withScale(picture, 70, true, 2));
                // The lambda does nothing, since only the handoff to the main queue during exit is
                // exercised; std::exit does not unwind the stack, so keeper still exists and the
                // weak reference has a live owner.
                kvn::postToMainQueue(weak, [blurred](int&) {});
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
