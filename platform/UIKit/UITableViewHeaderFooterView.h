#pragma once
// A section's header or footer that a table hands out by reuse identifier, as it does cells:
// a content view for the owner's views (its layout margins are the view's), and a text
// label, made on first use, held within those margins. A table whose section header or
// footer height is automatic sizes the view from its content view's constraints at the
// table's width. prepareForReuse runs before a view serves another section.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UIView.h"

class UILabel;

class UITableViewHeaderFooterView : public UIView {
public:
    UITableViewHeaderFooterView() = default;

    // The designated initialiser: initWithFrame (and init) funnel here without identifier.
    virtual void initWithReuseIdentifier(std::optional<std::string> reuseIdentifier);
    void initWithFrame(CGRect frame) final;

    const std::optional<std::string>& reuseIdentifier() const { return m_reuseIdentifier; }
    // Subclasses reset their own content.
    virtual void prepareForReuse() {}

    std::shared_ptr<UIView> contentView() const { return m_contentView; }
    // Grey, 14 points, any number of lines; its text decides the view's automatic height.
    std::shared_ptr<UILabel> textLabel();
    std::shared_ptr<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> view);

    void layoutSubviews() override;

    // Layout margins unless set: as the platform's section headers have them.
    static constexpr CGFloat kSideMargin = 15;
    static constexpr CGFloat kVerticalMargin = 6;

private:
    // The frame initWithFrame was given, read by the designated initialiser it calls.
    std::optional<CGRect> m_initialFrame;
    std::optional<std::string> m_reuseIdentifier;
    std::shared_ptr<UIView> m_contentView;
    std::shared_ptr<UILabel> m_textLabel;
    std::shared_ptr<UIView> m_backgroundView;
};
