/*
 * Tracks the single on-screen keyboard and paints it. update() finds the input that wants it,
 * derives its frame from the main screen and the input's keyboard type, and posts a will/did
 * notification pair whenever it shows, changes height or hides. ResponderChange objects raise and
 * lower m_changeDepth; update() does nothing while that depth is above zero, and the outermost
 * object's destructor calls it once. m_visible, m_frame, m_type and the weak m_window are written
 * by update() and read by drawOverWindow, which paints the panel only over the window whose input
 * it serves.
 */
#include "UIKit/SoftwareKeyboard.h"

#include <string>
#include <vector>

#include "CoreGraphics/CGPath.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSParagraphStyle.h"
#include "UIKit/TextLayout.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace kvn {

SoftwareKeyboard& SoftwareKeyboard::shared()
{
    static SoftwareKeyboard keyboard;
    return keyboard;
}

double SoftwareKeyboard::heightForKeyboardType(UIKeyboardType type)
{
    switch (type) {
    case UIKeyboardTypeNumberPad:
    case UIKeyboardTypePhonePad:
    case UIKeyboardTypeDecimalPad:
    case UIKeyboardTypeASCIICapableNumberPad:
        // Any other type, including ones this switch does not name, gets the taller height.
        return 216; // digit pads have no suggestion bar
    default:
        return 260;
    }
}

SoftwareKeyboard::ResponderChange::ResponderChange() { ++SoftwareKeyboard::shared().m_changeDepth; }

SoftwareKeyboard::ResponderChange::~ResponderChange()
{
    auto& keyboard = SoftwareKeyboard::shared();
    // Example: the new responder's change raises the depth to 1, the old one resigning inside it
    // raises it to 2; the inner end drops to 1 and does nothing, the outer end drops to 0 and
    // judges once.
    if (--keyboard.m_changeDepth == 0)
        keyboard.update();
}

void SoftwareKeyboard::update()
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_changeDepth > 0)
        return;
    auto application = UIApplication::sharedApplication();
    auto windows = application->windows();
    // Putting the key window first lets its responder win over other windows' responders.
    if (auto key = application->keyWindow())
        windows.insert(windows.begin(), key);
    const UITextInputTraits* input = nullptr;
    std::shared_ptr<UIWindow> inputWindow;
    bool wantsKeyboard = false;
    for (const auto& window : windows) {
        if (!window || window->isHidden())
            continue;
        auto responder = window->firstResponder();
        // Only a responder that takes key presses counts; its traits are optional, and without
        // them the type falls back to the default.
        if (responder && dynamic_cast<UIKeyInput*>(responder.get())) {
            input = dynamic_cast<const UITextInputTraits*>(responder.get());
            inputWindow = window;
            wantsKeyboard = true;
            break;
        }
    }
    CGRect screen = UIScreen::mainScreen()->bounds();
    if (wantsKeyboard) {
        // The served window and type are stored before the early return, so a switch between
        // inputs of the same height moves the drawing without any notification.
        m_window = inputWindow;
        m_type = input ? input->keyboardType() : UIKeyboardTypeDefault;
        double height = heightForKeyboardType(m_type);
        // Example: on a 320 by 568 screen the default type gives end = (0, 308, 320, 260).
        CGRect end = CGRectMake(0, CGRectGetMaxY(screen) - height, screen.size.width, height);
        if (m_visible && end == m_frame)
            return;
        // When resizing, the animation starts from the old frame; when appearing, from just below
        // the screen at the new height.
        CGRect begin = m_visible ? m_frame : CGRectMake(0, CGRectGetMaxY(screen), screen.size.width, height);
        m_visible = true;
        m_frame = end;
        post(UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, begin, end);
    } else if (m_visible) {
        CGRect begin = m_frame;
        m_visible = false;
        // The end frame lies just below the screen at the old height; m_frame keeps the old value,
        // but frame() reports CGRectZero once m_visible is false.
        post(UIKeyboardWillHideNotification, UIKeyboardDidHideNotification, begin,
             CGRectMake(0, CGRectGetMaxY(screen), screen.size.width, begin.size.height));
    }
}

void SoftwareKeyboard::post(const std::string& will, const std::string& did, CGRect begin, CGRect end)
{
    // One user-info dictionary serves both notifications, so will and did carry the same begin and
    // end frames.
    NSDictionary info{
        {UIKeyboardFrameBeginUserInfoKey, begin},
        {UIKeyboardFrameEndUserInfoKey, end},
        {UIKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
        {UIKeyboardAnimationCurveUserInfoKey, kAnimationCurve},
        {UIKeyboardIsLocalUserInfoKey, true},
    };
    auto center = NSNotificationCenter::defaultCenter();
    // Both are posted back to back with no object, since the keyboard moves at once.
    center->postNotificationName_object_userInfo(will, nullptr, info);
    center->postNotificationName_object_userInfo(did, nullptr, info);
}

void SoftwareKeyboard::resetForTesting()
{
    m_visible = false;
    m_frame = CGRectZero;
    m_window.reset();
    m_changeDepth = 0;
}

void SoftwareKeyboard::drawOverWindow(const UIWindow& window, const CGContextRef& context) const
{
    auto served = m_window.lock();
    // Nothing is drawn while hidden, for any other window, or without a context.
    if (!m_visible || served.get() != &window || !context)
        return;
    // The window's coordinates are the screen's moved to its origin.
    CGRect frame = m_frame;
    // Example: a window whose origin is at y 20 sees a keyboard frame at screen y 308 drawn at
    // 288.
    frame.origin.x -= window.frame().origin.x;
    frame.origin.y -= window.frame().origin.y;
    CGContextSaveGState(context);
    CGContextSetRGBFillColor(context, 0xD1 / 255.0, 0xD4 / 255.0, 0xD9 / 255.0, 1);
    CGContextFillRect(context, frame);

    // Rows of key caps: a digit pad is four rows of three; letters are three rows of ten,
    // nine and seven, and a row with the space bar.
    const bool digits = heightForKeyboardType(m_type) == heightForKeyboardType(UIKeyboardTypeNumberPad);
    // What each cap says: the digit pad's last row is an empty cap, "0" and the delete key;
    // the letters' last row is the space bar.
    static const std::vector<std::vector<std::string>> digitCaps = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"", "0", "\u232B"}};
    static const std::vector<std::vector<std::string>> letterCaps = {{"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
                                                                     {"A", "S", "D", "F", "G", "H", "J", "K", "L"},
                                                                     {"Z", "X", "C", "V", "B", "N", "M"},
                                                                     {"space"}};
    const auto& caps = digits ? digitCaps : letterCaps;
    std::vector<int> rows;
    for (const auto& row : caps)
        rows.push_back(static_cast<int>(row.size()));
    // Letter keyboards leave larger bands above and below their rows than digit pads do.
    const CGFloat gap = 6, top = digits ? 6 : 50, bottom = digits ? 6 : 50;
    // Example: letters at height 260 give (260 - 50 - 50 - 6 * 3) / 4 = 35.5; a digit pad at 216
    // gives (216 - 12 - 18) / 4 = 46.5.
    const CGFloat rowHeight = (frame.size.height - top - bottom - gap * (rows.size() - 1)) / rows.size();
    // Example: a 320-wide letter keyboard has unit (320 - 6) / 10 = 31.4, a digit pad (320 - 6) /
    // 3.
    const CGFloat unit = (frame.size.width - gap) / (digits ? 3 : 10);
    auto centred = std::make_shared<NSMutableParagraphStyle>();
    centred->setAlignment(NSTextAlignmentCenter);
    const NSDictionary labelAttributes{{NSParagraphStyleAttributeName, std::shared_ptr<NSParagraphStyle>(centred)}};
    Text::LayoutOptions options;
    options.height = rowHeight;
    options.maximumNumberOfLines = 1;
    options.wrapping = Text::Wrapping::None;
    options.defaultColor = UIColor::blackColor();
    for (size_t r = 0; r < rows.size(); ++r) {
        // The space bar spans five keys; other rows are centred.
        const CGFloat keyWidth = rows[r] == 1 ? unit * 5 : unit;
        const CGFloat rowWidth = keyWidth * rows[r];
        // Example: the nine-key row is 282.6 wide and starts (320 - 282.6) / 2 = 18.7 in; the
        // space bar is 157 wide and starts 81.5 in.
        CGFloat x = frame.origin.x + (frame.size.width - rowWidth) / 2;
        const CGFloat y = frame.origin.y + top + r * (rowHeight + gap);
        options.width = keyWidth - gap;
        options.defaultFont = UIFont::systemFontOfSize(digits ? 26 : (rows[r] == 1 ? 16 : 22));
        for (int k = 0; k < rows[r]; ++k, x += keyWidth) {
            // Each cap is inset by half the gap on both sides, so neighbouring caps sit one gap
            // apart.
            const CGRect key = CGRectMake(x + gap / 2, y, keyWidth - gap, rowHeight);
            CGContextSetRGBFillColor(context, 1, 1, 1, 1);
            CGContextBeginPath(context);
            CGContextAddPath(context, CGPathCreateWithRoundedRect(key, 5, 5, nullptr));
            CGContextFillPath(context);
            // An empty label leaves its cap blank, as the digit pad's first bottom cap is.
            if (const std::string& label = caps[r][static_cast<size_t>(k)]; !label.empty())
                Text::TextLayout(NSAttributedString(label, labelAttributes), options).drawCentredVerticallyInRect(context, key);
        }
    }
    // Restoring the saved state keeps this fill colour out of whatever the caller draws next.
    CGContextRestoreGState(context);
}

} // namespace kvn
