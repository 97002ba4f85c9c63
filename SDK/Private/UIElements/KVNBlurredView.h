#pragma once
// A backdrop for panels: what lies beneath shows through an extra-light blur under a white
// wash, and the owner's content goes into contentView, drawn sharp over it. Main thread only.
#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIView.h"
#include "UIKit/UIVisualEffectView.h"

class KVNBlurredView : public UIView {
public:
    void initWithFrame(CGRect frame) override;

    const std::shared_ptr<UIVisualEffectView>& vibrancyEffectView() const { return m_vibrancyEffectView; }
    void setVibrancyEffectView(std::shared_ptr<UIVisualEffectView> view) { m_vibrancyEffectView = std::move(view); }
    // Where owners put their content.
    std::shared_ptr<UIView> contentView() const;
    // Between the blur and the content: keeps the panel light over a dark picture.
    const std::shared_ptr<UIView>& washView() const { return m_washView; }

private:
    void setUp();

    std::shared_ptr<UIVisualEffectView> m_vibrancyEffectView;
    std::shared_ptr<UIView> m_washView;
};
