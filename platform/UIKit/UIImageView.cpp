/*
 * Shows one of two images, fitted into the view's bounds. The shown image is the highlighted image
 * while the view is highlighted and one is set, and the plain image otherwise. Each setter that
 * can change the shown image or its size invalidates the intrinsic size and marks the view for
 * display. drawRect places the shown image with rectForContentMode and either draws it or, for a
 * template image, fills its alpha mask with the tint. It then lays the button-set shade over the
 * image's ink with the same mask fill.
 */
#include "UIKit/UIImageView.h"

#include <cmath>

#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILayoutPriority.h"

// Off so that touches pass through to whatever lies under the image.
UIImageView::UIImageView() { setUserInteractionEnabled(false); }

void UIImageView::initWithImage(std::shared_ptr<UIImage> image)
{
    // A null image gives a zero-size frame. setImage runs after initWithFrame, so the view is
    // initialised before it invalidates and marks display.
    CGSize size = image ? image->size() : CGSizeZero;
    initWithFrame(CGRectMake(0, 0, size.width, size.height));
    setImage(std::move(image));
}

void UIImageView::setImage(std::shared_ptr<UIImage> image)
{
    // This compares pointers: passing the same shared image again skips relayout and redraw, while
    // a different object with equal pixels still redraws.
    if (image == m_image)
        return;
    m_image = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image)
{
    m_highlightedImage = std::move(image);
    // The highlighted image decides the intrinsic size only while the view is highlighted;
    // otherwise only a redraw is needed.
    if (m_highlighted)
        invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UIImageView::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    // Without a highlighted image the plain image stays shown, so its size holds and only the
    // redraw is needed.
    if (m_highlightedImage)
        invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UIImageView::shownImage() const { return m_highlighted && m_highlightedImage ? m_highlightedImage : m_image; }

CGSize UIImageView::intrinsicContentSize() const
{
    auto image = shownImage();
    if (!image)
        return CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric);
    return image->size();
}

CGSize UIImageView::sizeThatFits(CGSize) const
{
    auto image = shownImage();
    // The offered size is ignored: the fit is the image's natural size, or zero without an image.
    return image ? image->size() : CGSizeZero;
}

CGRect UIImageView::rectForContentMode(UIViewContentMode mode, CGSize imageSize, CGRect bounds)
{
    CGFloat w = imageSize.width, h = imageSize.height;
    CGFloat bw = bounds.size.width, bh = bounds.size.height;
    // The stretch modes and images with no area fill the whole bounds. The check on w and h also
    // keeps the divisions below from dividing by zero.
    if (mode == UIViewContentModeScaleToFill || mode == UIViewContentModeRedraw || w <= 0 || h <= 0)
        return bounds;
    if (mode == UIViewContentModeScaleAspectFit || mode == UIViewContentModeScaleAspectFill) {
        // Example with a 100×50 image in 200×200 bounds: fit takes min(2, 4) = 2, giving 200×100
        // at y 50; fill takes max(2, 4) = 4, giving 400×200 at x -100, overflowing the bounds.
        CGFloat scale = mode == UIViewContentModeScaleAspectFit ? std::min(bw / w, bh / h) : std::max(bw / w, bh / h);
        w *= scale;
        h *= scale;
        return CGRectMake(bounds.origin.x + (bw - w) / 2, bounds.origin.y + (bh - h) / 2, w, h);
    }
    // The fixed-size modes: where along each axis the image's edge sits.
    CGFloat x = (bw - w) / 2, y = (bh - h) / 2;
    // Both axes start centred at natural size, and each case overrides only the axes it pins. For
    // example, Right with a 100-wide image in 300-wide bounds gives x 200 and keeps y centred.
    // Center, and any mode not listed, stays centred.
    switch (mode) {
    case UIViewContentModeTop:
        y = 0;
        break;
    case UIViewContentModeBottom:
        y = bh - h;
        break;
    case UIViewContentModeLeft:
        x = 0;
        break;
    case UIViewContentModeRight:
        x = bw - w;
        break;
    case UIViewContentModeTopLeft:
        x = 0, y = 0;
        break;
    case UIViewContentModeTopRight:
        x = bw - w, y = 0;
        break;
    case UIViewContentModeBottomLeft:
        x = 0, y = bh - h;
        break;
    case UIViewContentModeBottomRight:
        x = bw - w, y = bh - h;
        break;
    default:
        break;
    }
    // The offsets are relative to the bounds' origin, so a shifted bounds shifts the drawn rect
    // with it.
    return CGRectMake(bounds.origin.x + x, bounds.origin.y + y, w, h);
}

void UIImageView::drawRect(CGRect rect)
{
    auto image = shownImage();
    auto context = UIGraphicsGetCurrentContext();
    if (!image || !context)
        return;
    CGRect target = rectForContentMode(contentMode(), image->size(), bounds());
    // A template counts by its alpha: the tint fills where the image has ink.
    auto fillInk = [&](const std::shared_ptr<UIColor>& color) {
        CGContextSaveGState(context);
        // Moves the origin to the target's bottom-left corner and flips y, so the upright mask
        // lands right side up inside the target.
        CGContextTranslateCTM(context, target.origin.x, target.origin.y + target.size.height);
        CGContextScaleCTM(context, 1, -1);
        CGRect unit = CGRectMake(0, 0, target.size.width, target.size.height);
        // The clip is the image's alpha, so the fill below colours only where the image has ink.
        CGContextClipToMask(context, unit, image->uprightCGImage());
        CGContextSetFillColorWithColor(context, color->CGColor());
        CGContextFillRect(context, unit);
        // Restoring undoes the flip and the clip, so the next fill or draw starts from the
        // caller's state.
        CGContextRestoreGState(context);
    };
    // A template image ignores its own colours and shows the tint. Any other rendering mode draws
    // the image as it is.
    if (image->renderingMode() == UIImageRenderingModeAlwaysTemplate)
        fillInk(tintColor());
    else
        image->drawInRect(target);
    // The platform's pressed and disabled looks: a dark veil, or a light one, over the ink.
    if (m_shade == Shade::Darkened)
        fillInk(UIColor::colorWithWhite_alpha(0, 0.3));
    else if (m_shade == Shade::Lightened)
        fillInk(UIColor::colorWithWhite_alpha(1, 0.5));
}
