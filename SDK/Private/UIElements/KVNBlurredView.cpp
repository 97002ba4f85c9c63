#include "Private/UIElements/KVNBlurredView.h"

#include "Foundation/MainThreadChecker.h"
#include "UIKit/CALayer.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/UIBlurEffect.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIVibrancyEffect.h"

namespace {

constexpr double kWashAlpha = 0.5;

} // namespace

void KVNBlurredView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setUp();
}

void KVNBlurredView::setUp()
{
    KVN_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    auto blur = UIBlurEffect::effectWithStyle(UIBlurEffectStyleExtraLight);
    auto blurView = std::make_shared<UIVisualEffectView>();
    blurView->initWithEffect(blur);
    insertSubview_atIndex(blurView, 0);
    Layout::ConstraintMaker::make(blurView, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(self); });

    // The blur alone lets a dark picture beneath come through as mid grey, on which the
    // theme's grey text and its brand-coloured titles read poorly: a white wash over it keeps
    // the panel light whatever lies beneath.
    auto blurContent = blurView->contentView();
    m_washView = std::make_shared<UIView>();
    m_washView->init();
    m_washView->setBackgroundColor(UIColor::colorWithWhite_alpha(1, kWashAlpha));
    m_washView->setUserInteractionEnabled(false);
    blurContent->addSubview(m_washView);
    Layout::ConstraintMaker::make(m_washView, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(blurContent); });

    m_vibrancyEffectView = std::make_shared<UIVisualEffectView>();
    m_vibrancyEffectView->initWithEffect(UIVibrancyEffect::effectForBlurEffect(blur));
    blurContent->addSubview(m_vibrancyEffectView);
    Layout::ConstraintMaker::make(m_vibrancyEffectView, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(blurContent); });

    layer()->setAllowsGroupOpacity(false);
}

std::shared_ptr<UIView> KVNBlurredView::contentView() const
{
    if (!m_vibrancyEffectView)
        return nullptr;
    if (auto superview = m_vibrancyEffectView->superview())
        return superview;
    return m_vibrancyEffectView->contentView();
}
