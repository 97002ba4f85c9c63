#pragma once
// The fixed "powered by" caption with the library's watermark under it, shown on the video
// screen. The caption is not localised and the watermark cannot be replaced by the host. The
// caption is white whatever lies behind it, so both sit on a dark, translucent backdrop of
// their own: they read on the call's video and on the white waiting screens alike.
// Main thread only.
#include <memory>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class KVNPoweredByView : public UIView {
public:
    void initWithFrame(CGRect frame) override;

    const std::shared_ptr<UILabel>& label() const { return m_label; }
    const std::shared_ptr<UIImageView>& imageView() const { return m_imageView; }
    // Behind the caption and the watermark, a few points around them.
    const std::shared_ptr<UIView>& backdrop() const { return m_backdrop; }

private:
    void setup();

    std::shared_ptr<UIView> m_backdrop;
    std::shared_ptr<UILabel> m_label;
    std::shared_ptr<UIImageView> m_imageView;
};
