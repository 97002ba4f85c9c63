#pragma once
// The end of every turn of the main run loop, where the platform commits its implicit
// transaction: changes only mark views (setNeedsLayout, a changed constraint or intrinsic
// size, a moved or resized view), and once the turn's blocks and timers have run, every
// shown window with something marked is laid out (layoutSubviews and the view controllers'
// will/did layout hooks). A block dispatched to the main queue after a change therefore reads
// laid-out frames, and a screen's viewDidLayoutSubviews follows a change without anyone
// calling layoutIfNeeded. Drawing is not part of it: a window has no screen here, and every
// picture draws what is marked when it is taken.
//
// Marking costs a flag; a turn that marked nothing does nothing. Layout that marks layout
// again is laid out again within the same turn, a few passes at most; what still marks
// itself after that is logged and left to the next turn, so it never holds the loop.
// Main thread only.
#include <cstdint>

namespace kvn {

class LayoutCycle {
public:
    // Something may need layout at the end of this turn.
    static void noteLayoutChange()
    {
        s_pending = true;
        if (!s_installed)
            install();
    }

    // What the end of a turn runs; the main run loop calls it (it is installed with the first
    // mark). Does nothing when nothing was marked.
    static void commit();

    // Whether something was marked since the last commit.
    static bool hasPendingLayout() { return s_pending; }
    // How many commits laid something out since the process began.
    static uint64_t commitCount() { return s_commits; }

    // Passes one turn makes before it leaves what keeps marking itself to the next turn.
    static constexpr int kMaximumPassesPerTurn = 8;

private:
    static void install();

    static inline bool s_installed = false;
    static inline bool s_pending = false;
    static inline bool s_committing = false;
    // Set while layout keeps marking itself turn after turn: logged once, when it starts.
    static inline bool s_unsettled = false;
    static inline uint64_t s_commits = 0;
};

} // namespace kvn
