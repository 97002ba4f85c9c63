#pragma once
// A view that applies a visual effect to what lies beneath it and holds its own content in
// contentView (which fills it). With a blur effect, drawing the tree blurs the pixels
// already drawn under the view's rectangle (a Gaussian of 10 points' sigma, made on the
// pixels reduced 2 to 4 times each way and enlarged again, which the eye cannot tell from
// the full-size blur) and washes them with the style's tint; with a vibrancy effect, or none, only the content is drawn. The
// blur reads the destination it is drawn into: inside a layer composed on its own (shadow,
// mask, rounded clip) that is the layer's picture so far.
// Main thread only.
#include <memory>

#include "CoreGraphics/CGImage.h"
#include "UIKit/LayerRenderer.h"
#include "UIKit/UIView.h"
#include "UIKit/UIVisualEffect.h"

class UIVisualEffectView : public UIView {
public:
    UIVisualEffectView() = default;
    void initWithEffect(std::shared_ptr<UIVisualEffect> effect);
    void initWithFrame(CGRect frame) override;

    std::shared_ptr<UIVisualEffect> effect() const { return m_effect; }
    void setEffect(std::shared_ptr<UIVisualEffect> effect)
    {
        m_effect = std::move(effect);
        setNeedsDisplay();
    }
    std::shared_ptr<UIView> contentView() const { return m_contentView; }

    void drawRect(CGRect rect) override;

    // Each view keeps the backdrop it blurred last with its blur, shown again while the pixels
    // beneath stay the same; after this, a view that reads its backdrop whole blurs it afresh
    // (a measurement wants a first draw). A window's kept picture still takes the blurs it kept.
    static void forgetKeptBackdrops();

protected:
    bool marksDisplayChanges() const override { return true; }
    CGFloat readsBeneathWithin() const override;
    double changeBeneathSpreads(double pixelsPerPoint) const override;
    uint64_t backdropPicture() const override { return m_backdropPicture; }

private:
    std::shared_ptr<UIVisualEffect> m_effect;
    // The blur shown last, for a window picture drawn again where nothing beneath changed.
    CGImageRef m_shownBlur;
    // The backdrop blurred last (the pixels around the view, read from its destination), kept
    // with its blur so that new pixels in a part of it blur again only what they reach.
    kvn::KeptBlur m_keptBlur;
    uint64_t m_keptRound = 0; // forgetKeptBackdrops' count when it was kept
    uint64_t m_backdropPicture = 0; // the window picture it was made or kept in, 0 none
    std::shared_ptr<UIView> m_contentView;
};
