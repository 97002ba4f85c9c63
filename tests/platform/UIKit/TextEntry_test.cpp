/*
 * Drives text fields and text views on the fixture's blank screen to check editing. It covers how
 * typed and deleted text passes through the delegate, when editing may begin and end, and what the
 * return key does. It also covers the software keyboard's notifications and its place in pictures
 * of the window, plus secure and scrolled drawing. The fixture builds one field with a recording
 * delegate and a target that logs each editing change with the text after it; tests add more
 * fields or text views under the same root view. Drawings are compared pixel by pixel or by ink
 * bounds, and the shared software keyboard is read for its frame and visibility.
 */
#include "UIKitTestFixture.h"

#include "Foundation/NSNotificationCenter.h"
#include "InkFixtures.h"
#include "Snapshot.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/Finger.h"
#include "UIKit/SoftwareKeyboard.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"

namespace {

// Whether two drawings match pixel for pixel.
bool same(const std::shared_ptr<UIImage>& a, const std::shared_ptr<UIImage>& b)
{
    // Walks the first image's size and compares every pixel; the first difference returns false.
    auto x = a->CGImage(), y = b->CGImage();
    for (size_t j = 0; j < x->height(); ++j)
        for (size_t i = 0; i < x->width(); ++i)
            if (x->pixelAt(i, j) != y->pixelAt(i, j))
                return false;
    return true;
}

// Writes down what the field asks and tells; refuses what its rules say.
struct FieldDelegate : UITextFieldDelegate {
    // Calls are logged in order as "didBegin", "shouldEnd", "didEnd", "shouldReturn" or "change
    // location,length 'replacement'", so tests compare the whole sequence; the should-begin answer
    // is not logged.
    std::vector<std::string> journal;
    bool digitsOnly = false;
    bool mayBegin = true;
    bool mayEnd = true;
    bool mayReturn = true;
    bool textFieldShouldBeginEditing(const std::shared_ptr<UITextField>&) override { return mayBegin; }
    void textFieldDidBeginEditing(const std::shared_ptr<UITextField>&) override { journal.push_back("didBegin"); }
    bool textFieldShouldEndEditing(const std::shared_ptr<UITextField>&) override
    {
        journal.push_back("shouldEnd");
        return mayEnd;
    }
    void textFieldDidEndEditing(const std::shared_ptr<UITextField>&) override { journal.push_back("didEnd"); }
    bool textField_shouldChangeCharactersInRange_replacementString(const std::shared_ptr<UITextField>& field, NSRange range,
                                                                   const std::string& string) override
    {
        journal.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + string + "'");
        // With digits enforced, a replacement holding any non-digit is refused; an empty
        // replacement, as from the delete key, still passes because find_first_not_of finds
        // nothing in it.
        return !digitsOnly || string.find_first_not_of("0123456789") == std::string::npos;
    }
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>&) override
    {
        journal.push_back("shouldReturn");
        return mayReturn;
    }
};

// Every keyboard notification, with its user info.
struct KeyboardJournal {
    std::vector<std::pair<std::string, NSDictionary>> posts;
    std::vector<std::shared_ptr<NSNotificationObserver>> observers;
    KeyboardJournal()
    {
        // Observes the four show and hide names with no object filter, so posts from any sender
        // are logged in arrival order with their user info.
        for (const auto& name :
             {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, UIKeyboardWillHideNotification, UIKeyboardDidHideNotification})
            observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
                name, nullptr, nullptr, [this](const NSNotification& n) { posts.emplace_back(n.name(), n.userInfo()); }));
    }
    // Removes each observer, because the blocks capture this journal and would otherwise write
    // into it after it is gone.
    ~KeyboardJournal()
    {
        for (const auto& observer : observers)
            NSNotificationCenter::defaultCenter()->removeObserver(observer);
    }
    // Only the names, for comparing the order of posts.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& [name, info] : posts)
            out.push_back(name);
        return out;
    }
};

} // namespace

class TextEntryTest : public UIKitTest {
protected:
    // Each test starts with a blank screen and a 200 by 40 field at (10, 10) under its root view.
    // The field has the recording delegate and a target that logs "changed <text>" on every
    // editing change, reading the text after the change applies.
    void SetUp() override
    {
        UIKitTest::SetUp();
        auto screen = showBlankScreen();
        window = screen.window;
        root = screen.view;
        field = addField(CGRectMake(10, 10, 200, 40));
        field->setDelegate(delegate);
        field->addTarget_action_forControlEvents(
            nullptr, [this](const std::shared_ptr<UIControl>&) { events.push_back("changed " + *field->text()); },
            UIControlEventEditingChanged);
    }

    // Puts the new field under the root view, so it is in the window and can take the keyboard.
    std::shared_ptr<UITextField> addField(CGRect frame)
    {
        auto f = std::make_shared<UITextField>();
        f->initWithFrame(frame);
        root->addSubview(f);
        return f;
    }

    // One insertText call per byte, so each key meets the delegate on its own and a refused key
    // drops only itself; a multi-byte character would be split, and the shown calls type only
    // ASCII.
    void type(const std::shared_ptr<UIKeyInput>& input, const std::string& text)
    {
        for (char c : text)
            input->insertText(std::string(1, c));
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> root;
    std::shared_ptr<UITextField> field;
    // Made per test with every permission granted and digits not enforced.
    std::shared_ptr<FieldDelegate> delegate = std::make_shared<FieldDelegate>();
    std::vector<std::string> events;
};

TEST_F(TextEntryTest, TypingGoesThroughTheDelegateAndReplacesTheSelection)
{
    // Before editing begins the insertion is ignored.
    field->insertText("x");
    EXPECT_EQ(field->text(), "") << "a field that is not editing takes no keys";

    ASSERT_TRUE(field->becomeFirstResponder());
    // With digits enforced, "1a2" reaches the delegate as three keys; the "a" is refused, leaving
    // "12" and only two change events.
    delegate->digitsOnly = true;
    type(field, "1a2");
    EXPECT_EQ(field->text(), "12");
    EXPECT_EQ(events, (std::vector<std::string>{"changed 1", "changed 12"})) << "a refused key sends no change";

    // Typing replaces the selection; the delete key takes the selection, then one character.
    field->setSelectedRange(NSMakeRange(0, 1));
    // The selected "1" of "12" is replaced, giving "92".
    field->insertText("9");
    EXPECT_EQ(field->text(), "92");
    delegate->digitsOnly = false;
    // Ranges count bytes: "añb" is four bytes in UTF-8, with "ñ" at offsets 1 and 2.
    field->setText("añb");
    field->setSelectedRange(NSMakeRange(2, 0)); // inside "ñ": moved to its start
    EXPECT_EQ(field->selectedRange(), NSMakeRange(1, 0));
    // A length of NSNotFound runs past the end; from offset 3 in four bytes it is cut to length 1.
    field->setSelectedRange(NSMakeRange(3, NSNotFound));
    EXPECT_EQ(field->selectedRange(), NSMakeRange(3, 1)) << "clamped to the text";
    field->setSelectedRange(NSMakeRange(3, 0));
    delegate->journal.clear();
    // With the caret at 3, just after "ñ", the delete key removes bytes 1 and 2 together, asked of
    // the delegate as one change at 1 of length 2.
    field->deleteBackward();
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(delegate->journal, (std::vector<std::string>{"change 1,2 ''"})) << "the whole two-byte character";

    // Bad input from the keyboard or the code is refused, and the text stays.
    field->insertText(std::string("\xC3", 1));
    // Neither the byte string inserted just above nor this one set from code is whole UTF-8 text;
    // both are refused and "ab" stays.
    field->setText(std::string("\xFF"));
    EXPECT_EQ(field->text(), "ab");
    // The caret is still at 1 after the deletion, so "c d" goes between "a" and "b", with the line
    // break turned into a space.
    field->insertText("c\nd");
    EXPECT_EQ(field->text(), "ac db") << "typed at the caret after the deletion; a pasted line break is a space";
}

TEST_F(TextEntryTest, EditingBeginsAndEndsAsTheDelegateAllows)
{
    // Begin and end control events are logged apart from the delegate's journal.
    std::vector<std::string> controlEvents;
    field->addTarget_action_forControlEvents(
        nullptr, [&](const std::shared_ptr<UIControl>&) { controlEvents.push_back("begin"); }, UIControlEventEditingDidBegin);
    field->addTarget_action_forControlEvents(
        nullptr, [&](const std::shared_ptr<UIControl>&) { controlEvents.push_back("end"); }, UIControlEventEditingDidEnd);

    // A delegate refusing to begin makes becomeFirstResponder fail.
    delegate->mayBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    delegate->mayBegin = true;

    // A tap begins editing.
    Automation::Finger finger(window);
    // Down and up at (20, 20), inside the field's frame, acts as a tap.
    finger.down(CGPointMake(20, 20));
    finger.up();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(window->firstResponder(), field);

    // Another field can take over only when this one may end.
    auto other = addField(CGRectMake(10, 100, 200, 40));
    // With the delegate refusing to end, the other field can't take over and a non-forced
    // endEditing on the root fails too; each refusal logs one "shouldEnd".
    delegate->mayEnd = false;
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(root->endEditing(false));
    EXPECT_TRUE(root->endEditing(true)) << "forced: the delegate is not asked";
    EXPECT_FALSE(field->isEditing());
    delegate->mayEnd = true;
    // Begin from the tap, two refused asks to end, then the forced end's didEnd without a third
    // ask.
    EXPECT_EQ(delegate->journal, (std::vector<std::string>{"didBegin", "shouldEnd", "shouldEnd", "didEnd"}));
    // The refused attempts send no control events, so only one begin and one end appear.
    EXPECT_EQ(controlEvents, (std::vector<std::string>{"begin", "end"}));

    // A disabled field cannot begin; a field that leaves the window ends its editing.
    field->setEnabled(false);
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_TRUE(other->becomeFirstResponder());
    // Removing the editing field from its superview ends editing and leaves the window with no
    // first responder.
    other->removeFromSuperview();
    EXPECT_FALSE(other->isEditing());
    EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST_F(TextEntryTest, TheReturnKeyAsksTheDelegateAndEndsOnExitWhenSomeoneListens)
{
    // Return with no target for end-on-exit leaves the field editing.
    ASSERT_TRUE(field->becomeFirstResponder());
    field->insertText("\n");
    EXPECT_TRUE(field->isFirstResponder()) << "nobody listens for the end on exit";

    int exits = 0;
    // Once a target listens, the return key asks the delegate first, and a refusal stops the exit.
    field->addTarget_action_forControlEvents(
        nullptr, [&](const std::shared_ptr<UIControl>&) { ++exits; }, UIControlEventEditingDidEndOnExit);
    delegate->mayReturn = false;
    field->insertText("\n");
    EXPECT_EQ(exits, 0);
    delegate->mayReturn = true;
    // Allowed, the exit action runs once and the field resigns; the newline never enters the text.
    field->insertText("\n");
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "") << "the return key types nothing into a field";
}

// A picture of the window shows the keyboard where screens made room for it, not an empty
// band; it goes with the keyboard.
TEST_F(TextEntryTest, APictureShowsTheKeyboardOverTheWindowItServes)
{
    // The window fills the screen, as the app's does.
    const CGRect screen = UIScreen::mainScreen()->bounds();
    // A full-screen white window, so any non-white pixel in its picture was drawn over it.
    window->setFrame(screen);
    window->setBackgroundColor(UIColor::whiteColor());
    // Renders the whole window at scale 1, after screen updates.
    auto picture = [&] {
        return fixtures::render(window->bounds().size, 1, [&] { window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true); });
    };
    // A pixel is "grey" when any of its three lower bytes is below 0xFF, so anything but pure
    // white counts.
    auto grey = [](const UIImage& image, CGPoint point) {
        uint32_t p = image.CGImage()->pixelAt(size_t(point.x), size_t(point.y));
        return (p & 0xFF) != 0xFF || ((p >> 8) & 0xFF) != 0xFF || ((p >> 16) & 0xFF) != 0xFF;
    };
    // Two points from the bottom lies inside a keyboard at the bottom; 270 points up lies above
    // the 260-high frame the default keyboard takes in the notification test.
    const CGPoint belowTheKeys = CGPointMake(2, CGRectGetMaxY(screen) - 2);
    const CGPoint aboveTheKeyboard = CGPointMake(2, CGRectGetMaxY(screen) - 270);
    EXPECT_FALSE(grey(*picture(), belowTheKeys)) << "no keyboard before editing";

    ASSERT_TRUE(field->becomeFirstResponder());
    auto shown = picture();
    EXPECT_TRUE(grey(*shown, belowTheKeys)) << "the keyboard's panel at the bottom";
    EXPECT_FALSE(grey(*shown, aboveTheKeyboard)) << "and nothing above its frame";

    // Another window is drawn without it.
    auto other = showBlankScreen();
    // A second window, made while the keyboard is up, draws no keyboard at the same bottom point.
    other.window->setFrame(screen);
    other.window->setBackgroundColor(UIColor::whiteColor());
    auto otherPicture =
        fixtures::render(other.window->bounds().size, 1, [&] { other.window->drawViewHierarchyInRect_afterScreenUpdates(other.window->bounds(), true); });
    EXPECT_FALSE(grey(*otherPicture, belowTheKeys));

    // Once the field resigns, the window's picture is white at the bottom again.
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(grey(*picture(), belowTheKeys)) << "gone with the keyboard";
}

TEST_F(TextEntryTest, TheDigitPadsCapsSayWhatTheyType)
{
    const CGRect screen = UIScreen::mainScreen()->bounds();
    window->setFrame(screen);
    // A number pad, whose frame is read from the shared software keyboard once it is up.
    field->setKeyboardType(UIKeyboardTypeNumberPad);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto shown = fixtures::render(window->bounds().size, 1, [&] { window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true); });
    const CGRect pad = kvn::SoftwareKeyboard::shared().frame();
    // Dark pixels in the middle of each of the four rows of three caps: a label's ink.
    auto inked = [&](int row, int column) {
        // The pad is split into 4 rows by 3 columns, and only the middle half of each cell is
        // scanned each way, so borders between caps don't count; for a pad 216 high a row is 54,
        // and row 0 is scanned from 13.5 to 40.5 below its top.
        const double width = pad.size.width / 3, height = pad.size.height / 4;
        int dark = 0;
        for (double y = pad.origin.y + height * (row + 0.25); y < pad.origin.y + height * (row + 0.75); ++y)
            for (double x = pad.origin.x + width * (column + 0.25); x < pad.origin.x + width * (column + 0.75); ++x) {
                uint32_t p = shown->CGImage()->pixelAt(size_t(x), size_t(y));
                // Dark means all three lower bytes are below 0x80.
                dark += (p & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && ((p >> 16) & 0xFF) < 0x80;
            }
        return dark > 0;
    };
    // Every cell must hold ink except the first one of the fourth row, which must hold none.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(inked(row, column), !(row == 3 && column == 0)) << "row " << row << ", column " << column;
}

TEST_F(TextEntryTest, KeyboardNotificationsCarryItsFrame)
{
    // Made before any field edits, so it logs every post in this test; its destructor removes its
    // observers when the test ends.
    KeyboardJournal journal;
    CGRect screen = UIScreen::mainScreen()->bounds();
    auto numbers = addField(CGRectMake(10, 100, 200, 40));
    numbers->setKeyboardType(UIKeyboardTypeNumberPad);
    auto plain = addField(CGRectMake(10, 200, 200, 40));

    ASSERT_TRUE(field->becomeFirstResponder());
    // Showing posts will-show, then did-show, and nothing else.
    ASSERT_EQ(journal.names(), (std::vector<std::string>{UIKeyboardWillShowNotification, UIKeyboardDidShowNotification}));
    const auto& info = journal.posts.front().second;
    ASSERT_NE(NSDictionaryValue<CGRect>(info, UIKeyboardFrameEndUserInfoKey), nullptr);
    CGRect end = *NSDictionaryValue<CGRect>(info, UIKeyboardFrameEndUserInfoKey);
    // The keyboard ends 260 high across the screen's width, flush with the bottom, and starts the
    // same size just below the screen.
    EXPECT_EQ(end, CGRectMake(0, CGRectGetMaxY(screen) - 260, screen.size.width, 260));
    EXPECT_EQ(*NSDictionaryValue<CGRect>(info, UIKeyboardFrameBeginUserInfoKey),
              CGRectMake(0, CGRectGetMaxY(screen), screen.size.width, 260));
    EXPECT_EQ(*NSDictionaryValue<double>(info, UIKeyboardAnimationDurationUserInfoKey), 0.25);
    EXPECT_EQ(*NSDictionaryValue<long>(info, UIKeyboardAnimationCurveUserInfoKey), 7);
    // The shared keyboard's frame is the end frame that was announced.
    EXPECT_EQ(kvn::SoftwareKeyboard::shared().frame(), end);

    // From field to field of the same kind the keyboard stays; a digit pad is lower.
    journal.posts.clear();
    // Moving to another field with the default keyboard posts nothing; moving to the number pad
    // shows again at 216 high.
    ASSERT_TRUE(plain->becomeFirstResponder());
    EXPECT_TRUE(journal.posts.empty());
    ASSERT_TRUE(numbers->becomeFirstResponder());
    ASSERT_EQ(journal.names(), (std::vector<std::string>{UIKeyboardWillShowNotification, UIKeyboardDidShowNotification}));
    EXPECT_EQ(NSDictionaryValue<CGRect>(journal.posts.front().second, UIKeyboardFrameEndUserInfoKey)->size.height, 216);

    // Resigning hides it, to below the screen.
    journal.posts.clear();
    // Resigning posts will-hide and did-hide, with the end frame's top at the screen's bottom
    // edge.
    ASSERT_TRUE(numbers->resignFirstResponder());
    ASSERT_EQ(journal.names(), (std::vector<std::string>{UIKeyboardWillHideNotification, UIKeyboardDidHideNotification}));
    EXPECT_EQ(NSDictionaryValue<CGRect>(journal.posts.front().second, UIKeyboardFrameEndUserInfoKey)->origin.y, CGRectGetMaxY(screen));
    EXPECT_FALSE(kvn::SoftwareKeyboard::shared().isVisible());

    // A field that leaves the window takes the keyboard with it; resigning again posts nothing.
    ASSERT_TRUE(plain->becomeFirstResponder());
    journal.posts.clear();
    // Removing the editing field from the window hides the keyboard with the same two posts.
    plain->removeFromSuperview();
    EXPECT_EQ(journal.names(), (std::vector<std::string>{UIKeyboardWillHideNotification, UIKeyboardDidHideNotification}));
    // Resigning afterwards succeeds but posts nothing: still two posts.
    EXPECT_TRUE(plain->resignFirstResponder());
    EXPECT_EQ(journal.posts.size(), 2u);
}

TEST_F(TextEntryTest, SecureEntryDrawsBulletsNotTheText)
{
    // Draws a field's rect into a 200 by 40 image at scale 1, for comparing pixels.
    auto draw = [](const std::shared_ptr<UITextField>& f) {
        return fixtures::render(CGSizeMake(200, 40), 1, [&] { f->drawRect(f->bounds()); });
    };
    // With secure entry, "pin1" and "wxyz" must draw identically and leave ink, three characters
    // must draw differently, and "pin1" drawn plainly must not look like its bullets.
    field->setSecureTextEntry(true);
    field->setText("pin1");
    auto secret = draw(field);
    field->setText("wxyz");
    EXPECT_TRUE(same(secret, draw(field))) << "four characters look alike, whatever they are";
    EXPECT_FALSE(fixtures::inkBounds(*secret).size.width == 0);
    field->setText("wxy");
    EXPECT_FALSE(same(secret, draw(field))) << "but their number shows";
    field->setSecureTextEntry(false);
    field->setText("pin1");
    EXPECT_FALSE(same(secret, draw(field)));
}

TEST_F(TextEntryTest, AFieldBeingEditedKeepsTheCaretInSight)
{
    // Ink at both ends of a text far wider than the field: which end shows tells what is in sight.
    const std::string text = "W" + std::string(120, ' ') + "W";
    auto ink = [&] { return fixtures::inkBounds(*fixtures::render(CGSizeMake(200, 40), 1, [&] { field->drawRect(field->bounds()); })); };
    field->setText(text);
    ASSERT_FALSE(field->isEditing());
    // Not editing, the ink ends left of 40, so only the first W shows.
    EXPECT_LT(CGRectGetMaxX(ink()), 40) << "not edited, the text shows from its start";

    ASSERT_TRUE(field->becomeFirstResponder());
    // Editing puts the caret at the end, so the last W is drawn past 150 and ends by 200.5, inside
    // the 200-wide field.
    EXPECT_GT(ink().origin.x, 150) << "edited with the caret at the end, the end shows";
    EXPECT_LE(CGRectGetMaxX(ink()), 200.5) << "and stays inside the field";

    // The caret back at the start brings the first W into view again.
    field->setSelectedRange(NSMakeRange(0, 0));
    EXPECT_LT(CGRectGetMaxX(ink()), 40) << "the caret back at the start brings the start back";

    // "W W" fits, so its ink stays left of 60 even while editing.
    field->setText("W W");
    EXPECT_LT(CGRectGetMaxX(ink()), 60) << "a text that fits does not move";
}

TEST_F(TextEntryTest, TextViewTakesLinesThroughItsDelegate)
{
    // Refuses exactly "!" and counts every change that goes through.
    struct ViewDelegate : UITextViewDelegate {
        int changes = 0;
        bool textView_shouldChangeTextInRange_replacementText(const std::shared_ptr<UITextView>&, NSRange, const std::string& text) override
        {
            return text != "!";
        }
        void textViewDidChange(const std::shared_ptr<UITextView>&) override { ++changes; }
    };
    auto viewDelegate = std::make_shared<ViewDelegate>();
    auto textView = std::make_shared<UITextView>();
    textView->initWithFrame(CGRectMake(0, 300, 200, 100));
    textView->setDelegate(viewDelegate);
    root->addSubview(textView);

    // A text view that is not editable refuses to become first responder.
    textView->setEditable(false);
    EXPECT_FALSE(textView->becomeFirstResponder());
    textView->setEditable(true);
    Automation::Finger finger(window);
    // A tap at (50, 350), inside the view's frame from y 300 to 400, begins editing and brings up
    // the keyboard.
    finger.down(CGPointMake(50, 350));
    finger.up();
    ASSERT_TRUE(textView->isFirstResponder());
    EXPECT_TRUE(kvn::SoftwareKeyboard::shared().isVisible());

    // Seven keys with one refused give six changes and "hi\nyou": unlike a field, a text view
    // keeps the line break.
    type(textView, "hi!\nyou");
    EXPECT_EQ(textView->text(), "hi\nyou");
    EXPECT_EQ(viewDelegate->changes, 6);

    // Typed into attributed text, characters take the attributes before them.
    auto attributed =
        std::make_shared<NSMutableAttributedString>("red", NSDictionary{{NSForegroundColorAttributeName, UIColor::redColor()}});
    // "red" in red then "blue" in blue, with the caret placed between them at 3.
    attributed->appendAttributedString(NSAttributedString("blue", {{NSForegroundColorAttributeName, UIColor::blueColor()}}));
    textView->setAttributedText(attributed);
    textView->setSelectedRange(NSMakeRange(3, 0));
    // In "reddishblue", index 5 is inside "dish" and takes the red of the "d" before it; index 8
    // is inside "blue" and stays blue.
    textView->insertText("dish");
    EXPECT_EQ(textView->text(), "reddishblue");
    auto colour = [&](size_t i) {
        return std::any_cast<std::shared_ptr<UIColor>>(
            textView->attributedText()->attributesAtIndex_effectiveRange(i).at(NSForegroundColorAttributeName));
    };
    EXPECT_EQ(*colour(5), *UIColor::redColor());
    EXPECT_EQ(*colour(8), *UIColor::blueColor());

    // Made read-only while editing, it stops and the keyboard goes.
    textView->setEditable(false);
    // Editing turned off mid-edit has resigned the view and hidden the keyboard.
    EXPECT_FALSE(textView->isFirstResponder());
    EXPECT_FALSE(kvn::SoftwareKeyboard::shared().isVisible());
}

TEST_F(TextEntryTest, TextViewScrollsTextTallerThanItself)
{
    auto textView = std::make_shared<UITextView>();
    textView->initWithFrame(CGRectMake(0, 300, 200, 60));
    root->addSubview(textView);
    // Eight lines in a 60-high view: the content grows taller than the view, and its height must
    // equal what sizeThatFits gives at the view's 200 width.
    textView->setText("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight");
    ASSERT_GT(textView->contentSize().height, 60);
    EXPECT_EQ(textView->contentSize().height, textView->sizeThatFits(CGSizeMake(200, 0)).height);

    // A swipe up from y 350 to 310 inside the view; the offset must end above zero and no further
    // than its maximum.
    ASSERT_TRUE(Automation::Driver::swipe(window, CGPointMake(100, 350), CGPointMake(100, 310), 8));
    runFor(2);
    EXPECT_GT(textView->contentOffset().y, 0);
    EXPECT_LE(textView->contentOffset().y, textView->maximumContentOffset().y);
    EXPECT_FALSE(textView->isFirstResponder()) << "a drag is no tap";

    // The text moved with the content: the view shows other pixels than at the top.
    auto scrolled = fixtures::snapshot(window);
    textView->setContentOffset(CGPointZero);
    EXPECT_FALSE(same(scrolled, fixtures::snapshot(window)));

    // Short text leaves nothing to scroll.
    textView->setText("one");
    // One line fits in 60 points, so the maximum offset drops back to zero.
    EXPECT_EQ(textView->maximumContentOffset().y, 0);
}
