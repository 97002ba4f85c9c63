/*
 * Runs one video identification from the client side: it starts the session through the request
 * manager, opens the event channel, builds a call handler that fits the session's video server
 * type, and turns the channel's JSON commands into status changes and actions for the delegate.
 * The status is not kept here; status and setStatus read and write the shared identification's
 * video session. Request answers come back through callbacks bound to the main queue with a weak
 * reference to this handler. initWithDelegate must run first, because it creates the message
 * provider, channel and parser that later methods dereference. finishIdentification undoes the
 * session's channel, requests, call and camera state.
 */
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationHandler.h"

#include "Foundation/BindToMainQueue.h"
#include "Foundation/MainThreadChecker.h"
#include "Private/Extensions/AVCaptureDevice+KVNExtensions.h"
#include "Private/Extensions/NSDictionary+KVNExtensions.h"
#include "Private/Helper/IdentTimer.h"
#include "Private/Helper/KVNLog.h"
#include "Private/Helper/KVNMessage.h"
#include "Private/Helper/KVNMessageProvider.h"
#include "Private/Helper/KVNParser.h"
#include "Private/Helper/KVNRequestManager.h"
#include "Private/Helper/KVNServer.h"
#include "Private/Helper/KVNSocketHandler.h"
#include "Private/Helper/KavoniErrorCode.h"
#include "Private/Helper/KavoniErrorPrivate.h"
#include "Private/Tasks/VideoIdent/Identification/KVNNoVideoserverHandler.h"
#include "Private/Tasks/VideoIdent/Identification/KVNOrvelHandler.h"
#include "Private/Tasks/VideoIdent/Identification/KavoniCertificateProviderException.h"
#include "models/KVNIdentification.h"
#include "models/KVNVideoIdentification.h"
#include "public/KavoniSettings.h"

namespace {

// The action commands carry no status; they are done whatever the status is.
bool isActionCommand(const std::optional<std::string>& command)
{
    // dispatchCommand uses this to let these three through even when their mapped status equals
    // the current one.
    return command == "takeScreenshot" || command == "chatMessage" || command == "showHelp";
}

// Each call reads the shared singleton, so the handler holds no session pointer of its own.
std::shared_ptr<KVNIdentification> sharedSession() { return KVNIdentification::sharedIdentification(); }

} // namespace

KVNIdentificationHandler::~KVNIdentificationHandler()
{
    // The channel and the call keep only weak references, but a channel left open would go
    // on reconnecting for nobody.
    if (m_socketHandler) {
        // The delegate is cleared before closing, so any callback the close triggers does not
        // reach a handler that is being destroyed.
        m_socketHandler->setDelegate({});
        m_socketHandler->closeConnection();
    }
}

void KVNIdentificationHandler::initWithDelegate(std::weak_ptr<KVNIdentificationHandlerDelegate> delegate)
{
    // The channel and the call handler receive weak_from_this, which is empty unless this handler
    // is already owned by a shared_ptr when initWithDelegate runs.
    m_delegate = std::move(delegate);
    m_messageProvider = std::make_shared<KVNMessageProvider>();
    m_messageProvider->init();
    m_socketHandler = std::make_shared<KVNSocketHandler>();
    m_socketHandler->initWithDelegate(weak_from_this());
    m_parser = std::make_shared<KVNParser>();
}

// Null when the shared identification has no video session; status and setStatus both handle that
// case.
std::shared_ptr<KVNVideoIdentification> KVNIdentificationHandler::videoSession() const { return sharedSession()->videoIdentification(); }

long KVNIdentificationHandler::status() const
{
    auto session = videoSession();
    return session ? session->identificationStatus() : KVNIdentificationStatusNotDefined;
}

void KVNIdentificationHandler::setStatus(long status)
{
    // Without a video session the new status is dropped silently.
    if (auto session = videoSession())
        session->setIdentificationStatus(status);
}

void KVNIdentificationHandler::reportError(const std::shared_ptr<NSError>& error)
{
    // Reports only while the weakly held delegate is still alive; reportStatus below follows the
    // same rule.
    if (auto delegate = this->delegate())
        delegate->identificationHandler_didFailWithError(shared_from_this(), error);
}

void KVNIdentificationHandler::reportStatus(long status)
{
    if (auto delegate = this->delegate())
        delegate->identificationHandler_didChangeIdentificationStatus(shared_from_this(), status);
}

// --- Start and the call handler

std::shared_ptr<KVNWebRTCHandler> KVNIdentificationHandler::makeWebRTCHandler(long videoserverType)
{
    // An unknown type, including the -1 that webRTCHandler passes when there is no session, falls
    // to the default case and returns null.
    switch (videoserverType) {
    case KVNVideoIdentification::VideoserverTypeKavoni: {
        KVNLog("WebRTC service for video identification: Orvel");
        auto handler = std::make_shared<KVNOrvelHandler>();
        try {
            // This init can throw when the certificate provider supplies no certificate; the catch
            // reports the error itself.
            handler->initWithDelegate(shared_from_this());
        } catch (const KavoniCertificateProviderException& exception) {
            // The host's provider asked for its own certificate and gave none: no call can
            // be made. The screen shows a failed call the user may retry or close.
            KVNLogLocated(__FILE__, __LINE__, "Orvel: %@: %@", exception.name(), exception.reason());
            reportError(KavoniErrorPrivate::kavoniInternalErrorWithCode(KavoniErrorCode::ConferenceException));
            return nullptr;
        }
        return handler;
    }
    case KVNVideoIdentification::VideoserverTypeDisabled: {
        KVNLog("WebRTC service for video identification: Disabled");
        auto handler = std::make_shared<KVNNoVideoserverHandler>();
        handler->initWithDelegate(shared_from_this());
        return handler;
    }
    default:
        return nullptr;
    }
}

std::shared_ptr<KVNWebRTCHandler> KVNIdentificationHandler::webRTCHandler()
{
    // Built lazily, once per start. The failed flag stops retries, so a failure is reported only
    // once. Example: type Kavoni and init throws gives null and failed true, and later calls
    // return null without a new report. An unknown type gives null with failed false, so the next
    // call tries again.
    if (!m_webRTCHandler && !m_webRTCHandlerFailed) {
        auto session = videoSession();
        const long type = session ? session->videoserverType() : -1;
        m_webRTCHandler = makeWebRTCHandler(type);
        m_webRTCHandlerFailed = !m_webRTCHandler && type == KVNVideoIdentification::VideoserverTypeKavoni;
    }
    return m_webRTCHandler;
}

void KVNIdentificationHandler::resetWebRTCHandler()
{
    // The handler object is kept; only startIdentification drops it, right after calling this.
    if (!m_webRTCHandler)
        return;
    m_webRTCHandler->setDelegate(nullptr);
    m_webRTCHandler->reset();
    // Pending types are cleared because a reset handler answers none of the screenshots that were
    // asked of it.
    m_pendingScreenshotTypes.clear();
}

void KVNIdentificationHandler::startIdentification(std::function<void()> completion)
{
    KVN_ASSERT_MAIN_THREAD();
    // The status is set before the request goes out, so it reads Connecting while the answer is
    // awaited.
    setStatus(KVNIdentificationStatusConnecting);
    auto callback = kvn::bindToMainQueue(
        weak_from_this(),
        [completion = std::move(completion)](KVNIdentificationHandler& self, const std::optional<std::string>& sessionID,
                                             const std::optional<std::string>& sessionToken, const std::shared_ptr<NSError>& error) {
            auto ident = sharedSession();
            // While the waiting list is forced and has not yet notified the user, the answer never
            // connects anything and completion is not called. Only an enrolled user is sent on, to
            // the success screen.
            if (ident->forceWaitingList() && !ident->waitingListNotified()) {
                if (ident->enrolledInWaitingList()) {
                    if (auto delegate = self.delegate())
                        delegate->identificationHandler_abortToSuccessScreen(self.shared_from_this(), true);
                }
                return;
            }
            // The error check comes after the waiting-list check, so a user who is waiting and not
            // yet notified is shown no start error.
            if (error) {
                self.reportError(error);
                return;
            }
            // An answer without a video session goes on as a start with empty values: the
            // channel opens and the call starts its camera. Only a call on the service's own
            // video server needs the session (it offers to the conference the session names),
            // so there the start fails. A call without a video server, or with none at all,
            // never asks for it. A user the waiting list has notified goes on in every case
            // (the 429 carries no session): the agent is served, a call that cannot link
            // reports a failed offer exchange when the agent joins, and a retry starts afresh.
            if (!sessionID || !sessionToken) {
                const bool notifiedFromWaitingList = ident->forceWaitingList() && ident->waitingListNotified();
                auto session = self.videoSession();
                const bool callNeedsSession = session && session->videoserverType() == KVNVideoIdentification::VideoserverTypeKavoni;
                if (callNeedsSession && !notifiedFromWaitingList) {
                    KVNLogLocated(__FILE__, __LINE__, "Video identification started without a video session: no call is made");
                    self.reportError(KavoniErrorPrivate::kavoniInternalErrorWithCode(KavoniErrorCode::StartVideoIdentificationFailed));
                    return;
                }
                KVNLogLocated(__FILE__, __LINE__, "Video identification goes on without a video session");
            }
            auto settings = ident->settings();
            // Without a server the channel gets no URL, and without settings the connection type
            // is 0.
            self.m_socketHandler->setURL(ident->server() ? ident->server()->webSocketURL() : std::nullopt);
            self.m_socketHandler->setConnectionType(settings ? settings->connectionType() : 0);
            self.m_socketHandler->reconnectSocket();
            // The old call is detached and dropped and the failure flag is cleared, so
            // webRTCHandler builds a fresh handler for this start's server type.
            self.resetWebRTCHandler();
            self.m_webRTCHandler.reset();
            self.m_webRTCHandlerFailed = false;
            // Missing session values are passed as empty strings, as the comment above allows.
            if (auto handler = self.webRTCHandler())
                handler->startWithSessionID_sessionToken(sessionID.value_or(""), sessionToken.value_or(""));
            else if (self.m_webRTCHandlerFailed)
                return; // reported as the call's failure
            // Completion is skipped only when building the call failed; an unknown server type
            // gives no handler and still completes.
            if (completion)
                completion();
        });
    KVNRequestManager::sharedManager()->POSTStartVideoIdentification(std::move(callback));
}

// --- Requests during the call

KVNRequestManager::ErrorCallback KVNIdentificationHandler::reportingFailure()
{
    // Success does nothing here; only an error is passed on.
    return kvn::bindToMainQueue(weak_from_this(), [](KVNIdentificationHandler& self, const std::shared_ptr<NSError>& error) {
        if (error)
            self.reportError(error);
    });
}

KVNRequestManager::ErrorCallback KVNIdentificationHandler::movingToStatusOnSuccess(long status)
{
    // On success the status is stored, then read back for the report. Without a session, status()
    // yields NotDefined, so the delegate is told NotDefined rather than the requested status.
    return kvn::bindToMainQueue(weak_from_this(), [status](KVNIdentificationHandler& self, const std::shared_ptr<NSError>& error) {
        if (error) {
            self.reportError(error);
            return;
        }
        self.setStatus(status);
        self.reportStatus(self.status());
    });
}

void KVNIdentificationHandler::requestVideoChat()
{
    KVN_ASSERT_MAIN_THREAD();
    KVNRequestManager::sharedManager()->requestVideoChat(reportingFailure());
}

void KVNIdentificationHandler::setupComplete()
{
    KVN_ASSERT_MAIN_THREAD();
    KVNRequestManager::sharedManager()->POSTSetupComplete(reportingFailure());
}

void KVNIdentificationHandler::requestIdentCodeViaEmail(bool viaEmail)
{
    KVN_ASSERT_MAIN_THREAD();
    // A successful request moves the session to SendCode, where a RequestCode command that repeats
    // is ignored.
    KVNRequestManager::sharedManager()->POSTRequestIdentCodeViaEmail_callback(viaEmail,
                                                                              movingToStatusOnSuccess(KVNIdentificationStatusSendCode));
}

void KVNIdentificationHandler::sendIdentCode(const std::string& code)
{
    KVN_ASSERT_MAIN_THREAD();
    // An accepted code moves the session to AgentBusy.
    KVNRequestManager::sharedManager()->POSTIdentCode_callback(code, movingToStatusOnSuccess(KVNIdentificationStatusAgentBusy));
}

void KVNIdentificationHandler::sendScreenshot(const std::shared_ptr<UIImage>& image)
{
    KVN_ASSERT_MAIN_THREAD();
    // m_screenshotType is the last type the agent asked for; finishIdentification clears it, so
    // pictures arriving later are dropped here.
    if (!m_screenshotType) {
        KVNLogLocated(__FILE__, __LINE__, "Screenshot not sent: the agent asked for no type");
        return;
    }
    uploadScreenshot(image, *m_screenshotType);
}

void KVNIdentificationHandler::uploadScreenshot(const std::shared_ptr<UIImage>& image, const std::string& type)
{
    // The type serves as the upload identifier that takeScreenshot checks with
    // isUploadingScreenshotForIdentifier.
    KVNRequestManager::sharedManager()->POSTScreenshot_typeIdentifier_callback(image, type, reportingFailure());
}

void KVNIdentificationHandler::sendSignature(const std::shared_ptr<UIImage>& image)
{
    KVN_ASSERT_MAIN_THREAD();
    KVNRequestManager::sharedManager()->POSTSignature_callback(
        image, kvn::bindToMainQueue(weak_from_this(), [](KVNIdentificationHandler& self, const std::shared_ptr<NSError>& error) {
            if (error) {
                self.reportError(error);
                return;
            }
            // Unlike the other requests, a successful signature upload is announced to the
            // delegate.
            if (auto delegate = self.delegate())
                delegate->identificationHandlerDidUploadSignature(self.shared_from_this());
        }));
}

// --- Endings

void KVNIdentificationHandler::finishIdentification()
{
    KVN_ASSERT_MAIN_THREAD();
    // Teardown order: the provider is invalidated, the channel's delegate is cleared before
    // closing so no later command is dispatched, and open requests are cancelled.
    m_messageProvider->invalidate();
    m_socketHandler->setDelegate({});
    m_socketHandler->closeConnection();
    KVNRequestManager::sharedManager()->cancelTasks();
    if (auto session = videoSession()) {
        session->setIdentificationStatus(KVNIdentificationStatusNotDefined);
        // -1 is stored as both the queue position and the waiting time.
        session->setPositionInQueue(-1);
        session->setEstimatedWaitingTime(-1);
    }
    // The call is reset but the object stays until the next start replaces it.
    resetWebRTCHandler();
    // A picture that arrives after the end is sent for no one.
    m_screenshotType.reset();
    // The camera's autofocus and torch are put back, since help commands and focusCamera may have
    // changed them.
    KVNExtensions::resetAutofocus();
    KVNExtensions::setTorchEnabled(false);
}

// Going onto the waiting list uses the same teardown as a finished identification.
void KVNIdentificationHandler::putIdentOnWaitingList() { finishIdentification(); }

void KVNIdentificationHandler::reconnect()
{
    KVN_ASSERT_MAIN_THREAD();
    // Only the Orvel handler can relink. webRTCHandler may create a handler here if none exists
    // yet.
    if (auto orvel = std::dynamic_pointer_cast<KVNOrvelHandler>(webRTCHandler()))
        orvel->linkToConference();
}

// Being const, this never creates a handler; it returns 0 when there is none.
long KVNIdentificationHandler::localCameraPosition() const { return m_webRTCHandler ? m_webRTCHandler->localCameraPosition() : 0; }

void KVNIdentificationHandler::setLocalCameraPosition(long position)
{
    KVN_ASSERT_MAIN_THREAD();
    // Like reconnect, this may build the call handler lazily.
    if (auto handler = webRTCHandler())
        handler->setLocalCameraPosition(position);
}

// --- The event channel

void KVNIdentificationHandler::socketHandlerDidCloseConnection(const std::shared_ptr<KVNSocketHandler>& socketHandler)
{
    // The channel's events are only logged; none of them changes the status.
    KVNLogLocated(__FILE__, __LINE__, "WebSocket connection closed (%@)", socketHandler ? socketHandler->URL() : std::nullopt);
}

void KVNIdentificationHandler::socketHandlerDidOpenConnection(const std::shared_ptr<KVNSocketHandler>& socketHandler)
{
    KVNLog("WebSocket connection opened (%@)", socketHandler ? socketHandler->URL() : std::nullopt);
}

void KVNIdentificationHandler::socketHandler_didFailWithError(const std::shared_ptr<KVNSocketHandler>& socketHandler,
                                                              const std::shared_ptr<NSError>& error)
{
    KVNLog("WebSocket connection failed (%@): %@", socketHandler ? socketHandler->URL() : std::nullopt,
           error ? error->localizedDescription() : std::string("(null)"));
}

void KVNIdentificationHandler::socketHandler_didReceiveMessage(const std::shared_ptr<KVNSocketHandler>&, const std::string& message)
{
    KVN_ASSERT_MAIN_THREAD();
    // Each channel message is handled at once, on the main thread.
    dispatchCommand(message);
}

void KVNIdentificationHandler::dispatchCommand(const std::string& message)
{
    // An unparseable message becomes an empty object, so command is empty and data is a null JSON
    // value.
    const std::optional<JSONValue> json = m_parser->JSONFromMessage(message);
    const JSONValue none = JSONValue::object();
    const JSONValue& object = json ? *json : none;
    const std::optional<std::string> command = KVNExtensions::stringForKey(object, "command");
    const JSONValue data = object.contains("data") ? object["data"] : JSONValue();

    // ping and focusCamera return before the status comparison, so they never change the status
    // and are not logged as messages.
    if (command == "ping") {
        KVNLog("WEBSOCKET: PING\n");
        return;
    }
    if (command == "focusCamera") {
        KVNExtensions::autofocusPoint(CGPoint{0.5, 0.5});
        return;
    }

    // Example: if the status is AgentBusy and another message maps to AgentBusy, it is dropped
    // below as a repeat.
    const KVNIdentificationStatus next = KVNStatusForCommand(command);
    const long current = status();
    KVNLog("WEBSOCKET: %@\n", message);
    KVNLog("WEBSOCKET: new status - %@ (%@)\n", KVNStatusDescription(next), command);
    KVNLog("WEBSOCKET: current status - %@\n", KVNStatusDescription(current));

    // An action is no status, so an earlier unknown message (NotDefined) must not make the
    // agent's chat message or screenshot request look like a repeat and lose it.
    if (next == current && !isActionCommand(command)) {
        KVNLog("WEBSOCKET NO CHANGE !!!!!!\n");
        return;
    }

    // agentConnected starts the timer, stores the status and starts the conference on whichever
    // handler type exists; in this branch the status is not reported to the delegate.
    if (command == "agentConnected") {
        if (auto settings = sharedSession()->settings())
            IdentTimerStart(settings->getTimer());
        setStatus(next);
        auto handler = webRTCHandler();
        if (auto orvel = std::dynamic_pointer_cast<KVNOrvelHandler>(handler))
            orvel->startConference();
        else if (auto noVideoserver = std::dynamic_pointer_cast<KVNNoVideoserverHandler>(handler))
            noVideoserver->startConference();
        return;
    }
    if (command == "takeScreenshot") {
        takeScreenshot(data);
        return;
    }
    if (command == "chatMessage") {
        relayChatMessage(data);
        return;
    }
    if (command == "showHelp") {
        showHelp(data);
        return;
    }
    // A RequestCode that arrives after a code was requested or sent is ignored, so the code screen
    // is not reset.
    if (next == KVNIdentificationStatusRequestCode &&
        (current == KVNIdentificationStatusSendCode || current == KVNIdentificationStatusAgentBusy))
        return;
    // UserStep is never taken as a status.
    if (next == KVNIdentificationStatusUserStep)
        return;
    changeStatus(next, data);
}

void KVNIdentificationHandler::takeScreenshot(const JSONValue& data)
{
    // A request without a type, or for a type whose upload is still running, takes no picture.
    const std::optional<std::string> type = KVNExtensions::stringForKey(data, "type");
    if (!type) {
        KVNLogLocated(__FILE__, __LINE__, "Screenshot requested without a type: no screenshot taken");
        return;
    }
    if (KVNRequestManager::sharedManager()->isUploadingScreenshotForIdentifier(*type)) {
        KVNLog("Screenshot upload is currently running. Skipped creating screenshot for type: %@", *type);
        return;
    }
    // The type is remembered before the handler check, so sendScreenshot can still use it for a
    // picture that is not queued.
    m_screenshotType = type;
    auto handler = webRTCHandler();
    if (!handler)
        return;
    // A call that stopped answering must not make the service's requests pile up here.
    if (m_pendingScreenshotTypes.size() >= maxPendingScreenshots) {
        KVNLogLocated(__FILE__, __LINE__, "Screenshot for type %@ skipped: %ld earlier ones are still being taken", *type,
                      static_cast<long>(m_pendingScreenshotTypes.size()));
        return;
    }
    // Types are queued in request order; the screenshot callback pairs each answer with the front
    // of this queue.
    m_pendingScreenshotTypes.push_back(*type);
    handler->createScreenshot();
}

void KVNIdentificationHandler::relayChatMessage(const JSONValue& data)
{
    auto message = std::make_shared<KVNMessage>();
    // Data that is not an object gives a message built from an empty dictionary.
    message->initWithDictionary(data.is_object() ? data : JSONValue::object());
    message->setRemote(true);
    // The message provider is told first, then the delegate.
    m_messageProvider->didReceiveRemoteMessage(message);
    if (auto delegate = this->delegate())
        delegate->identificationHandler_didReceiveRemoteMessage(shared_from_this(), message);
}

void KVNIdentificationHandler::showHelp(const JSONValue& data)
{
    const std::optional<std::string> type = KVNExtensions::stringForKey(data, "type");
    // The torch goes on only with the back camera; it goes off whatever the camera.
    if (type == "turnFlashlightOn" && localCameraPosition() == KVNWebRTCHandler::CameraPositionBack)
        KVNExtensions::setTorchEnabled(true);
    else if (type == "turnFlashlightOff")
        KVNExtensions::setTorchEnabled(false);
}

void KVNIdentificationHandler::changeStatus(KVNIdentificationStatus next, const JSONValue& data)
{
    auto session = videoSession();
    // Without its data the signing page cannot be shown; taking the status anyway would make
    // the agent's resend look like a repeat, and e-signing would never appear.
    if (next == KVNIdentificationStatusESignature && !data.is_object()) {
        KVNLogLocated(__FILE__, __LINE__, "WEBSOCKET: startESigning without data ignored");
        return;
    }
    setStatus(next);
    // The version falls back to docusign on every status change and is replaced only by an
    // ESignature message that names one. Example: a version containing native, such as native-v2,
    // gives native; v1 gives docusign.
    if (session)
        session->setConsentProtocolVersion("docusign");
    if (next == KVNIdentificationStatusESignature && session) {
        if (auto url = KVNExtensions::stringForKey(data, "url"))
            session->setESignatureOpenTrustURL(url);
        if (auto version = KVNExtensions::stringForKey(data, "consentProtocolVersion")) {
            KVNLog("WEBSOCKET: consent protocol -> %@\n", *version);
            session->setConsentProtocolVersion(version->find("native") != std::string::npos ? "native" : "docusign");
        }
    }
    long reported = next;
    // RequestCode is kept only when a session exists, e-signing is off and an ident code is
    // required. Otherwise it is stored and reported as AgentBusy; for example, a session with
    // e-signing enabled reports AgentBusy.
    if (next == KVNIdentificationStatusRequestCode && !(session && !session->eSignatureEnabled() && session->identCodeRequired())) {
        setStatus(KVNIdentificationStatusAgentBusy);
        reported = KVNIdentificationStatusAgentBusy;
    }
    reportStatus(reported);
}

// --- The call handler

void KVNIdentificationHandler::webRTCHandler_didCreateLocalVideoControl(const std::shared_ptr<KVNWebRTCHandler>&,
                                                                        const std::shared_ptr<UIView>& view)
{
    // The local view is passed on as soon as it exists.
    if (auto delegate = this->delegate())
        delegate->identificationHandler_didCreateLocalVideoControl(shared_from_this(), view);
}

// The remote view is ignored here; orvelHandlerDidLinkUp passes it on.
void KVNIdentificationHandler::webRTCHandler_didCreateRemoteVideoControl(const std::shared_ptr<KVNWebRTCHandler>&,
                                                                         const std::shared_ptr<UIView>&)
{
    // The agent's view goes to the screen once the link is up and checked.
}

void KVNIdentificationHandler::webRTCHandler_didFailWithError(const std::shared_ptr<KVNWebRTCHandler>&,
                                                              const std::shared_ptr<NSError>& error)
{
    // Call errors reach the delegate unchanged, like request errors.
    reportError(error);
}

void KVNIdentificationHandler::webRTCHandlerWillTryToReconnect(const std::shared_ptr<KVNWebRTCHandler>&)
{
    // A reconnect attempt is only announced; the handler changes no status for it.
    if (auto delegate = this->delegate())
        delegate->identificationHandlerWillTryToReconnectTokboxSession(shared_from_this());
}

void KVNIdentificationHandler::webRTCHandler_didCreateScreenshot_withSuccess(const std::shared_ptr<KVNWebRTCHandler>& handler,
                                                                             const std::shared_ptr<UIImage>& image, bool success)
{
    // A picture of a call that was dropped or ended belongs to no request of this session.
    if (handler && handler != m_webRTCHandler)
        return;
    std::optional<std::string> type;
    // The front type is popped even when the picture failed, so the queue stays in step with
    // requests. Example: with A and B queued, a failed first answer pops A and the next picture
    // uploads as B.
    if (!m_pendingScreenshotTypes.empty()) {
        type = m_pendingScreenshotTypes.front();
        m_pendingScreenshotTypes.pop_front();
    }
    if (!success || !image) {
        KVNLogLocated(__FILE__, __LINE__, "WebRTC service failed to create screenshot");
        return;
    }
    KVNLog("WebRTC service created screenshot");
    // With an empty queue the picture falls back to sendScreenshot and the last requested type.
    if (type)
        uploadScreenshot(image, *type);
    else
        sendScreenshot(image);
}

void KVNIdentificationHandler::orvelHandlerDidLinkUp_withRemoteVideoControl(const std::shared_ptr<KVNOrvelHandler>&,
                                                                            const std::shared_ptr<UIView>& view)
{
    // The agent's view is handed to the screen first, then setup completion is posted to the
    // service.
    if (auto delegate = this->delegate())
        delegate->identificationHandler_didCreateRemoteVideoControl(shared_from_this(), view);
    setupComplete();
}

// A call without a video server has no remote view, so linking up only posts setup completion.
void KVNIdentificationHandler::noVideoserverHandlerDidLinkUp(const std::shared_ptr<KVNNoVideoserverHandler>&) { setupComplete(); }
