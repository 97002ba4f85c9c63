/*
 * Sets up a section header or footer. Both initialisers end in initWithReuseIdentifier, which
 * sizes the view (the given frame, or else 320 by 28) and adds a content view only once. The text
 * label is built lazily inside the content view's margins, and layout stretches the background and
 * content views to the bounds.
 */
#include "UIKit/UITableViewHeaderFooterView.h"

#include "Foundation/MainThreadChecker.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UITableViewContentView.h"

void UITableViewHeaderFooterView::initWithFrame(CGRect frame)
{
    // Stored so that the designated initialiser, even a subclass override, uses this frame in
    // place of the 320 by 28 default. It is cleared after that one use.
    m_initialFrame = frame;
    initWithReuseIdentifier(std::nullopt);
}

void UITableViewHeaderFooterView::initWithReuseIdentifier(std::optional<std::string> reuseIdentifier)
{
    KVN_ASSERT_MAIN_THREAD();
    m_reuseIdentifier = std::move(reuseIdentifier);
    UIView::initWithFrame(m_initialFrame.value_or(CGRectMake(0, 0, 320, 28)));
    m_initialFrame.reset();
    // A repeated initialiser call keeps the existing content view instead of stacking a second
    // one.
    if (m_contentView)
        return;
    m_contentView = kvn::addTableContentView(*this, UIEdgeInsetsMake(kVerticalMargin, kSideMargin, kVerticalMargin, kSideMargin));
}

std::shared_ptr<UILabel> UITableViewHeaderFooterView::textLabel()
{
    // Without a content view (the view was never initialised), no label is made and null is
    // returned.
    if (!m_textLabel && m_contentView) {
        m_textLabel = std::make_shared<UILabel>();
        m_textLabel->init();
        m_textLabel->setFont(UIFont::systemFontOfSize(14));
        m_textLabel->setTextColor(UIColor::colorWithRed_green_blue_alpha(109 / 255.0, 109 / 255.0, 114 / 255.0, 1));
        m_textLabel->setNumberOfLines(0);
        m_textLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
        m_contentView->addSubview(m_textLabel);
        // Tied to the margins on every side, so that the text gives an automatic height.
        auto margins = m_contentView->layoutMarginsGuide();
        NSLayoutConstraint::activateConstraints({m_textLabel->leftAnchor()->constraintEqualToAnchor(margins->leftAnchor()),
                                                 m_textLabel->rightAnchor()->constraintEqualToAnchor(margins->rightAnchor()),
                                                 m_textLabel->topAnchor()->constraintEqualToAnchor(margins->topAnchor()),
                                                 m_textLabel->bottomAnchor()->constraintEqualToAnchor(margins->bottomAnchor())});
    }
    return m_textLabel;
}

void UITableViewHeaderFooterView::setBackgroundView(std::shared_ptr<UIView> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // Index 0 places the background behind the content view, which was added earlier.
    if (m_backgroundView)
        insertSubview_atIndex(m_backgroundView, 0);
    setNeedsLayout();
}

void UITableViewHeaderFooterView::layoutSubviews()
{
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
    if (m_contentView)
        m_contentView->setFrame(bounds());
    UIView::layoutSubviews();
}
