/*
 * Lays out the powered-by badge. The backdrop is added first, so the caption and the watermark
 * draw over it. The caption is inset 15 from each side, and the watermark sits 10 below the
 * caption and 10 above the bottom, so the badge's height is the caption's plus the image's plus
 * 20. The backdrop then follows those two views with its padding.
 */
#include "Private/UIElements/KVNPoweredByView.h"

#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "UIKit/CALayer.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

namespace {

// How far the backdrop reaches around the caption and the watermark.
constexpr double kBackdropPadding = 6;
// Black at 45% opacity, from colorWithWhite_alpha with white 0.
constexpr double kBackdropAlpha = 0.45;
constexpr double kBackdropCornerRadius = 6;

} // namespace

void KVNPoweredByView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setup();
}

void KVNPoweredByView::setup()
{
    auto self = shared_from_this();
    m_backdrop = std::make_shared<UIView>();
    m_backdrop->init();
    m_backdrop->setBackgroundColor(UIColor::colorWithWhite_alpha(0, kBackdropAlpha));
    m_backdrop->layer()->setCornerRadius(kBackdropCornerRadius);
    // With interaction off, touches that land on the backdrop are not handled by it.
    m_backdrop->setUserInteractionEnabled(false);
    addSubview(m_backdrop);

    m_imageView = std::make_shared<UIImageView>();
    m_imageView->initWithImage(UIImage::imageNamed("kvn-watermark"));
    addSubview(m_imageView);

    m_label = std::make_shared<UILabel>();
    m_label->init();
    m_label->setFont(KVNExtensions::regularFontOfSize(14));
    m_label->setTextColor(UIColor::whiteColor());
    m_label->setText("powered by");
    addSubview(m_label);
    Layout::ConstraintMaker::make(m_label, [&](Layout::ConstraintMaker& make) {
        make.top().equalTo(self);
        make.left().equalTo(self).offset(15);
        make.right().equalTo(self).offset(-15);
    });
    Layout::ConstraintMaker::make(m_imageView, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(m_label);
        // The watermark keeps its image's own width, left-aligned with the caption, and may not
        // run past the caption's right inset.
        make.right().lessThanOrEqualTo(self).offset(-15);
        make.top().equalTo(m_label->bottomAnchor()).offset(10);
        make.bottom().equalTo(self).offset(-10);
    });
    // Hanging a little above the caption, so that the caption's top stays the badge's top.
    Layout::ConstraintMaker::make(m_backdrop, [&](Layout::ConstraintMaker& make) {
        make.top().equalTo(m_label).offset(-kBackdropPadding);
        make.left().equalTo(m_label).offset(-kBackdropPadding - 2);
        // -15 + 6 + 2 = -7, so the backdrop ends 7 from the right edge, 8 beyond the caption's
        // right side and matching the 8 it reaches past the caption's left.
        make.right().equalTo(self).offset(-15 + kBackdropPadding + 2);
        make.bottom().equalTo(m_imageView).offset(kBackdropPadding);
    });
}
