#include "UIKit/LayoutCycle.h"

#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UIWindow.h"

namespace kvn {

void LayoutCycle::install()
{
    if (s_installed)
        return;
    s_installed = true;
    NSRunLoop::mainRunLoop()->addEndOfTurnObserver([] { commit(); });
}

void LayoutCycle::commit()
{
    if (!s_pending || s_committing)
        return;
    KVN_ASSERT_MAIN_THREAD();
    struct Committing {
        Committing() { s_committing = true; }
        ~Committing() { s_committing = false; }
    } committing;
    ++s_commits;
    // What a pass marks (a layoutSubviews that marks a view already laid out) is laid out by
    // the next pass of the same turn.
    int passes = 0;
    for (; s_pending && passes < kMaximumPassesPerTurn; ++passes) {
        s_pending = false;
        for (const auto& window : UIWindow::allWindows())
            if (!window->isHidden())
                window->layoutIfNeeded();
    }
    if (s_pending && !s_unsettled)
        UIKitLog("layout still marks itself after %d passes in one turn; the rest is left to the next turn", passes);
    s_unsettled = s_pending;
}

} // namespace kvn
