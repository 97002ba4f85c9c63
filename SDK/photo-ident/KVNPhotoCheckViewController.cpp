/*
 * Shows a just-taken photo for review, with retry and save buttons side by side below it.
 * viewDidLoad builds the image view and both buttons and keeps the save button's bottom
 * constraint. Through that constraint, updateContentForPhoto_buttonBottomMargin moves the pair and
 * also swaps in the photo's image. Button taps go to the weakly held delegate, and nothing happens
 * if it is gone.
 */
#include "photo-ident/KVNPhotoCheckViewController.h"

#include "Foundation/BindToMainQueue.h"
#include "Private/Helper/KVNImageProvider.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "Private/UIElements/KVNRoundedButtonDark.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/MadeConstraint.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "models/KVNPhoto.h"
#include "photo-ident/KVNPhotoCheckViewControllerDelegate.h"

void KVNPhotoCheckViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto self = view();
    // The button actions get only this weak pointer, so they do not keep the controller alive.
    auto weak = std::weak_ptr<KVNPhotoCheckViewController>(std::static_pointer_cast<KVNPhotoCheckViewController>(shared_from_this()));
    self->setBackgroundColor(UIColor::whiteColor());

    m_imageView = std::make_shared<UIImageView>();
    // It starts with a bundled image; updateContentForPhoto_buttonBottomMargin replaces it with
    // the photo's.
    m_imageView->initWithImage(KVNImageProvider::imageNamed("help-example"));
    // Scale-to-fill stretches the photo to the view's frame without keeping its aspect ratio.
    m_imageView->setContentMode(UIViewContentModeScaleToFill);
    self->addSubview(m_imageView);

    auto save = std::make_shared<KVNRoundedButton>();
    save->initWithFrame(CGRectZero);
    save->setTitle_forState(KVNLocalizer::localizedStringForKey("SAVE"), UIControlStateNormal);
    save->addTarget_action_forControlEvents(
        nullptr, kvn::bindToMainQueue(weak, [](KVNPhotoCheckViewController& self, const std::shared_ptr<UIControl>&) { self.saveButtonPressed(); }),
        UIControlEventTouchUpInside);
    self->addSubview(save);
    Layout::ConstraintMaker::make(save, [&](Layout::ConstraintMaker& make) {
        make.right().equalTo(self).offset(-20);
        // kept() hands back the constraint so its offset can be changed later. It starts at 0 and
        // each update sets it to -margin.
        m_saveButtonBottomConstraint = make.bottom().equalTo(self).offset(0).kept();
    });

    auto retry = std::make_shared<KVNRoundedButtonDark>();
    retry->initWithFrame(CGRectZero);
    retry->setTitle_forState(KVNLocalizer::localizedStringForKey("PHOTO_CHECK_RETRY_BUTTON_TITLE"), UIControlStateNormal);
    retry->addTarget_action_forControlEvents(
        nullptr, kvn::bindToMainQueue(weak, [](KVNPhotoCheckViewController& self, const std::shared_ptr<UIControl>&) { self.retryButtonPressed(); }),
        UIControlEventTouchUpInside);
    self->addSubview(retry);
    Layout::ConstraintMaker::make(retry, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(self).offset(20);
        // The widths are equal with a 10-point gap between them. On a 375-point view each button
        // is (375 - 20 - 20 - 10) / 2 = 162.5 points wide.
        make.width().equalTo(save);
        make.right().equalTo(save->leftAnchor()).offset(-10);
        make.centerY().equalTo(save);
    });
    // The photo is what the camera's preview showed, above its button: shown in the same place,
    // no button lies over any part of it (the document's lowest lines, its corners).
    Layout::ConstraintMaker::make(m_imageView, [&](Layout::ConstraintMaker& make) {
        make.top().left().right().equalTo(self);
        make.bottom().equalTo(save->topAnchor()).offset(-photoToButtons);
    });
}

void KVNPhotoCheckViewController::updateContentForPhoto_buttonBottomMargin(const std::shared_ptr<KVNPhoto>& photo, CGFloat margin)
{
    // Loading the view first makes sure the image view and the kept constraint exist, because the
    // owner may call this before the view is shown.
    loadViewIfNeeded();
    m_imageView->setImage(photo ? photo->image() : nullptr);
    // The offset is negative because it lifts the button from the view's bottom: a margin of 90
    // puts the button 90 points above it.
    m_saveButtonBottomConstraint->setOffset(-margin);
}

void KVNPhotoCheckViewController::saveButtonPressed()
{
    if (auto target = delegate())
        target->photoCheckViewControllerDidPressSaveButton(std::static_pointer_cast<KVNPhotoCheckViewController>(shared_from_this()));
}

void KVNPhotoCheckViewController::retryButtonPressed()
{
    if (auto target = delegate())
        target->photoCheckViewControllerDidPressRetryButton(std::static_pointer_cast<KVNPhotoCheckViewController>(shared_from_this()));
}
