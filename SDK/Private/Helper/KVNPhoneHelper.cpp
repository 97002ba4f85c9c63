/*
 * Checks typed phone numbers either for any text or by parsing them into E.164 form, with the
 * device's region as the default. The field-based check parses through validatePhoneNumber, writes
 * the result back into the field and compares it with what was typed. A differing or unparsable
 * number goes through showAlert, which forwards the alert's dismissal to the dismiss block as
 * false. The phone-number utility is a member shared by every parse.
 */
#include "Private/Helper/KVNPhoneHelper.h"

#include "Foundation/NSLocale.h"
#include "PhoneNumber/PhoneNumberUtil.h"
#include "Private/Extensions/NSString+KVNExtensions.h"
#include "Private/Helper/KVNAlert.h"
#include "Private/Helper/KVNLocalizer.h"
#include "UIKit/UITextField.h"
#include "models/KVNIdentification.h"

bool KVNPhoneHelper::validatePhone_forVC_advancedCheck_dismissBlock(const std::shared_ptr<UITextField>& textField,
                                                                   const std::shared_ptr<UIViewController>& viewController,
                                                                   bool advancedCheck, std::function<void(bool)> dismissBlock)
{
    const std::optional<std::string> typed = textField ? textField->text() : std::nullopt;
    if (!advancedCheck)
        return validateNumberNotEmpty(typed);

    if (auto number = validatePhoneNumber(typed)) {
        // The field is rewritten before the comparison, so it already holds the E.164 form when
        // the correction alert shows; a second check of the same field then passes.
        if (textField)
            textField->setText(*number);
        // Both sides hold text here, since validatePhoneNumber answers nothing for nothing. An
        // exact string match is needed: any other spelling of a valid number ends in the
        // correction alert and false.
        if (number == typed) {
            if (dismissBlock)
                dismissBlock(true);
            return true;
        }
        showAlert("js.mobile.phone.validation.corrected", viewController, std::move(dismissBlock));
        return false;
    }
    showAlert("js.mobile.phone.validation.error", viewController, std::move(dismissBlock));
    return false;
}

void KVNPhoneHelper::showAlert(const std::string& messageKey, const std::shared_ptr<UIViewController>& viewController,
                               std::function<void(bool)> dismissBlock)
{
    const std::string message = KVNIdentification::sharedIdentification()->getMessageFor_withDefaultKey(messageKey, messageKey);
    KVNAlert::presentAlertFromViewController_withTitle_message_cancelButtonTitle_cancelBlock(
        viewController, std::string(), message, KVNLocalizer::localizedStringForKey("OK"), [dismissBlock] {
            if (dismissBlock)
                dismissBlock(false);
        });
}

bool KVNPhoneHelper::isValidPhoneNumber_advancedCheck(const std::optional<std::string>& text, bool advancedCheck)
{
    if (advancedCheck)
        return validatePhoneNumber(text).has_value();
    return validateNumberNotEmpty(text);
}

std::optional<std::string> KVNPhoneHelper::validatePhoneNumber(const std::optional<std::string>& text)
{
    if (!m_phoneUtil)
        m_phoneUtil = std::make_shared<PhoneNumberUtil>();
    if (!text)
        return std::nullopt;
    // The region follows the device's current settings at each check.
    const std::string region = NSLocale::currentLocale()->countryCode().value_or(std::string());
    auto number = m_phoneUtil->parse_defaultRegion_error(*text, region);
    // A failed parse and a parsed but invalid number both end as no number, so callers cannot tell
    // the two apart.
    if (!number || !m_phoneUtil->isValidNumber(*number))
        return std::nullopt;
    return m_phoneUtil->format_numberFormat(*number, PhoneNumberFormat::E164);
}

bool KVNPhoneHelper::passesPhoneRule_advancedCheck(const std::optional<std::string>& text, bool advancedCheck)
{
    return advancedCheck ? isValidPhoneNumber_advancedCheck(text, true) : KVNExtensions::isWellFilled(text);
}

bool KVNPhoneHelper::validatePhoneRule_forVC_advancedCheck(const std::shared_ptr<UITextField>& textField,
                                                           const std::shared_ptr<UIViewController>& viewController, bool advancedCheck)
{
    if (!advancedCheck)
        return KVNExtensions::isWellFilled(textField ? textField->text() : std::nullopt);
    // The simple case returned above, so true is passed on unchanged.
    return validatePhone_forVC_advancedCheck_dismissBlock(textField, viewController, true, nullptr);
}

bool KVNPhoneHelper::validateNumberNotEmpty(const std::optional<std::string>& text)
{
    // Unlike isWellFilled, a text of blanks only passes here.
    return text && !text->empty();
}
