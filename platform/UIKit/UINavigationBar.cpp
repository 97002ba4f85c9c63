/*
 * Draws a navigation bar's back, left and right button titles and its title for the top screen of
 * its navigation controller, and puts touch targets that draw nothing over the buttons. content()
 * works out from the navigation stack what each side shows and where the title fits. drawRect and
 * backButtonTitle call it afresh on each use, and layoutSubviews uses it to place the back target.
 * layoutSubviews also keeps a backdrop above the bar for the area behind the status bar. It
 * rebuilds the targets only when a key built from the top screen, its items, the tint and the
 * bounds changes. The bar takes no touches during transitions.
 */
#include "UIKit/UINavigationBar.h"

#include <algorithm>
#include <cmath>

#include "UIKit/TextLayout.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITouch.h"

using BarText = UINavigationBar::BarText;

namespace {

constexpr CGFloat kBarFontSize = 17;
// Space between each end of the bar and the button text nearest it.
constexpr CGFloat kEdgeMargin = 8;
// Space between a side's text and the title.
constexpr CGFloat kTitleGap = 8;
// Largest side of the close glyph, and the width it takes in place of text.
constexpr CGFloat kCloseGlyphSide = 30;

// One line of bar text, cut with "…" at `width`.
Text::TextLayout layOut(const BarText& text, CGFloat width, NSTextAlignment alignment)
{
    Text::LayoutOptions options;
    options.width = width;
    // Bar text is always a single line, cut at the end.
    options.wrapping = Text::Wrapping::None;
    options.truncation = Text::Truncation::Tail;
    options.defaultFont = text.font;
    options.defaultColor = text.color;
    options.alignment = alignment;
    return Text::TextLayout(NSAttributedString(text.text), options);
}

std::optional<BarText> buttonText(const std::shared_ptr<UIBarButtonItem>& item, const std::shared_ptr<UIColor>& tint)
{
    // No item, or no non-empty title, yields no text: that side stays empty and gets no touch
    // target.
    if (!item)
        return std::nullopt;
    auto title = item->shownTitle();
    if (!title || title->empty())
        return std::nullopt;
    auto font = item->style() == UIBarButtonItemStyle::Done ? UIFont::boldSystemFontOfSize(kBarFontSize) : UIFont::systemFontOfSize(kBarFontSize);
    // A disabled item uses the tint at 35% alpha. drawBarText later reads any alpha below 1 as
    // disabled when it draws the close glyph.
    return BarText{*title, font, item->isEnabled() ? tint : tint->colorWithAlphaComponent(0.35), item->showsCloseGlyph()};
}

// The width a bar text takes on the bar.
CGFloat shownWidth(const BarText& text, CGFloat width, NSTextAlignment alignment)
{
    // A close glyph takes at most 30 points whatever its title says, and less if the box is
    // narrower.
    if (text.closeGlyph)
        return std::min(width, kCloseGlyphSide);
    return layOut(text, width, alignment).usedRect().size.width;
}

// The close glyph: a light grey disc with a dark grey cross, centred vertically in `box` at
// its left or right end.
void drawCloseGlyph(const CGContextRef& context, CGRect box, NSTextAlignment alignment, bool enabled)
{
    // The glyph shrinks to fit the box; a box of zero or negative size draws nothing.
    CGFloat side = std::min({kCloseGlyphSide, box.size.width, box.size.height});
    if (side <= 0)
        return;
    // With left alignment the glyph sits at the box's left edge; with any other alignment it sits
    // at the right end.
    CGFloat x = alignment == NSTextAlignmentLeft ? box.origin.x : box.origin.x + box.size.width - side;
    CGRect disc = CGRectMake(x, box.origin.y + (box.size.height - side) / 2, side, side);
    CGContextSaveGState(context);
    CGContextSetAlpha(context, enabled ? 1.0 : 0.35);
    CGContextSetRGBFillColor(context, 0.46, 0.46, 0.5, 0.12);
    CGPoint c = CGPointMake(CGRectGetMidX(disc), CGRectGetMidY(disc));
    CGContextBeginPath(context);
    CGContextAddArc(context, c.x, c.y, side / 2, 0, 2 * M_PI, 0);
    CGContextFillPath(context);
    // The arms are 17% of the side: at side 30 they reach 5.1 points from the centre, giving a
    // cross about 10 points across.
    CGFloat arm = side * 0.17;
    CGContextSetRGBStrokeColor(context, 0.24, 0.24, 0.26, 0.6);
    CGContextSetLineWidth(context, 2.5);
    CGContextSetLineCap(context, kCGLineCapRound);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, c.x - arm, c.y - arm);
    CGContextAddLineToPoint(context, c.x + arm, c.y + arm);
    CGContextMoveToPoint(context, c.x + arm, c.y - arm);
    CGContextAddLineToPoint(context, c.x - arm, c.y + arm);
    CGContextStrokePath(context);
    CGContextRestoreGState(context);
}

void drawBarText(const CGContextRef& context, const BarText& text, CGRect box, NSTextAlignment alignment)
{
    if (text.closeGlyph)
        drawCloseGlyph(context, box, alignment, text.color->alpha() >= 1);
    else
        layOut(text, box.size.width, alignment).drawCentredVerticallyInRect(context, box);
}

// The touch target over a bar button's title. It draws nothing (the bar draws the titles) and
// reads the item's title and state live, since screens retitle their items after set-up.
class BarButtonTarget : public UIView {
public:
    explicit BarButtonTarget(std::shared_ptr<UIBarButtonItem> item) : m_item(std::move(item)) {}

    std::optional<std::string> accessibilityLabel() const override { return m_item->shownTitle(); }

    // Left empty: only the end of a touch acts on these targets.
    void touchesBegan_withEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
    void touchesMoved_withEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
    void touchesCancelled_withEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {}
    void touchesEnded_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override
    {
        // The action fires once, for the first ending touch that lies inside the bounds; touches
        // lifted outside send nothing.
        auto self = shared_from_this();
        for (const auto& touch : touches)
            if (CGRectContainsPoint(bounds(), touch->locationInView(self))) {
                // The action may pop this bar's screen: keep the item until it has run.
                auto item = m_item;
                item->sendAction();
                return;
            }
    }

private:
    std::shared_ptr<UIBarButtonItem> m_item;
};

// The back button's target. Whether the back button shows, and what it is called, are read
// when asked: a screen hides its back button (or shows it again) without the bar being laid
// out. It is named after the screen it goes back to, without the arrow ("Back" when only the
// arrow shows), and takes no touch while hidden.
class BackButtonTarget : public BarButtonTarget {
public:
    BackButtonTarget(std::shared_ptr<UIBarButtonItem> item, std::weak_ptr<UINavigationBar> bar)
        : BarButtonTarget(std::move(item)), m_bar(std::move(bar))
    {
    }

    std::optional<std::string> accessibilityLabel() const override
    {
        // If the bar has gone, there is no label.
        auto bar = m_bar.lock();
        auto back = bar ? bar->backButtonTitle() : std::nullopt;
        if (!back)
            return std::nullopt;
        const std::string arrow = "\u2039 ";
        // Drops the arrow and its trailing space: the arrow followed by " Settings" gives
        // "Settings". The lone arrow has no trailing space, so it gives "Back".
        return back->starts_with(arrow) ? back->substr(arrow.size()) : std::string("Back");
    }

    bool pointInside_withEvent(CGPoint point, const std::shared_ptr<UIEvent>& event) const override
    {
        // A back button with no current title, whether hidden or no longer shown, refuses the
        // point, so the tap falls through.
        return accessibilityLabel() && BarButtonTarget::pointInside_withEvent(point, event);
    }

private:
    std::weak_ptr<UINavigationBar> m_bar;
};

} // namespace

UINavigationBar::UINavigationBar() = default;
UINavigationBar::~UINavigationBar() = default;

void UINavigationBar::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    // The style is applied after the base initialisation, so the background colour is set on the
    // initialised view.
    applyStyle();
}

void UINavigationBar::setBarStyle(UIBarStyle style)
{
    if (style == m_barStyle)
        return;
    m_barStyle = style;
    applyStyle();
    // The navigation controller, if there is one, is asked to update its status bar appearance
    // after the style changes.
    if (auto navigationController = m_navigationController.lock())
        navigationController->setNeedsStatusBarAppearanceUpdate();
}

void UINavigationBar::applyStyle()
{
    // Black uses near-black white 0.1; every other style uses white 0.97.
    setBackgroundColor(m_barStyle == UIBarStyle::Black ? UIColor::colorWithWhite_alpha(0.1, 1.0)
                                                       : UIColor::colorWithWhite_alpha(0.97, 1.0));
}

void UINavigationBar::setBackgroundColor(std::shared_ptr<UIColor> color)
{
    UIView::setBackgroundColor(color);
    // The backdrop gets the same colour, so the strip behind the status bar matches the bar.
    if (m_statusBarBackdrop)
        m_statusBarBackdrop->setBackgroundColor(std::move(color));
}

void UINavigationBar::setExtentBehindStatusBar(double height)
{
    // Negative extents count as 0, and an unchanged extent skips the relayout.
    height = std::max(0.0, height);
    if (height == m_extentBehindStatusBar)
        return;
    m_extentBehindStatusBar = height;
    setNeedsLayout();
}

void UINavigationBar::layoutSubviews()
{
    UIView::layoutSubviews();
    if (m_extentBehindStatusBar > 0) {
        // The backdrop is created on first need, at index 0 behind the targets, and takes no
        // touches.
        if (!m_statusBarBackdrop) {
            m_statusBarBackdrop = std::make_shared<UIView>();
            m_statusBarBackdrop->initWithFrame(CGRectZero);
            m_statusBarBackdrop->setUserInteractionEnabled(false);
            m_statusBarBackdrop->setBackgroundColor(backgroundColor());
            insertSubview_atIndex(m_statusBarBackdrop, 0);
        }
        // It sits above the bar at a negative y: with an extent of 20 and a width of 375 its frame
        // is (0, -20, 375, 20). When the extent returns to 0 it is removed.
        m_statusBarBackdrop->setFrame(CGRectMake(0, -m_extentBehindStatusBar, bounds().size.width, m_extentBehindStatusBar));
    } else if (m_statusBarBackdrop) {
        m_statusBarBackdrop->removeFromSuperview();
        m_statusBarBackdrop = nullptr;
    }
    auto navigationController = m_navigationController.lock();
    // With no controller or an empty stack there is no item, and the key stays empty.
    const bool hasScreen = navigationController && !navigationController->viewControllers().empty();
    auto item = hasScreen ? navigationController->viewControllers().back()->navigationItem() : nullptr;
    CGRect box = bounds();
    std::string key;
    if (item) {
        auto describeColour = [](const std::shared_ptr<UIColor>& colour) {
            CGFloat r = 0, g = 0, b = 0, a = 0;
            if (colour)
                colour->getRed_green_blue_alpha(&r, &g, &b, &a);
            return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a);
        };
        auto describe = [&](const std::shared_ptr<UIBarButtonItem>& barItem) {
            auto text = buttonText(barItem, tintColor());
            // The item is identified by its address plus its shown title, so both swapping an item
            // and retitling it change the key.
            return std::to_string(reinterpret_cast<uintptr_t>(barItem.get())) + ":" + (text ? text->text : std::string()) + "|";
        };
        // Besides the items, the key covers the top screen's identity, the tint (which sets the
        // button colours) and the bounds (which place the targets).
        key = std::to_string(reinterpret_cast<uintptr_t>(navigationController->viewControllers().back().get())) + "|" +
              describe(item->leftBarButtonItem()) + describe(item->rightBarButtonItem()) +
              describeColour(tintColor()) + "|" + std::to_string(box.origin.x) + "," +
              std::to_string(box.origin.y) + "," + std::to_string(box.size.width) + "," + std::to_string(box.size.height);
    }
    // An equal key means the existing targets still match, so they are kept as they are.
    if (key == m_itemTargetsKey)
        return;
    m_itemTargetsKey = key;
    for (const auto& target : m_itemTargets)
        target->removeFromSuperview();
    m_itemTargets.clear();
    // Without an item the old targets are gone and no new ones are added.
    if (!item)
        return;
    // Each side gets at most half the bar less the edge margin.
    CGFloat half = std::max(0.0, box.size.width / 2 - kEdgeMargin);
    auto addTarget = [&](const std::shared_ptr<UIBarButtonItem>& barItem, NSTextAlignment alignment, bool isBack = false) {
        auto text = buttonText(barItem, tintColor());
        if (!text)
            return;
        // The title's width plus the margin on each side, as wide as a finger at least.
        CGFloat width = std::min(half + kEdgeMargin, std::max<CGFloat>(44, shownWidth(*text, half, alignment) + 2 * kEdgeMargin));
        // A right-side target ends at the bar's right edge.
        CGFloat x = alignment == NSTextAlignmentLeft ? box.origin.x : box.origin.x + box.size.width - width;
        auto target = isBack ? std::make_shared<BackButtonTarget>(barItem, std::static_pointer_cast<UINavigationBar>(shared_from_this()))
                             : std::make_shared<BarButtonTarget>(barItem);
        target->initWithFrame(CGRectMake(x, box.origin.y, width, box.size.height));
        target->setIsAccessibilityElement(true);
        addSubview(target);
        m_itemTargets.push_back(target);
    };
    addTarget(item->leftBarButtonItem(), NSTextAlignmentLeft);
    addTarget(item->rightBarButtonItem(), NSTextAlignmentRight);
    // Passing true builds the back target even while the back button is hidden; BackButtonTarget
    // then refuses touches until it shows again. The back button appears only when there is no
    // left item, so the two never both claim the left side.
    if (auto back = content(true); back.leftIsBack) {
        // The back button goes back one screen. The tap is judged when it comes: the screen may
        // have hidden its back button, or been left, since this layout.
        std::weak_ptr<UINavigationController> weakNavigation = navigationController;
        // Weak references keep the action from holding the controller or the screen alive.
        std::weak_ptr<UIViewController> shownFor = navigationController->viewControllers().back();
        auto backItem = std::make_shared<UIBarButtonItem>();
        backItem->initWithTitle_style_target_action(back.left->text, UIBarButtonItemStyle::Plain, nullptr,
                                                    [weakNavigation, shownFor](const std::shared_ptr<UIBarButtonItem>&) {
                                                        auto navigation = weakNavigation.lock();
                                                        auto screen = shownFor.lock();
                                                        // The pop happens only if the screen is still on top
                                                        // and still shows its back button when the tap
                                                        // arrives.
                                                        if (!navigation || !screen || navigation->topViewController() != screen ||
                                                            screen->navigationItem()->hidesBackButton())
                                                            return;
                                                        navigation->popViewControllerAnimated(true);
                                                    });
        addTarget(backItem, NSTextAlignmentLeft, true);
    }
}

UINavigationBar::Content UINavigationBar::content(bool backEvenWhenHidden) const
{
    Content content;
    auto navigationController = m_navigationController.lock();
    // Without a controller or a screen, every part of the content is empty.
    if (!navigationController)
        return content;
    auto stack = navigationController->viewControllers();
    if (stack.empty())
        return content;
    auto item = stack.back()->navigationItem();
    auto tint = tintColor();
    CGRect box = bounds();
    CGFloat half = std::max(0.0, box.size.width / 2 - kEdgeMargin);
    auto widthOf = [&](const std::optional<BarText>& text, NSTextAlignment alignment) {
        return text ? shownWidth(*text, half, alignment) : 0.0;
    };

    content.left = buttonText(item->leftBarButtonItem(), tint);
    content.right = buttonText(item->rightBarButtonItem(), tint);
    // The title is white on a black bar and black otherwise, in the bold bar font.
    if (auto title = item->title(); title && !title->empty())
        content.title = BarText{*title, UIFont::boldSystemFontOfSize(kBarFontSize),
                                m_barStyle == UIBarStyle::Black ? UIColor::whiteColor() : UIColor::blackColor()};
    // Where the title goes when the sides are `sideWidth` wide: centred on the bar, clear of
    // the wider side.
    auto titleRoom = [&](CGFloat sideWidth) {
        // Example on a 375-wide bar with a 60-wide side: the inset is 8 + 60 + 8 = 76, giving a
        // title rect at x 76 and 223 wide. With no side text the inset is 8 and the width 359.
        CGFloat inset = sideWidth > 0 ? kEdgeMargin + sideWidth + kTitleGap : kEdgeMargin;
        return CGRectMake(box.origin.x + inset, box.origin.y, box.size.width - 2 * inset, box.size.height);
    };
    // The title is inset by the wider of the two sides on both ends, which keeps it centred on the
    // bar.
    const CGFloat rightWidth = widthOf(content.right, NSTextAlignmentRight);

    // A back button is offered only when there is no left item, there is a screen to go back to,
    // and it is not hidden (unless the caller asks for it anyway).
    if (!content.left && stack.size() > 1 && (backEvenWhenHidden || !item->hidesBackButton())) {
        // The back button names the screen it goes back to, as that screen asks; when that
        // would cut the title, it says only "Back", and then shows only its arrow.
        auto below = stack[stack.size() - 2]->navigationItem();
        auto back = below->backBarButtonItem();
        // The title of the lower screen's back item takes precedence over that screen's own title;
        // with neither, the name is empty and its candidate is skipped.
        std::string name = back && back->title() ? *back->title() : below->title().value_or("");
        std::vector<std::string> candidates;
        // A name of "Back" is skipped because the next candidate already says it.
        if (!name.empty() && name != "Back")
            candidates.push_back("\u2039 " + name);
        candidates.push_back("\u2039 Back");
        candidates.push_back("\u2039");
        // The title is measured at full width, uncut, so fitting it means it shows whole.
        const CGFloat titleWidth = content.title ? layOut(*content.title, Text::Unbounded, NSTextAlignmentCenter).usedRect().size.width : 0;
        // Candidates are tried from longest to shortest, and the first that leaves the title
        // enough room is kept. If none does, the loop ends on the bare arrow, which is then shown
        // anyway.
        for (const auto& candidate : candidates) {
            content.left = BarText{candidate, UIFont::systemFontOfSize(kBarFontSize), tint};
            content.leftIsBack = true;
            CGFloat sides = std::max(rightWidth, widthOf(content.left, NSTextAlignmentLeft));
            if (titleRoom(sides).size.width >= titleWidth)
                break;
        }
    }
    // The final title rect allows for whichever left text was kept.
    content.titleRect = titleRoom(std::max(rightWidth, widthOf(content.left, NSTextAlignmentLeft)));
    return content;
}

std::optional<std::string> UINavigationBar::backButtonTitle() const
{
    // The content is worked out afresh on each call, so the title follows the current stack and
    // item state.
    auto shown = content();
    if (!shown.leftIsBack)
        return std::nullopt;
    // The title includes the arrow prefix, which BackButtonTarget strips.
    return shown.left->text;
}

void UINavigationBar::drawRect(CGRect rect)
{
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    auto shown = content();
    CGRect box = bounds();
    CGFloat half = std::max(0.0, box.size.width / 2 - kEdgeMargin);
    // The left text's box starts at the edge margin; the right text's box starts at the middle of
    // the bar, and both are half the bar less the margin wide.
    if (shown.left)
        drawBarText(context, *shown.left, CGRectMake(box.origin.x + kEdgeMargin, box.origin.y, half, box.size.height), NSTextAlignmentLeft);
    if (shown.right)
        drawBarText(context, *shown.right, CGRectMake(box.origin.x + box.size.width / 2, box.origin.y, half, box.size.height),
                    NSTextAlignmentRight);
    // The title is skipped when the sides leave it no positive width.
    if (shown.title && shown.titleRect.size.width > 0)
        layOut(*shown.title, shown.titleRect.size.width, NSTextAlignmentCenter).drawCentredVerticallyInRect(context, shown.titleRect);
}

std::shared_ptr<UIView> UINavigationBar::hitTest_withEvent(CGPoint point, const std::shared_ptr<UIEvent>& event)
{
    // While the controller is in a transition, neither the bar nor its targets take touches.
    if (auto navigation = m_navigationController.lock(); navigation && navigation->isInTransition())
        return nullptr;
    return UIView::hitTest_withEvent(point, event);
}
