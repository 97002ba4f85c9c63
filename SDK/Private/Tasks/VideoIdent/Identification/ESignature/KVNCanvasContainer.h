#pragma once
// The hatched ground of the signature canvas: the theme's container colour, faded, under
// diagonal lines 5 points apart, so the user sees where to sign. The colours are the theme's
// when the container is made; the lines are drawn once for its size and kept, not hatched
// again in every picture. Main thread only.
#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIView.h"

class UIColor;

class KVNCanvasContainer : public UIView {
public:
    void initWithFrame(CGRect frame) override;
    void drawRect(CGRect rect) override;

protected:
    // The lines change only with the size, which redraws a kept drawing by itself.
    bool marksDisplayChanges() const override { return true; }
    bool keepsDrawnContent() const override { return true; }

private:
    std::shared_ptr<UIColor> m_lineColor;
};
