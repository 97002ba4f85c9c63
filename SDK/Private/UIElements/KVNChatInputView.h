#pragma once
// The input bar under the chat: a text field and a send button that is enabled only while
// the field holds something worth sending. The owner handles the return key and the send
// button's action. Main thread only.
#include <memory>

#include "UIKit/UIView.h"

class KVNChatTextField;
class UIButton;

class KVNChatInputView : public UIView {
public:
    void initWithFrame(CGRect frame) override;

    const std::shared_ptr<KVNChatTextField>& textField() const { return m_textField; }
    const std::shared_ptr<UIButton>& sendButton() const { return m_sendButton; }

    // Enables the send button exactly when the field holds a well-filled text: the send of
    // the chat screen takes nothing else.
    void editingChanged(const std::shared_ptr<KVNChatTextField>& textField);

private:
    void setup();

    std::shared_ptr<KVNChatTextField> m_textField;
    std::shared_ptr<UIButton> m_sendButton;
};
