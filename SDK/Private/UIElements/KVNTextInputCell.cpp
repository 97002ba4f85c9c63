/*
 * Extends the check cell with a 35-point text field between the title and the content label. setup
 * runs the base setup first, removes the base's title-to-content spacing and places the field 15
 * below the title and 15 above the content. The height method adds the field and one gap on top of
 * the base height.
 */
#include "Private/UIElements/KVNTextInputCell.h"

#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNMediumLabel.h"
#include "Private/UIElements/KVNTextField.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/MadeConstraint.h"
#include "UIKit/NSLayoutYAxisAnchor.h"

namespace {

constexpr CGFloat kFieldHeight = 35;
constexpr CGFloat kFieldGap = 15;

} // namespace

void KVNTextInputCell::setup()
{
    // The labels and the spacing constraint come from the base setup, so it must run before they
    // are used.
    KVNCheckCell::setup();
    // Left in place, the base spacing would pull the title and the content together against the
    // field's two gaps.
    titleContentVerticalSpaceConstraint()->uninstall();

    m_textField = std::make_shared<KVNTextField>();
    m_textField->init();
    m_textField->setFont(KVNExtensions::regularFontOfSize(15));
    // A long e-mail address would be cut off on a narrow phone.
    m_textField->setAdjustsFontSizeToFitWidth(true);
    contentView()->addSubview(m_textField);
    Layout::ConstraintMaker::make(m_textField, [&](Layout::ConstraintMaker& make) {
        // The field spans exactly the title's width.
        make.left().right().equalTo(titleLabel());
        make.height().equalTo(kFieldHeight);
        make.top().equalTo(titleLabel()->bottomAnchor()).offset(kFieldGap);
        make.bottom().equalTo(contentLabel()->topAnchor()).offset(-kFieldGap);
    });
}

CGFloat KVNTextInputCell::expectedHeightWithTitle_content_cellWidth(const std::string& title, const std::string& content, CGFloat cellWidth)
{
    // This adds 35 + 15 = 50 to the base height. For example, a base height of 80 becomes 130.
    return KVNCheckCell::expectedHeightWithTitle_content_cellWidth(title, content, cellWidth) + kFieldHeight + kFieldGap;
}
