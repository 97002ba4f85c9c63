#pragma once
// The content view of a table's cells and section headers: it fills its host, and its layout
// margins are the host's, so constraints to its margins follow what the host is given.
// Main thread only.
#include <memory>

#include "UIKit/UIEdgeInsets.h"
#include "UIKit/UIView.h"

namespace kvn {

inline std::shared_ptr<UIView> addTableContentView(UIView& host, UIEdgeInsets hostMargins)
{
    auto content = std::make_shared<UIView>();
    content->initWithFrame(host.bounds());
    content->setLayoutMargins(UIEdgeInsetsZero);
    content->setPreservesSuperviewLayoutMargins(true);
    host.addSubview(content);
    host.setLayoutMargins(hostMargins);
    return content;
}

} // namespace kvn
