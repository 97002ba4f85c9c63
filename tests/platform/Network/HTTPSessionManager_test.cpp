// The HTTP client against a local HTTPS server: requests as sent, answers and failures as
// reported, cancellation, TLS trust and policy, transfer errors. Every handler must run on the
// main thread, later than the call that started the task.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include "HTTPTestServer.h"
#include "Foundation/NSDictionary.h"
#include "Network/HTTPErrorKeys.h"
#include "Network/HTTPSessionManager.h"
#include "Network/HTTPTransferEngine.h"
#include "Network/HTTPTrust.h"
#include "Network/JSONRequestSerializer.h"
#include "Network/JSONResponseSerializer.h"
#include "Network/NSURLError.h"
#include "support/ManualClockFixture.h"
#include "support/TcpKeepAlive.h"

// Declared for the child process spawned below, which gets this process's environment plus three
// extra variables.
extern char** environ;

namespace {

using json = JSONValue;

// Every /status/<code> answer carries this body. The failure tests compare it byte for byte with
// the data attached to the error.
const std::string kErrorBody = R"({"errors":[{"id":"e-1","cause":"SOME_CAUSE"}]})";

// `length` zero bytes in gzip: a few kilobytes on the wire for megabytes unpacked.
std::string gzippedZeros(size_t length)
{
    // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a raw zlib stream.
    // Memory level 9 trades memory for the best compression.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib: no deflate");
    // One 64 KiB block of zeros is fed again and again, so memory stays small whatever length is
    // asked for.
    std::string zeros(64 * 1024, '\0');
    std::string compressed;
    char buffer[64 * 1024];
    size_t left = length;
    int flush = Z_NO_FLUSH;
    // Each pass feeds up to 64 KiB, and the pass that takes the last bytes uses Z_FINISH, which
    // ends the loop. For length 0, the first pass feeds nothing and finishes at once, giving an
    // empty gzip stream.
    while (flush != Z_FINISH) {
        const size_t chunk = std::min(left, zeros.size());
        left -= chunk;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(chunk);
        // deflate is called again while it fills the whole output buffer, because a full buffer
        // can mean that more output is still waiting.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            compressed.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return compressed;
}

// Answers by path: /json, /text (not JSON), /raw, /empty, /status/<code> (the service's
// error body), /hold (no answer), /zeros/<length> and /zeros/gzip/<length> (that many zero
// bytes, plain or compressed), /to/<status>/<URL> (a redirect there), /loop (a redirect to
// itself).
HTTPTestServer::Response route(const HTTPTestServer::Request& request)
{
    // Routing ignores the query, so /json?shortName=... still lands on /json. The tests compare
    // the full target, query included.
    const std::string path = request.target.substr(0, request.target.find('?'));
    HTTPTestServer::Response response;
    // Every path starts with these headers. X-Test lets the failure tests check that the answer's
    // headers reach the response attached to the task.
    response.headers = {{"Content-Type", "application/json"}, {"X-Test", "yes"}};
    if (path == "/json") {
        response.body = R"({"ok":true})";
    } else if (path == "/text") {
        response.body = "<html>busy</html>";
    } else if (path == "/raw") {
        // Passing length 5 keeps the leading zero byte, where a plain C string would end.
        response.body = std::string("\x00\x01raw", 5);
    } else if (path == "/empty") {
        response.status = 204;
    } else if (path.rfind("/status/", 0) == 0) {
        // For example, /status/404 gives substr(8) = "404", so the answer has status 404.
        response.status = std::stoi(path.substr(8));
        response.body = kErrorBody;
    } else if (path == "/hold") {
        response.hold = true;
    } else if (path.rfind("/zeros/gzip/", 0) == 0) {
        // This branch comes before /zeros/ because that prefix matches both kinds of path. The
        // Content-Encoding gzip header makes the length limit apply to the unpacked size.
        response.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}};
        response.body = gzippedZeros(std::stoul(path.substr(12)));
    } else if (path.rfind("/zeros/", 0) == 0) {
        response.headers = {{"Content-Type", "application/octet-stream"}};
        response.body.assign(std::stoul(path.substr(7)), '\0');
    } else if (path.rfind("/to/", 0) == 0) {
        const auto slash = request.target.find('/', 4);
        response.status = std::stoi(request.target.substr(4, slash - 4));
        response.headers = {{"Location", request.target.substr(slash + 1)}};
    } else if (path == "/loop") {
        response.status = 302;
        // The location points back to itself, so the client keeps following it until it reaches
        // its redirect limit.
        response.headers = {{"Location", "/loop"}};
    } else {
        // Any other path answers with an empty JSON object.
        response.body = "{}";
    }
    return response;
}

// What the handlers of one task saw.
struct Outcome {
    // Counts every report from any of the three handlers; waitFor expects exactly one.
    int calls = 0;
    // Starts true and stays true only while every report runs on the main thread.
    bool onMainThread = true;
    std::shared_ptr<NSURLSessionDataTask> task;
    std::shared_ptr<NSHTTPURLResponse> response;
    HTTPResponseObject object;
    std::shared_ptr<NSError> error;

    HTTPSessionManager::SuccessHandler success()
    {
        // The handlers capture this, so the Outcome must outlive the task's report. Each test
        // keeps it on the stack until waitFor has returned.
        return [this](const std::shared_ptr<NSURLSessionDataTask>& t, const HTTPResponseObject& o) {
            note(t);
            object = o;
        };
    }
    HTTPSessionManager::FailureHandler failure()
    {
        return [this](const std::shared_ptr<NSURLSessionDataTask>& t, const std::shared_ptr<NSError>& e) {
            note(t);
            error = e;
        };
    }
    NSURLSessionDataTask::CompletionHandler completion()
    {
        return [this](const std::shared_ptr<NSHTTPURLResponse>& r, const HTTPResponseObject& o, const std::shared_ptr<NSError>& e) {
            // A completion handler gets no task, so task is set to null and only response, object
            // and error are filled in.
            note(nullptr);
            response = r;
            object = o;
            error = e;
        };
    }

private:
    void note(const std::shared_ptr<NSURLSessionDataTask>& t)
    {
        ++calls;
        // Once false it stays false, so a single report off the main thread is caught even when
        // later reports run on it.
        onMainThread = onMainThread && NSRunLoop::isMainThread();
        task = t;
    }
};

// No pinning, invalid certificates allowed and no host name check. This lets a connection succeed
// with an unknown authority and a certificate for another name.
std::shared_ptr<HTTPSecurityPolicy> permissivePolicy()
{
    auto policy = HTTPSecurityPolicy::policyWithPinningMode(HTTPSSLPinningModeNone);
    policy->setAllowInvalidCertificates(true);
    policy->setValidatesDomainName(false);
    return policy;
}

class HTTPSessionManagerTest : public ManualClockFixture {
protected:
    static void SetUpTestSuite()
    {
        // The process id in the name gives each test process its own certificate directory, which
        // TearDownTestSuite removes.
        s_directory = std::filesystem::temp_directory_path() / ("kvn-http-test-" + std::to_string(::getpid()));
        s_trusted = makeTestCertificate(s_directory.string(), "trusted", "IP:127.0.0.1,DNS:localhost");
        s_untrusted = makeTestCertificate(s_directory.string(), "untrusted", "DNS:wrong.example");
        s_late = makeTestCertificate(s_directory.string(), "late", "IP:127.0.0.1");
        s_otherHost = makeTestCertificate(s_directory.string(), "otherhost", "DNS:other.example");
        // Only the trusted and otherhost authorities are added here. The untrusted authority is
        // never added, and the late one is left for the tests that add it.
        if (!HTTPTrust::addTrustedCertificateAuthorityFile(s_trusted.authorityFile) ||
            !HTTPTrust::addTrustedCertificateAuthorityFile(s_otherHost.authorityFile))
            throw std::runtime_error("cannot trust the test authorities");
        // One server serves the whole suite. It is held by a raw pointer and deleted in
        // TearDownTestSuite.
        s_server = new HTTPTestServer(s_trusted, route);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        std::filesystem::remove_all(s_directory);
    }
    void SetUp() override
    {
        ManualClockFixture::SetUp();
        // The server is shared, so each test starts with an empty request log.
        s_server->clearRequests();
    }

    // An absolute URL on the shared server; for example, url("/json") gives its base URL followed
    // by /json.
    static std::string url(const std::string& path) { return s_server->baseURL() + path; }

    // Turns the main run loop until the task reported, then a little more to catch a second report.
    void waitFor(const Outcome& outcome)
    {
        // Spins for up to 30 seconds until the first report. The extra pump afterwards lets a
        // second report queued behind the first one run, so it would show as calls == 2.
        ASSERT_TRUE(loop->spin_until([&] { return outcome.calls > 0; }, 30.0)) << "no report";
        loop->pump();
        EXPECT_EQ(outcome.calls, 1) << "a task reports exactly once";
        EXPECT_TRUE(outcome.onMainThread) << "handlers run on the main thread";
    }

    // These statics are shared by every test of the fixture and are set once in SetUpTestSuite.
    static inline std::filesystem::path s_directory;
    static inline TestCertificate s_trusted, s_untrusted, s_late, s_otherHost;
    static inline HTTPTestServer* s_server = nullptr;
};

struct SendCase {
    const char* why;
    bool jsonBody;
    std::string method;
    json parameters;
    std::string expectedTarget;
    std::string expectedBody;
    // An empty optional means the request must carry no Content-Type field at all.
    std::optional<std::string> expectedContentType;
};

TEST_F(HTTPSessionManagerTest, RequestsReachTheServerAsTheSerializerMadeThem)
{
    // Form encoding escapes a space as %20 and @ as %40. With no parameters, neither a query, a
    // body nor a Content-Type is added.
    const std::vector<SendCase> cases = {
        {"GET with form query", false, "GET", json{{"shortName", "a b"}, {"x", 1}}, "/json?shortName=a%20b&x=1", "", std::nullopt},
        {"GET without parameters", true, "GET", nullptr, "/json", "", std::nullopt},
        {"POST JSON body, in the order it was built", true, "POST", json{{"token", "t-1"}, {"clientInfo", {{"os", "linux"}}}}, "/json",
         R"({"token":"t-1","clientInfo":{"os":"linux"}})", "application/json"},
        {"POST JSON {}", true, "POST", json::object(), "/json", "{}", "application/json"},
        {"POST without parameters: no body, no type", true, "POST", nullptr, "/json", "", std::nullopt},
        {"POST form body", false, "POST", json{{"email", "a@b.example"}}, "/json", "email=a%40b.example", "application/x-www-form-urlencoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        s_server->clearRequests();
        auto manager = HTTPSessionManager::managerWithSessionConfiguration(HTTPSessionConfiguration::defaultSessionConfiguration());
        // Without this call the manager keeps its default serializer, which the form cases rely on
        // to put the parameters in the query or in an urlencoded body.
        if (c.jsonBody)
            manager->setRequestSerializer(JSONRequestSerializer::serializer());
        manager->requestSerializer()->setValue_forHTTPHeaderField("s3cret", "X-Client-Secret");
        manager->requestSerializer()->setValue_forHTTPHeaderField("de-DE", "Accept-Language");
        // Setting nullopt under the lower-case name removes the Accept-Language value set on the
        // line before, so field names match regardless of case.
        manager->requestSerializer()->setValue_forHTTPHeaderField(std::nullopt, "accept-language");

        Outcome outcome;
        const auto task = c.method == "GET" ? manager->GET(url("/json"), c.parameters, outcome.success(), outcome.failure())
                                            : manager->POST(url("/json"), c.parameters, outcome.success(), outcome.failure());
        EXPECT_EQ(outcome.calls, 0) << "reports come later, never from inside the call";
        waitFor(outcome);
        ASSERT_EQ(outcome.error, nullptr) << outcome.error->description();
        ASSERT_TRUE(outcome.object.json());
        EXPECT_EQ(*outcome.object.json(), json({{"ok", true}}));
        // The success handler receives the very task object that the call returned.
        EXPECT_EQ(outcome.task, task);
        EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
        EXPECT_EQ(task->response()->statusCode(), 200);

        const auto requests = s_server->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, c.method);
        EXPECT_EQ(requests[0].target, c.expectedTarget);
        EXPECT_EQ(requests[0].body, c.expectedBody);
        EXPECT_EQ(requests[0].header("Content-Type"), c.expectedContentType);
        EXPECT_EQ(requests[0].header("X-Client-Secret"), "s3cret");
        EXPECT_EQ(requests[0].header("Accept-Language"), std::nullopt) << "a removed field is not sent";
        EXPECT_EQ(requests[0].header("Expect"), std::nullopt);
        // A finished task leaves the manager's task list.
        EXPECT_TRUE(manager->tasks().empty());
    }
}

TEST_F(HTTPSessionManagerTest, AnswerOutside2xxGoesToFailureWithStatusHeadersAndBody)
{
    // libcurl counts any complete answer as a success; the client must not.
    for (const bool jsonAnswer : {true, false}) {
        for (const int status : {404, 410, 429, 500, 503}) {
            SCOPED_TRACE(std::to_string(status) + (jsonAnswer ? " JSON" : " raw"));
            auto manager = HTTPSessionManager::managerWithSessionConfiguration();
            // The JSON request serializer makes the POST send {} as its body. The route takes the
            // status from the path alone.
            manager->setRequestSerializer(JSONRequestSerializer::serializer());
            if (!jsonAnswer)
                manager->setResponseSerializer(HTTPResponseSerializer::serializer());
            Outcome outcome;
            const auto task = manager->POST(url("/status/" + std::to_string(status)), json::object(), outcome.success(), outcome.failure());
            waitFor(outcome);
            ASSERT_TRUE(outcome.error) << "a failure, never a success";
            EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
            EXPECT_EQ(outcome.error->code(), NSURLErrorBadServerResponse);
            // The task keeps the same error object that it reported.
            EXPECT_EQ(task->error(), outcome.error);
            ASSERT_TRUE(task->response());
            EXPECT_EQ(task->response()->statusCode(), status);
            EXPECT_EQ(task->response()->valueForHTTPHeaderField("x-test"), "yes");
            // The answer's body is kept in the error's userInfo under
            // HTTPFailingResponseDataErrorKey, so a caller can read the service's error JSON.
            const NSData* body = NSDictionaryValue<NSData>(outcome.error->userInfo(), HTTPFailingResponseDataErrorKey);
            ASSERT_TRUE(body);
            EXPECT_EQ(NSStringFromData(*body), kErrorBody);
            EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
        }
    }
}

TEST_F(HTTPSessionManagerTest, BodyThatIsNotJSONFailsOnlyWhereJSONIsExpected)
{
    // The manager's default response serializer expects JSON, so the HTML body fails to parse.
    auto manager = HTTPSessionManager::managerWithSessionConfiguration();
    Outcome parsed;
    manager->GET(url("/text"), nullptr, parsed.success(), parsed.failure());
    waitFor(parsed);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->domain(), NSCocoaErrorDomain);
    // A parse failure is reported in the Cocoa domain with a corrupt-data code, and the body goes
    // along with it.
    EXPECT_EQ(parsed.error->code(), NSPropertyListReadCorruptError);
    ASSERT_TRUE(NSDictionaryValue<NSData>(parsed.error->userInfo(), HTTPFailingResponseDataErrorKey));

    manager->setResponseSerializer(HTTPResponseSerializer::serializer());
    Outcome raw;
    manager->GET(url("/text"), nullptr, raw.success(), raw.failure());
    waitFor(raw);
    ASSERT_EQ(raw.error, nullptr);
    ASSERT_TRUE(raw.object.data());
    EXPECT_EQ(NSStringFromData(*raw.object.data()), "<html>busy</html>");

    // Back to JSON: a 204 with no body must still succeed, and isNone marks the empty object.
    manager->setResponseSerializer(JSONResponseSerializer::serializer());
    Outcome empty;
    manager->GET(url("/empty"), nullptr, empty.success(), empty.failure());
    waitFor(empty);
    EXPECT_EQ(empty.error, nullptr) << "an empty answer is no JSON error";
    EXPECT_TRUE(empty.object.isNone());
}

TEST_F(HTTPSessionManagerTest, AnswerBodyIsLimitedByItsDecodedLength)
{
    // The limit applies to the unpacked size: a gzip body of a few kilobytes that unpacks to limit
    // + 1 bytes fails too.
    const size_t limit = HTTPTransferEngine::maximumBodyLength;
    struct Case {
        const char* why;
        std::string path;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"compressed, unpacking to the limit", "/zeros/gzip/" + std::to_string(limit), true},
        {"compressed, unpacking one byte beyond", "/zeros/gzip/" + std::to_string(limit + 1), false},
        {"plain, one byte beyond", "/zeros/" + std::to_string(limit + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto manager = HTTPSessionManager::managerWithSessionConfiguration();
        // The raw response serializer makes the zero bytes arrive as data instead of being parsed
        // as JSON.
        manager->setResponseSerializer(HTTPResponseSerializer::serializer());
        Outcome outcome;
        const auto task = manager->GET(url(c.path), nullptr, outcome.success(), outcome.failure());
        waitFor(outcome);
        if (c.accepted) {
            ASSERT_EQ(outcome.error, nullptr) << outcome.error->description();
            ASSERT_TRUE(outcome.object.data());
            EXPECT_EQ(outcome.object.data()->size(), limit);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), NSURLErrorDataLengthExceedsMaximum) << outcome.error->description();
        EXPECT_EQ(task->response(), nullptr) << "a cut-off answer is no answer";
    }
}

TEST_F(HTTPSessionManagerTest, CancelReportsCancelledLaterOnTheMainThreadAndKeepsCanceling)
{
    auto manager = HTTPSessionManager::managerWithSessionConfiguration();
    Outcome outcome;
    const auto task = manager->GET(url("/hold"), nullptr, outcome.success(), outcome.failure());
    // Waits until the server has logged the held request, so the cancel hits a transfer that is
    // already running.
    ASSERT_TRUE(loop->spin_until([&] { return s_server->requests().size() == 1; }, 30.0)) << "the request never arrived";
    EXPECT_EQ(task->state(), NSURLSessionTaskStateRunning);
    ASSERT_EQ(manager->tasks().size(), 1u);
    EXPECT_EQ(manager->tasks()[0], task);

    task->cancel();
    // cancel changes only the state at once; the report comes in a later turn of the loop.
    EXPECT_EQ(task->state(), NSURLSessionTaskStateCanceling);
    EXPECT_EQ(outcome.calls, 0) << "the cancel is reported later, on the main queue";
    waitFor(outcome);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
    EXPECT_EQ(outcome.error->code(), NSURLErrorCancelled);
    EXPECT_EQ(task->error()->code(), NSURLErrorCancelled);
    // The state stays Canceling even after the report; a cancelled task does not move on to
    // Completed.
    EXPECT_EQ(task->state(), NSURLSessionTaskStateCanceling);
    EXPECT_TRUE(manager->tasks().empty());

    // A second cancel after the report must change nothing and report nothing.
    task->cancel();
    loop->pump();
    EXPECT_EQ(outcome.calls, 1) << "a second cancel reports nothing";
}

// A request the server holds for as long as it likes keeps a connection that probes its peer:
// were the peer gone, the unanswered probes would end the request as a lost connection.
TEST_F(HTTPSessionManagerTest, AHeldRequestsConnectionProbesItsPeer)
{
    auto manager = HTTPSessionManager::managerWithSessionConfiguration();
    Outcome outcome;
    const auto task = manager->GET(url("/hold"), nullptr, outcome.success(), outcome.failure());
    ASSERT_TRUE(loop->spin_until([&] { return s_server->requests().size() == 1; }, 30.0)) << "the request never arrived";

    // The transfer engine's settings are an idle time of 30 s, then 3 probes 10 s apart: 30 + 3 ×
    // 10 = 60 seconds until a dead peer ends the request.
    const kvn::test::TcpKeepAlive probing{true, HTTPTransferEngine::keepAliveIdleSeconds, HTTPTransferEngine::keepAliveIntervalSeconds,
                                          HTTPTransferEngine::keepAliveProbes};
    EXPECT_EQ(probing, (kvn::test::TcpKeepAlive{true, 30, 10, 3})) << "silent for a minute at most";
    // Reads the keep-alive options of the connections to the server's port; each one must match
    // the engine's settings.
    const auto connections = kvn::test::keepAliveOfConnectionsToPort(s_server->port());
    ASSERT_FALSE(connections.empty()) << "the held request's connection";
    for (const auto& connection : connections)
        EXPECT_EQ(connection, probing);

    // Ends the held request so that it reports before the test finishes.
    task->cancel();
    waitFor(outcome);
}

TEST_F(HTTPSessionManagerTest, CancelOfASuspendedTaskReportsWithoutSendingAndCancelAfterTheEndChangesNothing)
{
    auto manager = HTTPSessionManager::managerWithSessionConfiguration();
    Outcome suspended;
    // The task starts suspended. Cancelling it before resume makes it report Cancelled without
    // sending anything.
    const auto never = manager->dataTaskWithRequest_completionHandler(NSURLRequest::requestWithURL(url("/json")), suspended.completion());
    never->cancel();
    never->resume(); // too late: it was cancelled
    waitFor(suspended);
    ASSERT_TRUE(suspended.error);
    EXPECT_EQ(suspended.error->code(), NSURLErrorCancelled);
    EXPECT_EQ(never->state(), NSURLSessionTaskStateCanceling);

    Outcome finished;
    const auto done = manager->GET(url("/json"), nullptr, finished.success(), finished.failure());
    waitFor(finished);
    // A cancel after the report leaves the call count, the state and the error untouched.
    done->cancel();
    loop->pump();
    EXPECT_EQ(finished.calls, 1);
    EXPECT_EQ(done->state(), NSURLSessionTaskStateCompleted);
    EXPECT_EQ(done->error(), nullptr);
    EXPECT_EQ(s_server->requests().size(), 1u) << "the cancelled task sent nothing";
}

TEST_F(HTTPSessionManagerTest, DataTaskSendsThePreparedRequestAsItStandsOnceResumed)
{
    auto manager = HTTPSessionManager::managerWithSessionConfiguration();
    // Set on the serializer only to show that it is not applied to a prepared request.
    manager->requestSerializer()->setValue_forHTTPHeaderField("de.kavoni.ios-1.0", "X-CLIENT-VERSION");
    manager->setResponseSerializer(HTTPResponseSerializer::serializer());

    // The body is sent as these characters, not decoded, and the server receives the same text.
    const std::string base64Body = "AAEC/w==";
    auto request = NSURLRequest::requestWithURL(url("/raw"));
    request->setHTTPMethod("POST");
    request->setValue_forHTTPHeaderField("application/octet-stream", "Content-Type");
    request->setValue_forHTTPHeaderField("s3cret", "X-Client-Secret");
    request->setHTTPBody(NSDataFromString(base64Body));

    Outcome outcome;
    const auto task = manager->dataTaskWithRequest_completionHandler(request, outcome.completion());
    EXPECT_EQ(task->state(), NSURLSessionTaskStateSuspended);
    // The task holds the very request object that was passed in.
    EXPECT_EQ(task->currentRequest(), request);
    ASSERT_EQ(manager->dataTasks().size(), 1u);
    loop->pump();
    EXPECT_TRUE(s_server->requests().empty()) << "nothing is sent before resume()";

    // resume starts the transfer, and the report must come from a later turn of the loop.
    task->resume();
    waitFor(outcome);
    ASSERT_EQ(outcome.error, nullptr);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode(), 200);
    ASSERT_TRUE(outcome.object.data());
    EXPECT_EQ(*outcome.object.data(), NSData({0x00, 0x01, 'r', 'a', 'w'}));
    const auto requests = s_server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, base64Body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(requests[0].header("X-Client-Secret"), "s3cret");
    EXPECT_EQ(requests[0].header("X-CLIENT-VERSION"), std::nullopt) << "a prepared request bypasses the serializer";

    // An upload answered with an error status is a failure.
    request->setURL(url("/status/500"));
    Outcome refused;
    // The same request object is reused with a new URL. For a 500, the completion handler gets
    // both the error and the response.
    manager->dataTaskWithRequest_completionHandler(request, refused.completion())->resume();
    waitFor(refused);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), NSURLErrorBadServerResponse);
    ASSERT_TRUE(refused.response);
    EXPECT_EQ(refused.response->statusCode(), 500);
}

TEST_F(HTTPSessionManagerTest, RedirectsStayOnHTTPSAndTheRequestsFieldsStayWithItsHost)
{
    // A plain HTTP server, and a second HTTPS server with the same certificate on another port.
    HTTPTestServer clearText(route);
    HTTPTestServer otherPort(s_trusted, route);
    const std::string here = s_server->baseURL();
    // Reaches s_server on the same port through the name localhost, so the host differs from the
    // base URL's and the fields must not follow.
    const std::string byName = "https://localhost:" + std::to_string(s_server->port()); // the same server
    const json parameters = {{"token", "t-1"}};
    struct Case {
        const char* why;
        std::string method;
        std::string URL; // every way ends at "/json"
        long expectedCode; // 0: the answer of the last hop
        bool fieldsArrive; // at the last hop
        std::string lastMethod;
        bool bodyArrives;
    };
    // Fields set on the serializer go along only while each hop stays on the first host and port.
    // Once a hop leaves, they stay off even when a later hop comes back. A 303 turns a POST into a
    // GET without a body, while a 307 keeps the method and the body.
    const std::vector<Case> cases = {
        {"on the same host the fields go along", "GET", here + "/to/302/" + here + "/json", 0, true, "GET", false},
        {"another name: they stay behind", "GET", here + "/to/302/" + byName + "/json", 0, false, "GET", false},
        {"another port: they stay behind", "GET", here + "/to/301/" + otherPort.baseURL() + "/json", 0, false, "GET", false},
        {"back on the first host: still behind", "GET", here + "/to/302/" + byName + "/to/302/" + here + "/json", 0, false, "GET", false},
        {"303 after a POST fetches the new place", "POST", here + "/to/303/" + here + "/json", 0, true, "GET", false},
        {"307 repeats the POST with its body", "POST", here + "/to/307/" + byName + "/json", 0, false, "POST", true},
        {"to clear text: refused, nothing is sent", "GET", here + "/to/302/" + clearText.baseURL() + "/json",
         NSURLErrorAppTransportSecurityRequiresSecureConnection, false, "", false},
        {"from clear text to clear text: refused as well", "GET", clearText.baseURL() + "/to/302/" + clearText.baseURL() + "/json",
         NSURLErrorAppTransportSecurityRequiresSecureConnection, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // All three logs are cleared so that arrived holds only this case's requests.
        for (auto* server : {s_server, &otherPort, &clearText})
            server->clearRequests();
        auto manager = HTTPSessionManager::managerWithSessionConfiguration();
        manager->setRequestSerializer(JSONRequestSerializer::serializer());
        manager->requestSerializer()->setValue_forHTTPHeaderField("s3cret", "X-Client-Secret");
        manager->requestSerializer()->setValue_forHTTPHeaderField("de.kavoni.ios-1.0", "X-CLIENT-VERSION");
        manager->requestSerializer()->setValue_forHTTPHeaderField("de-DE", "Accept-Language");
        Outcome outcome;
        const auto task = c.method == "GET" ? manager->GET(c.URL, nullptr, outcome.success(), outcome.failure())
                                            : manager->POST(c.URL, parameters, outcome.success(), outcome.failure());
        waitFor(outcome);
        std::vector<HTTPTestServer::Request> arrived;
        // Only requests for /json count as arriving, because the redirect hops ask for /to/...
        // paths.
        for (const auto* server : {s_server, &otherPort, &clearText}) {
            for (const auto& request : server->requests())
                if (request.target == "/json")
                    arrived.push_back(request);
        }
        // A refused redirect fails before any request for /json goes out, and the task keeps no
        // response.
        if (c.expectedCode) {
            ASSERT_TRUE(outcome.error) << "a failure the caller sees, not an answer";
            EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
            EXPECT_EQ(outcome.error->code(), c.expectedCode) << outcome.error->description();
            EXPECT_EQ(task->response(), nullptr);
            EXPECT_TRUE(arrived.empty());
            continue;
        }
        ASSERT_EQ(outcome.error, nullptr) << outcome.error->description();
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0].method, c.lastMethod);
        // parameters.dump() is the JSON the serializer wrote for the POST. Only a 307 carries it
        // on to the last hop.
        EXPECT_EQ(arrived[0].body, c.bodyArrives ? parameters.dump() : "");
        EXPECT_EQ(arrived[0].header("Content-Type"), c.bodyArrives ? std::optional<std::string>("application/json") : std::nullopt);
        for (const char* field : {"X-Client-Secret", "X-CLIENT-VERSION", "Accept-Language"})
            EXPECT_EQ(arrived[0].header(field).has_value(), c.fieldsArrive) << field;
    }
}

TEST_F(HTTPSessionManagerTest, TLSFollowsTheSecurityPolicy)
{
    // The untrusted server's authority is unknown and its certificate names another host; the
    // other host's authority is trusted, so only its name is wrong.
    HTTPTestServer untrusted(s_untrusted, route);
    HTTPTestServer otherHost(s_otherHost, route);
    struct Case {
        const char* why;
        std::string base;
        bool permissive;
        long expectedCode; // 0: success
    };
    const std::vector<Case> cases = {
        {"trusted authority, default policy", s_server->baseURL(), false, 0},
        {"unknown authority and wrong host, default policy", untrusted.baseURL(), false, NSURLErrorServerCertificateUntrusted},
        {"unknown authority and wrong host, permissive policy", untrusted.baseURL(), true, 0},
        {"default policy again after a permissive connection", untrusted.baseURL(), false, NSURLErrorServerCertificateUntrusted},
        {"trusted authority, another host's name, default policy", otherHost.baseURL(), false, NSURLErrorServerCertificateUntrusted},
        {"trusted authority, another host's name, permissive policy", otherHost.baseURL(), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto manager = HTTPSessionManager::managerWithSessionConfiguration();
        // Each case uses a fresh manager. The case after the permissive one checks that no trust
        // carries over to a default policy.
        if (c.permissive)
            manager->setSecurityPolicy(permissivePolicy());
        Outcome outcome;
        manager->GET(c.base + "/json", nullptr, outcome.success(), outcome.failure());
        waitFor(outcome);
        if (c.expectedCode == 0) {
            EXPECT_EQ(outcome.error, nullptr) << outcome.error->description();
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
            EXPECT_EQ(outcome.error->code(), c.expectedCode);
        }
    }
}

TEST_F(HTTPSessionManagerTest, AuthorityAddedAtRunTimeIsTrustedWithTheDefaultPolicy)
{
    // At this point the late authority has not been added in this process, so the default policy
    // refuses the server.
    HTTPTestServer server(s_late, route);
    auto manager = HTTPSessionManager::managerWithSessionConfiguration();
    Outcome before;
    manager->GET(server.baseURL() + "/json", nullptr, before.success(), before.failure());
    waitFor(before);
    ASSERT_TRUE(before.error);
    EXPECT_EQ(before.error->code(), NSURLErrorServerCertificateUntrusted);

    // A missing file and a key file both return false and add nothing. Only the authority file is
    // accepted.
    EXPECT_FALSE(HTTPTrust::addTrustedCertificateAuthorityFile((s_directory / "missing.pem").string()));
    EXPECT_FALSE(HTTPTrust::addTrustedCertificateAuthorityFile(s_late.keyFile)) << "a key is no certificate";
    // The change takes effect for the same manager, which is not created again.
    ASSERT_TRUE(HTTPTrust::addTrustedCertificateAuthorityFile(s_late.authorityFile));
    Outcome after;
    manager->GET(server.baseURL() + "/json", nullptr, after.success(), after.failure());
    waitFor(after);
    EXPECT_EQ(after.error, nullptr) << after.error->description();
}

TEST_F(HTTPSessionManagerTest, AuthorityFromTheEnvironmentIsTrusted)
{
    // KVN_EXTRA_CA_FILE is read once per process, at first use: a fresh process is asked.
    const std::string log = (tempDirectory() / "child.log").string();
    // The child gets the parent's whole environment, plus the authority file to trust and the
    // certificate and key for its own server.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    environment.push_back("KVN_EXTRA_CA_FILE=" + s_late.authorityFile);
    environment.push_back("KVN_HTTP_TEST_CHILD_CERT=" + s_late.certificateFile);
    environment.push_back("KVN_HTTP_TEST_CHILD_KEY=" + s_late.keyFile);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child runs this same test binary, found through /proc/self/exe and filtered to the child
    // fixture.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=HTTPTrustEnvironmentChild.*";
    char* argv[] = {self.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr both go to one log file, which is shown if the child fails.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Blocks until the child ends. Requiring "1 test" passed, not only exit status 0, shows that
    // the child test ran instead of skipping.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Runs only inside the process that AuthorityFromTheEnvironmentIsTrusted starts.
class HTTPTrustEnvironmentChild : public ManualClockFixture {};

TEST_F(HTTPTrustEnvironmentChild, DefaultPolicyTrustsTheAuthorityNamedByTheEnvironment)
{
    const char* certificate = std::getenv("KVN_HTTP_TEST_CHILD_CERT");
    const char* key = std::getenv("KVN_HTTP_TEST_CHILD_KEY");
    // In the parent process these variables are unset, so the test skips there; only the spawned
    // child has them.
    if (!certificate || !key)
        GTEST_SKIP() << "runs as a child of AuthorityFromTheEnvironmentIsTrusted";
    HTTPTestServer server(TestCertificate{"", certificate, key}, route);
    auto manager = HTTPSessionManager::managerWithSessionConfiguration();
    int calls = 0;
    std::shared_ptr<NSError> error;
    // Both handlers count the report; only the failure handler stores an error.
    manager->GET(
        server.baseURL() + "/json", nullptr, [&](const auto&, const auto&) { ++calls; },
        [&](const auto&, const std::shared_ptr<NSError>& e) {
            ++calls;
            error = e;
        });
    ASSERT_TRUE(loop->spin_until([&] { return calls > 0; }, 30.0));
    // Success means the default policy trusted the authority that the environment named.
    EXPECT_EQ(error, nullptr) << error->description();
}

TEST_F(HTTPSessionManagerTest, TransferErrorsMapToURLErrorCodes)
{
    // A port that was free a moment ago: nothing listens there.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binding to port 0 lets the kernel pick a free port. getsockname reads that port back, and
    // closing the socket leaves nothing listening there.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string closedPort = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/json";
    ::close(probe);

    struct Case {
        const char* why;
        std::string URL;
        double timeout;
        long expectedCode;
    };
    // Each case expects its own code: a refused connection, an unparsable or empty URL, an unknown
    // scheme, a held request with a one-second time-out, and /loop redirecting to itself.
    const std::vector<Case> cases = {
        {"nothing listens", closedPort, 60, NSURLErrorCannotConnectToHost},
        {"not a URL", "not a url", 60, NSURLErrorBadURL},
        {"empty URL", "", 60, NSURLErrorBadURL},
        {"a scheme the client does not speak", "ftp://127.0.0.1/x", 60, NSURLErrorUnsupportedURL},
        {"no answer within the time-out", url("/hold"), 1, NSURLErrorTimedOut},
        {"redirects without end", url("/loop"), 60, NSURLErrorHTTPTooManyRedirects},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto manager = HTTPSessionManager::managerWithSessionConfiguration();
        // The time-out is set on the request serializer, so only the /hold case, at 1 second, runs
        // into it; the other cases use 60 seconds.
        manager->requestSerializer()->setTimeoutInterval(c.timeout);
        Outcome outcome;
        const auto task = manager->GET(c.URL, nullptr, outcome.success(), outcome.failure());
        EXPECT_EQ(outcome.calls, 0);
        waitFor(outcome);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), NSURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), c.expectedCode) << outcome.error->description();
        EXPECT_EQ(task->response(), nullptr) << "no answer, no response";
        // A failed transfer ends Completed, unlike a cancelled task, which stays Canceling.
        EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
    }
}

} // namespace
