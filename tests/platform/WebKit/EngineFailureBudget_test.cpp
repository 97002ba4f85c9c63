// What a web view does with the engine's own failures of a load: the first cancel no one asked
// for of a secure load fetches the certificate, cancels and refused certificates of our extra
// authorities are loaded again within budgets of their own, so a busy machine's cancels never
// turn a trusted certificate into a reported failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WebKit/Private/EngineFailureBudget.h"

namespace {

using Verdict = kvn::EngineFailureBudget::Verdict;

// Each event stands for one thing the engine or the view tells the budget. FetchedAllowed and
// NewNavigation give no verdict, so they add nothing to the seen list.
enum class Event { Cancel, PlainCancel, FetchedAllowed, RefusedOurs, RefusedOursAgain, RefusedForeign, NewNavigation };

struct Case {
    const char* reason;
    std::vector<Event> events;
    // Lines up in order with the events that return a verdict only, so the fetched-certificate
    // case has three verdicts for four events.
    std::vector<Verdict> expected; // one for each event that asks
};

constexpr auto kAgain = Verdict::LoadAgainLater;
constexpr auto kFetch = Verdict::FetchCertificateThenLoadAgain;
constexpr auto kAllow = Verdict::AllowCertificateAndLoadAgain;
constexpr auto kReport = Verdict::Report;

TEST(EngineFailureBudget, AnswersTheEnginesOwnFailures)
{
    // Six plain cancels give five LoadAgainLater, then Report. For a secure load, the first
    // cancel's fetch uses one of the same five, so it also reports at the sixth.
    const std::vector<Case> cases = {
        {"a refused certificate of our authority is allowed and loaded again", {Event::RefusedOurs}, {kAllow}},
        {"cancels before the certificate's refusal leave its allowance (a busy machine's handshake race)",
         {Event::Cancel, Event::Cancel, Event::RefusedOurs},
         {kFetch, kAgain, kAllow}},
        {"a fetched certificate that was allowed is the allowance: its refusal waits for it to arrive",
         {Event::Cancel, Event::FetchedAllowed, Event::RefusedOursAgain, Event::Cancel},
         {kFetch, kAgain, kAgain}},
        {"cancels after the allowance load again without fetching", {Event::RefusedOurs, Event::Cancel}, {kAllow, kAgain}},
        {"cancels of a plain load are loaded again a few times, then reported",
         {Event::PlainCancel, Event::PlainCancel, Event::PlainCancel, Event::PlainCancel, Event::PlainCancel, Event::PlainCancel},
         {kAgain, kAgain, kAgain, kAgain, kAgain, kReport}},
        {"a secure load fetches once, then counts its cancels the same",
         {Event::Cancel, Event::Cancel, Event::Cancel, Event::Cancel, Event::Cancel, Event::Cancel},
         {kFetch, kAgain, kAgain, kAgain, kAgain, kReport}},
        {"a certificate no authority of ours vouches for is reported at once", {Event::RefusedForeign}, {kReport}},
        {"the allowed certificate refused again waits for the allowance to arrive, a few times",
         {Event::RefusedOurs, Event::RefusedOursAgain, Event::RefusedOursAgain, Event::RefusedOursAgain},
         {kAllow, kAgain, kAgain, kReport}},
        {"a second, different certificate of ours in one navigation is not taken on trust",
         {Event::RefusedOurs, Event::RefusedOurs},
         {kAllow, kReport}},
        {"a new navigation starts with whole budgets",
         {Event::Cancel, Event::Cancel, Event::Cancel, Event::Cancel, Event::Cancel, Event::Cancel, Event::RefusedOurs,
          Event::NewNavigation, Event::Cancel, Event::RefusedOurs},
         {kFetch, kAgain, kAgain, kAgain, kAgain, kReport, kAllow, kFetch, kAllow}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case gets a fresh budget, so no case's spent budget carries into the next. reset()
        // is called just as NewNavigation calls it.
        kvn::EngineFailureBudget budget;
        budget.reset();
        std::vector<Verdict> seen;
        for (Event event : c.events) {
            switch (event) {
            case Event::Cancel:
                // The flag marks the load as secure, which is what makes the first such cancel
                // fetch the certificate.
                seen.push_back(budget.unrequestedCancel(true));
                break;
            case Event::PlainCancel:
                seen.push_back(budget.unrequestedCancel(false));
                break;
            case Event::FetchedAllowed:
                budget.certificateAllowed();
                break;
            case Event::RefusedOurs:
                // The first flag says one of our authorities vouches for the certificate. The
                // second, set only for RefusedOursAgain, marks a refusal of the certificate that
                // was already allowed.
                seen.push_back(budget.certificateRefused(true, false));
                break;
            case Event::RefusedOursAgain:
                seen.push_back(budget.certificateRefused(true, true));
                break;
            case Event::RefusedForeign:
                seen.push_back(budget.certificateRefused(false, false));
                break;
            case Event::NewNavigation:
                // Restores whole budgets mid-case: the next cancel fetches again, and the next
                // refusal of ours is allowed, after the same budget had already reported.
                budget.reset();
                break;
            }
        }
        // Comparing whole vectors catches a verdict too many or too few, not only a wrong one, and
        // SCOPED_TRACE names the failing case.
        EXPECT_EQ(seen, c.expected);
    }
}

} // namespace
