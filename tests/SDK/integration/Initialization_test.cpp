// KavoniController's initialisation end to end against the simulated service over HTTPS: each
// failure point with its code and the requests made up to it, the two successful endings (video
// and photo), and the service's internal token taking the transaction token's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AVFoundation/AVAudioSession.h"
#include "AVFoundation/AVCaptureDevice.h"
#include "AVFoundation/AVMediaFormat.h"
#include "Foundation/Dispatch.h"
#include "Network/SCNetworkReachability.h"
#include "Private/Helper/KVNRequestManager.h"
#include "Private/Helper/KavoniErrorPrivate.h"
#include "models/KVNIdentification.h"
#include "public/KavoniController.h"
#include "public/KavoniSettings.h"
#include "support/KvnTestBundle.h"
#include "support/ManualClockFixture.h"
#include "support/SimFixture.h"

namespace {

// What `initialize` captures from the completion block. `reports` counts every call, so a second
// report shows up as 2. `onMainQueue` is read inside the block, at the moment of the report.
struct Outcome {
    bool reported = false;
    bool success = false;
    std::shared_ptr<NSError> error;
    bool canceledByUser = false;
    int reports = 0;
    bool onMainQueue = false;
};

// The path of every recorded request, "GET /api/v1/vellumbank", oldest first.
std::vector<std::string> requestLines(const nlohmann::json& record)
{
    // Each element of the service's record is read for its "method" and "path" fields; the order
    // of the record is kept.
    std::vector<std::string> lines;
    for (const auto& request : record)
        lines.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>());
    return lines;
}

// These lines are compared against each row's expected requests. The texts request (`kMessages`)
// is counted on its own and then removed, because its place in the record is not fixed relative to
// the others.
const std::string kConfig = "GET /api/v1/vellumbank";
const std::string kMessages = "GET /assets/messages.json";
const std::string kData = "GET /api/v1/vellumbank/identifications/DEV0001";
const std::string kDocuments = "GET /api/v1/vellumbank/identifications/DEV0001/documents";

// The sim answers over HTTPS in real time while timers run on the manual clock, so every wait
// below turns the run loop instead of sleeping.
class InitializationTest : public SimFixture<ManualClockFixture> {
protected:
    void SetUp() override
    {
        // The base `SetUp` runs first, so `sim` and `loop` exist before the suite's own state is
        // prepared. `TearDown` undoes the steps in reverse.
        SimFixture::SetUp();
        bundle = std::make_unique<KvnTestBundle>();
        // Clears any identification left by an earlier test, so the controller starts from
        // nothing.
        KVNIdentification::resetSharedIdentification();
        AVCaptureDevice::setDevicesForTesting(
            std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::backCamera(), AVCaptureDevice::Description::frontCamera()});
        AVCaptureDevice::resetAuthorizationForTesting();
        // Loopback alone does not count as a network; the tests say there is one.
        SCNetworkReachabilitySetFlagsForTesting(kSCNetworkReachabilityFlagsReachable);
    }

    void TearDown() override
    {
        // A controller can still be current after a test, as when its chain was cancelled;
        // cancelling it here keeps it from reaching the next test.
        if (auto current = KavoniController::currentKavoniController())
            current->identificationCanceledByUser();
        // `nullopt` clears the test overrides that `SetUp` and the rows installed.
        AVCaptureDevice::setDevicesForTesting(std::nullopt);
        AVCaptureDevice::resetAuthorizationForTesting();
        SCNetworkReachabilitySetFlagsForTesting(std::nullopt);
        // The controller bound the shared manager to its identification; later suites in this
        // process must not reach this suite's sim through it.
        KVNRequestManager::sharedManager()->setIdent(nullptr);
        KVNIdentification::resetSharedIdentification();
        bundle.reset();
        SimFixture::TearDown();
    }

    // Both the API and the video host point at the sim, so every request the controller makes
    // lands in the sim's record.
    std::shared_ptr<KavoniSettings> simSettings(const std::optional<std::string>& companyID, const std::optional<std::string>& token)
    {
        auto settings = KavoniSettings::settingsWithCompanyID_transactionToken(companyID, token);
        settings->setEnvironment(8);
        settings->setApiHost(sim->baseURL());
        settings->setVideoHost(sim->baseURL());
        return settings;
    }

    // Runs the initialisation until its report; the report is awaited on the main run loop,
    // where the service's answers and the permission answers arrive.
    Outcome initialize(const std::shared_ptr<KavoniSettings>& settings)
    {
        // A new controller for each run, so no state carries over from the previous row.
        auto controller = std::make_shared<KavoniController>();
        controller->initWithSettings(settings);
        // The block captures the shared pointer by value, so a report that comes after
        // `initialize` has returned still writes into a live object.
        auto outcome = std::make_shared<Outcome>();
        controller->initializeWithCompletionBlock([outcome](bool success, const std::shared_ptr<NSError>& error, bool canceled) {
            outcome->reported = true;
            outcome->success = success;
            outcome->error = error;
            outcome->canceledByUser = canceled;
            // This is sampled inside the block, so it tells where the report itself ran, not where
            // the wait runs.
            outcome->onMainQueue = dispatch_get_main_queue()->isCurrent();
            ++outcome->reports;
        });
        // This waits at most 20 seconds. On timeout, `reported` stays false and the callers'
        // `ASSERT_TRUE(outcome.reported)` fails the row.
        loop->spin_until([&] { return outcome->reported; }, 20.0);
        // Keeping the controller lets the rows check `initialized()` after the report and keeps it
        // alive until the next run replaces it.
        lastController = controller;
        // This returns a copy taken now. A later extra report would change only the shared object,
        // so `reports` counts the reports up to this point.
        return *outcome;
    }

    // A fresh start (two cameras, every permission to be granted when asked, a network, a
    // service that remembers nothing) changed by `arrange`, then the initialisation with these
    // identifiers; an empty company identifier is to be ignored.
    Outcome initializeAfter(const std::function<void()>& arrange, const std::optional<std::string>& companyID,
                            const std::optional<std::string>& token)
    {
        // The rows of a test run inside one test, so `SetUp`'s fresh start is repeated here before
        // every row.
        sim->reset();
        KVNIdentification::resetSharedIdentification();
        AVCaptureDevice::setDevicesForTesting(
            std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::backCamera(), AVCaptureDevice::Description::frontCamera()});
        AVCaptureDevice::resetAuthorizationForTesting();
        SCNetworkReachabilitySetFlagsForTesting(kSCNetworkReachabilityFlagsReachable);
        // `arrange` runs after the defaults, so a row can take away a camera, the network or a
        // permission.
        arrange();
        auto settings = simSettings(companyID, token);
        // Only a present but empty identifier is ignored. For example, "" sets true, while
        // `nullopt` sets false and so fails with 1001.
        settings->setIgnoreCompanyID(companyID && companyID->empty());
        return initialize(settings);
    }

    // The service's record once it holds at least `count` requests (the texts are asked for
    // without waiting, so they may land after the report).
    nlohmann::json recordWith(size_t count)
    {
        // This polls up to 200 times at 0.02 s, about 4 s in all. If the count is never reached it
        // returns the short record, and the caller's comparison shows the gap.
        auto record = sim->requests();
        for (int i = 0; i < 200 && record.size() < count; ++i) {
            // The predicate never holds, so this simply turns the run loop for 0.02 s.
            loop->spin_until([] { return false; }, 0.02);
            record = sim->requests();
        }
        return record;
    }

    std::unique_ptr<KvnTestBundle> bundle;
    std::shared_ptr<KavoniController> lastController;
};

TEST_F(InitializationTest, EachFailurePointGivesItsCodeAfterTheRequestsBeforeIt)
{
    // The identification data's path. Rows use it to set failing or empty answers, and add
    // "-INT/documents" for the contracts, which are fetched with the internal token.
    const std::string data = "/api/v1/vellumbank/identifications/DEV0001";
    struct Row {
        const char* reason;
        std::optional<std::string> companyID;
        std::optional<std::string> token;
        std::function<void()> arrange;
        long code; // 0: success
        std::vector<std::string> requests; // in order, the texts left out
        // Whether the texts are expected exactly once. They are asked for only after a
        // configuration has loaded, so "unknown customer" expects none even though its
        // configuration request went out.
        bool textsAsked;
    };
    // Rows run from the earliest failure point to the successful endings. The checks made before
    // any request (token, company identifier, cameras, network) expect an empty record. The
    // permission failures expect the three requests made before permissions are asked.
    const std::vector<Row> rows = {
        {"blank token", "vellumbank", " \n\t", [] {}, 1000, {}, false},
        {"token \"null\"", "vellumbank", "null", [] {}, 1000, {}, false},
        {"no company identifier", std::nullopt, "DEV0001", [] {}, 1001, {}, false},
        {"no front camera", "vellumbank", "DEV0001",
         [] { AVCaptureDevice::setDevicesForTesting(std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::backCamera()}); },
         1004, {}, false},
        {"no rear camera", "vellumbank", "DEV0001",
         [] { AVCaptureDevice::setDevicesForTesting(std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::frontCamera()}); },
         1004, {}, false},
        {"no network", "vellumbank", "DEV0001", [] { SCNetworkReachabilitySetFlagsForTesting(0); }, 1008, {}, false},
        {"unknown customer", "nobank", "DEV0001", [] {}, 1009, {"GET /api/v1/nobank"}, false},
        {"office closed", "vellumbank-closed", "DEV0001", [] {}, 1003, {"GET /api/v1/vellumbank-closed"}, true},
        {"identification data fail", "vellumbank", "DEV0001",
         [&] { sim->setAnswer("GET", data, 500, SimService::errorBody("EX-7", "INTERNAL")); }, 1009,
         {kConfig, kData}, true},
        {"identification data without internal token", "vellumbank", "DEV0001", [&] { sim->setAnswer("GET", data, 200, "{}"); }, 1009,
         {kConfig, kData}, true},
        {"contracts fail", "vellumbank", "DEV0001", [&] { sim->setAnswer("GET", data + "-INT/documents", 503); },
         1009, {kConfig, kData, "GET /api/v1/vellumbank/identifications/DEV0001-INT/documents"}, true},
        {"no audio input", "vellumbank", "DEV0001", [] { AVAudioSession::sharedInstance()->setInputAvailableForTesting(false); }, 1007,
         {kConfig, kData, "GET /api/v1/vellumbank/identifications/DEV0001-INT/documents"}, true},
        {"microphone denied", "vellumbank", "DEV0001", [] { AVAudioSession::sharedInstance()->setUserAnswerForTesting(false); }, 1006,
         {kConfig, kData, "GET /api/v1/vellumbank/identifications/DEV0001-INT/documents"}, true},
        {"camera denied", "vellumbank", "DEV0001", [] { AVCaptureDevice::setUserAnswerForTesting(AVMediaTypeVideo, false); }, 1005,
         {kConfig, kData, "GET /api/v1/vellumbank/identifications/DEV0001-INT/documents"}, true},
        {"video, e-signing on", "vellumbank", "DEV0001", [] {}, 0,
         {kConfig, kData, "GET /api/v1/vellumbank/identifications/DEV0001-INT/documents"}, true},
        {"video, e-signing off: no contracts", "vellumbank-nosign", "DEV0001", [] {}, 0, {"GET /api/v1/vellumbank-nosign", kData}, true},
        {"photo: nothing after the configuration", "vellumbank-photo", "DEV0001", [] {}, 0, {"GET /api/v1/vellumbank-photo"}, true},
        {"ignored company identifier: the token names the configuration", "", "DEVPHOTO0001",
         [] {}, 0, {"GET /api/v1/DEVPHOTO0001"}, true},
    };

    for (const auto& row : rows) {
        // Tags every failure in this iteration with the row's reason.
        SCOPED_TRACE(row.reason);
        const auto outcome = initializeAfter(row.arrange, row.companyID, row.token);
        ASSERT_TRUE(outcome.reported);
        // Exactly one report: a chain that reports twice fails here.
        EXPECT_EQ(outcome.reports, 1);
        EXPECT_FALSE(outcome.canceledByUser);
        // The permission answers come on a queue of the platform's: the report must not.
        EXPECT_TRUE(outcome.onMainQueue);
        if (row.code == 0) {
            EXPECT_TRUE(outcome.success);
            EXPECT_EQ(outcome.error, nullptr);
            // `initialized()` is true only after a successful report.
            EXPECT_TRUE(lastController->initialized());
        } else {
            EXPECT_FALSE(outcome.success);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain(), KavoniErrorDomain);
            EXPECT_EQ(outcome.error->code(), row.code);
            EXPECT_FALSE(lastController->initialized());
        }
        EXPECT_EQ(KavoniController::currentKavoniController(), nullptr) << "the report let the controller go";

        // This waits for the row's requests plus one when the texts are expected. For example,
        // "contracts fail" waits for 3 + 1 = 4 records.
        auto record = recordWith(row.requests.size() + (row.textsAsked ? 1 : 0));
        // Settle: anything the chain still wrongly made after its report would show up now.
        loop->spin_until([] { return false; }, 0.1);
        // The record is read again after settling, so any request made late is included.
        record = sim->requests();
        auto lines = requestLines(record);
        // The texts are counted and then erased, so that the remaining requests can be compared in
        // their exact order.
        const auto texts = std::count(lines.begin(), lines.end(), kMessages);
        EXPECT_EQ(texts, row.textsAsked ? 1 : 0) << "the texts are asked for once the configuration is in";
        lines.erase(std::remove(lines.begin(), lines.end(), kMessages), lines.end());
        // Whole-vector equality: an extra, a missing or a reordered request all fail the row.
        EXPECT_EQ(lines, row.requests);
    }
}

// Each row breaks two checks at once: the code tells which of them is asked first, and the
// requests that nothing after the first failing check was asked for.
TEST_F(InitializationTest, TheChecksAreAskedInTheirOrder)
{
    // These single faults are combined in the rows below, so each row breaks two checks at once.
    const auto noFrontCamera = [] {
        AVCaptureDevice::setDevicesForTesting(std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::backCamera()});
    };
    const auto noRearCamera = [] {
        AVCaptureDevice::setDevicesForTesting(std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::frontCamera()});
    };
    const auto noNetwork = [] { SCNetworkReachabilitySetFlagsForTesting(0); };
    const auto noAudioInput = [] { AVAudioSession::sharedInstance()->setInputAvailableForTesting(false); };
    const auto microphoneDenied = [] { AVAudioSession::sharedInstance()->setUserAnswerForTesting(false); };
    const auto cameraDenied = [] { AVCaptureDevice::setUserAnswerForTesting(AVMediaTypeVideo, false); };
    // The requests made before any permission is asked. Every row that fails at audio input or a
    // permission expects this record.
    const std::vector<std::string> upToThePermissions = {kConfig, kData, "GET /api/v1/vellumbank/identifications/DEV0001-INT/documents"};
    struct Row {
        const char* reason;
        std::optional<std::string> companyID;
        std::optional<std::string> token;
        std::function<void()> arrange;
        long code;
        std::vector<std::string> requests; // in order, the texts left out
    };
    // For example, "rear camera before network" has both the camera and the network missing. It
    // expects 1004 rather than 1008, and no request, because the camera check comes first.
    const std::vector<Row> rows = {
        {"token before company identifier", std::nullopt, " ", [] {}, 1000, {}},
        {"company identifier before cameras", std::nullopt, "DEV0001", noFrontCamera, 1001, {}},
        {"rear camera before network", "vellumbank", "DEV0001", [&] { noRearCamera(); noNetwork(); }, 1004, {}},
        {"front camera before network", "vellumbank", "DEV0001", [&] { noFrontCamera(); noNetwork(); }, 1004, {}},
        {"network before the configuration", "nobank", "DEV0001", noNetwork, 1008, {}},
        {"office hours before audio input", "vellumbank-closed", "DEV0001", noAudioInput, 1003, {"GET /api/v1/vellumbank-closed"}},
        {"audio input before the microphone", "vellumbank", "DEV0001", [&] { noAudioInput(); microphoneDenied(); }, 1007,
         upToThePermissions},
        {"microphone before the camera", "vellumbank", "DEV0001", [&] { microphoneDenied(); cameraDenied(); }, 1006, upToThePermissions},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto outcome = initializeAfter(row.arrange, row.companyID, row.token);
        ASSERT_TRUE(outcome.reported);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), row.code);
        // The returned record is not used; the call only waits until enough requests have arrived.
        recordWith(row.requests.size());
        loop->spin_until([] { return false; }, 0.1);
        auto lines = requestLines(sim->requests());
        lines.erase(std::remove(lines.begin(), lines.end(), kMessages), lines.end());
        EXPECT_EQ(lines, row.requests);
    }
}

TEST_F(InitializationTest, ServiceFailureCarriesTheStatusAndTheServiceError)
{
    // The configuration request is answered 500 with an error body naming "EX-42".
    sim->setAnswer("GET", "/api/v1/vellumbank", 500, SimService::errorBody("EX-42", "INTERNAL_ERROR"));
    const auto outcome = initialize(simSettings("vellumbank", "DEV0001"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 1009);
    // The HTTP status travels inside the error along with the public code 1009.
    EXPECT_EQ(KavoniErrorPrivate::kavoniStatusCode(*outcome.error), 500);
    // The value is checked for null before it is read.
    const auto* exceptionID = NSDictionaryValue<std::string>(outcome.error->userInfo(), KavoniErrorExceptionIDKey);
    ASSERT_TRUE(exceptionID);
    EXPECT_EQ(*exceptionID, "EX-42");
}

TEST_F(InitializationTest, PhotoAsksForNoPermission)
{
    // The photo configuration ends the initialisation right after the configuration request.
    const auto outcome = initialize(simSettings("vellumbank-photo", "DEV0001"));
    ASSERT_TRUE(outcome.success);
    EXPECT_EQ(KVNIdentification::sharedIdentification()->identificationType(), KVNIdentificationTypePhoto);
    // Zero requests on both counters: on the photo path, neither the microphone nor the camera is
    // asked.
    EXPECT_EQ(AVAudioSession::sharedInstance()->requestCountForTesting(), 0);
    EXPECT_EQ(AVCaptureDevice::accessRequestCountForTesting(AVMediaTypeVideo), 0);
}

TEST_F(InitializationTest, InternalTokenReplacesTheTransactionTokenForLaterCalls)
{
    auto settings = simSettings("vellumbank-nosign", "DEV0001");
    const auto outcome = initialize(settings);
    ASSERT_TRUE(outcome.success);
    // The same settings object given to the controller now holds the internal token that came with
    // the identification data.
    EXPECT_EQ(settings->transactionToken(), std::optional<std::string>("DEV0001-INT"));
    // The video path without e-signing asks each permission exactly once.
    EXPECT_EQ(AVAudioSession::sharedInstance()->requestCountForTesting(), 1);
    EXPECT_EQ(AVCaptureDevice::accessRequestCountForTesting(AVMediaTypeVideo), 1);

    // The identification's start on the service goes out with the internal token.
    sim->reset();
    bool answered = false;
    // The call goes through the shared manager, which the controller bound to its identification,
    // so it uses that identification's token.
    KVNRequestManager::sharedManager()->POSTStartVideoIdentification(
        [&](const std::optional<std::string>&, const std::optional<std::string>&, const std::shared_ptr<NSError>&) { answered = true; });
    loop->spin_until([&] { return answered; }, 20.0);
    auto record = sim->requests();
    // After `reset`, the start must be the only request, made with the internal token both in the
    // path and in the body.
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0]["path"], "/api/v1/vellumbank/identifications/DEV0001-INT/start");
    EXPECT_EQ(record[0]["json"]["token"], "DEV0001-INT");
    EXPECT_EQ(record[0]["status"], 200);
}

TEST_F(InitializationTest, ACancelledRequestEndsTheChainWithoutAReport)
{
    // Cancelled tasks report nothing, so the chain just stops: the controller stays current
    // until a new initialisation or start replaces it.
    sim->setAnswer("GET", "/api/v1/vellumbank-photo", 0, "", 1, 0.5);
    // This controller is held by the test, so it stays alive after its chain stops.
    auto controller = std::make_shared<KavoniController>();
    controller->initWithSettings(simSettings("vellumbank-photo", "DEV0001"));
    int reports = 0;
    controller->initializeWithCompletionBlock([&](bool, const std::shared_ptr<NSError>&, bool) { ++reports; });
    // The tasks are cancelled right after the initialisation begins, while the configuration
    // request is still out.
    KVNRequestManager::sharedManager()->cancelTasks();
    loop->spin_until([] { return false; }, 0.3); // the cancellation's answer reaches the main queue
    EXPECT_EQ(reports, 0);
    // No report means the controller was never let go; it stays current.
    EXPECT_EQ(KavoniController::currentKavoniController(), controller);

    // A new initialisation replaces the stuck controller. The stuck one still never reports, and
    // the successful report clears the current controller.
    const auto next = initialize(simSettings("vellumbank-nosign", "DEV0001"));
    EXPECT_TRUE(next.success);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(KavoniController::currentKavoniController(), nullptr);
}

TEST_F(InitializationTest, ReplacedControllerThatIsGoneIgnoresItsLateAnswer)
{
    // A host gives up on a slow initialisation and starts again with a new controller.
    sim->setAnswer("GET", "/api/v1/vellumbank-photo", 0, "", 1, 0.5);
    // The counter lives for the whole test, so a late report from the first controller would still
    // be counted.
    int firstReports = 0;
    {
        // Leaving the inner scope drops the test's only reference to the first controller.
        auto first = std::make_shared<KavoniController>();
        first->initWithSettings(simSettings("vellumbank-photo", "DEV0001"));
        first->initializeWithCompletionBlock([&](bool, const std::shared_ptr<NSError>&, bool) { ++firstReports; });
    }
    // This starts while the first controller's configuration request is still unanswered.
    const auto second = initialize(simSettings("vellumbank-nosign", "DEV0001"));
    EXPECT_TRUE(second.success);
    EXPECT_EQ(second.reports, 1);

    // Until the first call has been answered and its answer has reached the main queue.
    bool answered = false;
    // This polls the sim's record for up to about 4 s, until the first configuration request shows
    // a status, meaning the sim has answered it.
    for (int i = 0; i < 200 && !answered; ++i) {
        loop->spin_until([] { return false; }, 0.02);
        for (const auto& request : sim->requests())
            answered = answered || (request["path"] == "/api/v1/vellumbank-photo" && !request["status"].is_null());
    }
    ASSERT_TRUE(answered);
    // An extra 0.1 s lets the answer reach the main queue before the reports are counted.
    loop->spin_until([] { return false; }, 0.1);
    EXPECT_EQ(firstReports, 0) << "the first controller is gone: its chain ends without a report";
    EXPECT_EQ(KavoniController::currentKavoniController(), nullptr);
}

} // namespace
