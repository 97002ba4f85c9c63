#pragma once
// What a web view does when the engine fails a load on its own, not because the app asked:
// load it again, or report the failure. One navigation at a time; reset when a new one starts.
//
// The engine opens a connection ahead of every load it is asked for, and refuses a server
// certificate that only our extra authorities trust on that connection as on the load's own.
// When the load is queued on the early connection while its handshake is still under way (a
// busy machine makes the handshake slow), the refusal reaches the load as a cancel no one asked
// for, not as the certificate error; the next load races the same way, as long as the
// certificate has not been allowed. So the first such cancel of a secure load fetches the
// server's certificate itself and allows it (when our authorities vouch for it) before loading
// again, which ends the race; and the budgets are kept apart: cancels never use up the one
// allowance of the certificate. An allowance reaches the engine's network side on a path of
// its own, so a load made at once may still see the certificate refused; the same certificate
// refused again is loaded again after a pause, a few times.
// Plain logic, no toolkit: the engine's view asks it and does what it answers.
namespace kvn {

class EngineFailureBudget {
public:
    enum class Verdict {
        LoadAgainLater, // after a pause: the engine's state has to settle first
        FetchCertificateThenLoadAgain,
        AllowCertificateAndLoadAgain,
        Report,
    };

    // Cancels of one navigation loaded again before the cancel is reported.
    static constexpr int kMaxCancelRetries = 5;
    // Loads made again for a certificate allowed already, before its refusal is reported.
    static constexpr int kMaxAllowedCertificateRetries = 2;

    void reset()
    {
        m_cancelRetriesLeft = kMaxCancelRetries;
        m_allowedCertificateRetriesLeft = kMaxAllowedCertificateRetries;
        m_certificateAllowed = false;
        m_certificateFetched = false;
    }

    // The engine dropped the load with a cancel that neither a stop nor a newer load caused.
    // `secure`: the load is over TLS.
    Verdict unrequestedCancel(bool secure)
    {
        if (m_cancelRetriesLeft <= 0)
            return Verdict::Report;
        --m_cancelRetriesLeft;
        if (secure && !m_certificateAllowed && !m_certificateFetched) {
            m_certificateFetched = true;
            return Verdict::FetchCertificateThenLoadAgain;
        }
        return Verdict::LoadAgainLater;
    }

    // The certificate fetched after a cancel was allowed: it counts as this navigation's one
    // allowance.
    void certificateAllowed() { m_certificateAllowed = true; }

    // The engine refused the server's certificate. `trusted`: the chain leads to one of our
    // extra authorities, names the host and meets its pins. `alreadyAllowed`: this very
    // certificate was allowed for this host during this navigation.
    Verdict certificateRefused(bool trusted, bool alreadyAllowed)
    {
        if (!trusted)
            return Verdict::Report;
        if (!alreadyAllowed && !m_certificateAllowed) {
            m_certificateAllowed = true;
            return Verdict::AllowCertificateAndLoadAgain;
        }
        // A second, different certificate in one navigation is not taken on trust.
        if (!alreadyAllowed || m_allowedCertificateRetriesLeft <= 0)
            return Verdict::Report;
        --m_allowedCertificateRetriesLeft;
        return Verdict::LoadAgainLater;
    }

private:
    int m_cancelRetriesLeft = kMaxCancelRetries;
    int m_allowedCertificateRetriesLeft = kMaxAllowedCertificateRetries;
    bool m_certificateAllowed = false;
    bool m_certificateFetched = false;
};

} // namespace kvn
