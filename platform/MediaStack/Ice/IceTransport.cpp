/*
 * Runs a libnice ICE agent for one stream with one component on a GLib main loop in a thread of
 * its own, and moves everything the agent reports over to the media thread. start() configures the
 * agent, connects its signals, attaches the receive callback and waits until the loop runs. The
 * agent's callbacks run on the GLib thread and post to the media thread through a weak reference,
 * so posted work finds nothing to do once the transport is gone. On the media thread, local
 * candidates go through the policy and are passed on at once with trickle, or else held until
 * gathering is done or a timeout fires.
 */
#include "MediaStack/Ice/IceTransport.h"

#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <nice/agent.h>

#include "MediaStack/MediaStackLog.h"
#include "MediaStack/Net/MediaThread.h"

namespace media {

namespace {

constexpr guint kComponent = 1; // RTP and RTCP share it (rtcp-mux)

// Turns a free function given as a template argument into a unique_ptr deleter, so each GLib
// handle type is released by its own function without storing a function pointer.
template<auto FreeFunction>
struct GlibDeleter {
    template<typename T>
    void operator()(T* handle) const { FreeFunction(handle); }
};

struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};

using ContextPtr = std::unique_ptr<GMainContext, GlibDeleter<g_main_context_unref>>;
using LoopPtr = std::unique_ptr<GMainLoop, GlibDeleter<g_main_loop_unref>>;
using AgentPtr = std::unique_ptr<NiceAgent, GObjectDeleter>;
using CandidatePtr = std::unique_ptr<NiceCandidate, GlibDeleter<nice_candidate_free>>;
using GCharPtr = std::unique_ptr<gchar, GlibDeleter<g_free>>;

// libnice takes the STUN server as an address; a host name is looked up once, here.
std::string numericAddress(const std::string& host)
{
    addrinfo hints {};
    // IPv4 only: a host with nothing but IPv6 addresses resolves to an empty string, which start()
    // reports as unresolvable.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // getaddrinfo blocks the calling thread for the lookup; it runs once, from start().
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    // Frees the list on every return path below.
    std::unique_ptr<addrinfo, GlibDeleter<freeaddrinfo>> owner(found);
    char text[NI_MAXHOST] = {};
    // NI_NUMERICHOST turns the first result back into numeric text without a reverse lookup.
    if (getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return text;
}

// Runs `work` on the context's thread and waits for it.
void runOnContext(GMainContext* context, std::function<void()> work)
{
    // The promise and the Call live on this stack frame; the pointer handed to
    // g_main_context_invoke stays valid only because the function waits below until the callback
    // has run.
    std::promise<void> done;
    auto finished = done.get_future();
    struct Call {
        std::function<void()> work;
        std::promise<void>* done;
    } call { std::move(work), &done };
    // When the calling thread already owns the context, g_main_context_invoke runs the callback at
    // once; otherwise it is queued for the loop's thread.
    g_main_context_invoke(
        context,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            call->work();
            call->done->set_value();
            return G_SOURCE_REMOVE;
        },
        &call);
    finished.wait();
}

} // namespace

// The GLib side: the agent, its context and the thread that runs it. Its callbacks run on that
// thread and only post to the media thread, through a weak reference to the transport.
struct IceTransport::Agent {
    ContextPtr context { g_main_context_new() };
    LoopPtr loop { g_main_loop_new(context.get(), FALSE) };
    // Created in start(), on the context above, so its sources and timers run on `thread`.
    AgentPtr agent;
    guint stream = 0;
    // Joinable only once start() has launched it; the destructor relies on that.
    std::thread thread;
    std::shared_ptr<MediaThread> media;
    // Set by create() after construction; being weak, queued posts never keep the transport alive.
    std::weak_ptr<IceTransport> owner;
    // Bytes received and not yet taken by the media thread. Past the cap (a peer's flood, a
    // media thread that fell behind) what arrives is dropped here, on libnice's thread, so the
    // hand-over queue never grows without bound.
    std::shared_ptr<std::atomic<size_t>> pendingBytes = std::make_shared<std::atomic<size_t>>(0);
    std::atomic<uint64_t> droppedDatagrams { 0 };
    // Copied from the config by the constructor; with 0, every datagram of one byte or more is
    // dropped.
    size_t maxPendingBytes = 0;

    void post(std::function<void(IceTransport&)> work)
    {
        // The lock happens on the media thread when the work runs, not when it is posted.
        media->post([owner = owner, work = std::move(work)] {
            if (auto self = owner.lock())
                work(*self);
        });
    }

    static void onCandidate(NiceAgent* agent, NiceCandidate* candidate, gpointer data)
    {
        auto* self = static_cast<Agent*>(data);
        GCharPtr sdp(nice_agent_generate_local_candidate_sdp(agent, candidate));
        // A candidate libnice cannot turn into an SDP line is skipped.
        if (!sdp)
            return;
        self->post([line = std::string(sdp.get())](IceTransport& transport) { transport.handleLocalCandidate(line); });
    }

    static void onGatheringDone(NiceAgent*, guint, gpointer data)
    {
        static_cast<Agent*>(data)->post([](IceTransport& transport) { transport.handleGatheringDone(); });
    }

    static void onState(NiceAgent*, guint, guint component, guint state, gpointer data)
    {
        // Only the single component (kComponent) of the stream matters; state reports for any
        // other are ignored.
        if (component != kComponent)
            return;
        static_cast<Agent*>(data)->post([state](IceTransport& transport) { transport.handleComponentState(state); });
    }

    static void onReceive(NiceAgent*, guint, guint, guint length, gchar* bytes, gpointer data)
    {
        auto* self = static_cast<Agent*>(data);
        // Reserves the bytes before copying, then takes them back if the total passes the cap.
        // Example: cap 65536, 65000 pending, 1200 arriving: 66200 is over, so the datagram is
        // dropped and the counter returns to 65000.
        if (self->pendingBytes->fetch_add(length) + length > self->maxPendingBytes) {
            self->pendingBytes->fetch_sub(length);
            self->droppedDatagrams++;
            return;
        }
        std::vector<uint8_t> datagram(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
        // The counter is captured by shared_ptr, so the task can still release its bytes after the
        // Agent is gone.
        self->media->post([owner = self->owner, pending = self->pendingBytes, datagram = std::move(datagram)] {
            // Released before the owner check, so datagrams for a transport that is gone still
            // free their share of the cap.
            pending->fetch_sub(datagram.size());
            if (auto transport = owner.lock())
                transport->deliver(datagram);
        });
    }

    ~Agent()
    {
        // Without a running thread there is no loop to stop and nothing to join.
        if (!thread.joinable())
            return;
        // The agent goes on its own thread, where its sources and signals live; after this no
        // callback can run.
        runOnContext(context.get(), [this] {
            if (agent) {
                // Signals were connected with this Agent as their data, so this disconnects them
                // all; passing a null callback then detaches the receive callback before the agent
                // is released.
                g_signal_handlers_disconnect_by_data(agent.get(), this);
                nice_agent_attach_recv(agent.get(), stream, kComponent, context.get(), nullptr, nullptr);
                agent.reset();
            }
            g_main_loop_quit(loop.get());
        });
        // The quit queued above lets g_main_loop_run return, so the thread can finish.
        thread.join();
    }
};

std::shared_ptr<IceTransport> IceTransport::create(std::shared_ptr<MediaThread> thread, IceConfig config)
{
    auto transport = std::shared_ptr<IceTransport>(new IceTransport(std::move(thread), std::move(config)));
    // Set before start() so callbacks that fire as soon as the loop runs can reach the transport.
    transport->m_agent->owner = transport;
    transport->start();
    return transport;
}

IceTransport::IceTransport(std::shared_ptr<MediaThread> thread, IceConfig config)
    : m_thread(std::move(thread)), m_config(std::move(config)), m_agent(std::make_unique<Agent>())
{
    m_agent->media = m_thread;
    m_agent->maxPendingBytes = m_config.maxPendingBytes;
}

IceTransport::~IceTransport()
{
    if (m_earlyTimer)
        m_thread->cancel(*m_earlyTimer);
    // Done here so the GLib thread is stopped and joined before any other member is destroyed.
    m_agent.reset();
}

void IceTransport::start()
{
    Agent& a = *m_agent;
    // The agent is created with trickle enabled either way; m_config.trickle only decides when
    // local candidates are handed out.
    a.agent.reset(nice_agent_new_full(a.context.get(), NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_ICE_TRICKLE));
    g_object_set(a.agent.get(), "controlling-mode", m_config.role == IceRole::Controlling, "ice-tcp", FALSE, nullptr);
    // Pacing in seconds, clamped to 1 ms–1 s and rounded to milliseconds: 0.02 gives 20, 0.0004
    // clamps to 0.001 and gives 1.
    g_object_set(a.agent.get(), "stun-pacing-timer", guint(std::clamp(m_config.checkPacing, 0.001, 1.0) * 1000 + 0.5), nullptr);
    // Set only when this libnice build has the property.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(a.agent.get()), "upnp"))
        g_object_set(a.agent.get(), "upnp", FALSE, nullptr);
    // A STUN host that cannot be resolved is logged, and gathering goes on without a STUN server.
    if (!m_config.stunHost.empty()) {
        auto address = numericAddress(m_config.stunHost);
        if (address.empty())
            MediaStackLog::warn("ICE: cannot resolve STUN server " + m_config.stunHost);
        else
            g_object_set(a.agent.get(), "stun-server", address.c_str(), "stun-server-port", guint(m_config.stunPort), nullptr);
    }
    for (const auto& text : m_config.localAddresses) {
        NiceAddress address;
        nice_address_init(&address);
        // Text that does not parse as an address is logged and skipped.
        if (nice_address_set_from_string(&address, text.c_str()))
            nice_agent_add_local_address(a.agent.get(), &address);
        else
            MediaStackLog::warn("ICE: not an address: " + text);
    }
    a.stream = nice_agent_add_stream(a.agent.get(), 1);
    // Each handler gets the Agent as data, which is what the destructor disconnects by.
    g_signal_connect(a.agent.get(), "new-candidate-full", G_CALLBACK(Agent::onCandidate), &a);
    g_signal_connect(a.agent.get(), "candidate-gathering-done", G_CALLBACK(Agent::onGatheringDone), &a);
    g_signal_connect(a.agent.get(), "component-state-changed", G_CALLBACK(Agent::onState), &a);
    // Attached to our own context, so onReceive runs on the GLib thread.
    nice_agent_attach_recv(a.agent.get(), a.stream, kComponent, a.context.get(), Agent::onReceive, &a);

    std::promise<void> running;
    auto turning = running.get_future();
    // Captures `a` and `running` by reference: `a` lives in m_agent, and `running` outlives its
    // use because start() waits on `turning` before returning.
    a.thread = std::thread([&a, &running] {
        // Makes the context this thread's default, so sources libnice creates from here attach to
        // it.
        g_main_context_push_thread_default(a.context.get());
        // Quitting is only safe once the loop runs: tell the creator from inside it.
        GSource* started = g_idle_source_new();
        g_source_set_priority(started, G_PRIORITY_HIGH);
        g_source_set_callback(started, [](gpointer p) -> gboolean {
            static_cast<std::promise<void>*>(p)->set_value();
            return G_SOURCE_REMOVE;
        }, &running, nullptr);
        g_source_attach(started, a.context.get());
        g_source_unref(started);
        // Blocks until the destructor quits the loop.
        g_main_loop_run(a.loop.get());
        g_main_context_pop_thread_default(a.context.get());
    });
    // After this, the loop is running and the destructor can quit it.
    turning.wait();
}

IceCredentials IceTransport::localCredentials() const
{
    gchar* ufrag = nullptr;
    gchar* password = nullptr;
    // libnice allocates both strings; the owners free them once the result has copied them, and a
    // missing one becomes an empty string.
    nice_agent_get_local_credentials(m_agent->agent.get(), m_agent->stream, &ufrag, &password);
    GCharPtr ufragOwner(ufrag);
    GCharPtr passwordOwner(password);
    return { ufrag ? ufrag : "", password ? password : "" };
}

void IceTransport::setRemoteCredentials(const IceCredentials& credentials)
{
    nice_agent_set_remote_credentials(m_agent->agent.get(), m_agent->stream, credentials.ufrag.c_str(),
                                      credentials.password.c_str());
}

void IceTransport::gatherCandidates()
{
    changeState(TransportState::Connecting);
    // Without trickle, the timer bounds how long candidates are held: the timeout or gathering
    // done, whichever comes first, releases them.
    if (!m_config.trickle) {
        m_earlyTimer = m_thread->scheduleAfter(m_config.earlyCandidatesTimeout, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->m_earlyTimer.reset();
                self->releaseEarlyCandidates();
            }
        });
    }
    if (!nice_agent_gather_candidates(m_agent->agent.get(), m_agent->stream)) {
        MediaStackLog::error("ICE: gathering failed to start");
        changeState(TransportState::Failed);
    }
}

bool IceTransport::addRemoteCandidate(const std::string& text)
{
    // Takes lines with or without "a="; the policy sees the line without it, while libnice's
    // parser gets it with it.
    std::string line = text.starts_with("a=") ? text.substr(2) : text;
    if (!m_config.policy.acceptsRemote(line)) {
        ++m_refusedRemoteCandidates;
        MediaStackLog::info("ICE: remote candidate refused: " + line);
        return false;
    }
    std::string sdp = "a=" + line;
    CandidatePtr candidate(nice_agent_parse_remote_candidate_sdp(m_agent->agent.get(), m_agent->stream, sdp.c_str()));
    // Candidates for any component other than kComponent are refused, as rtcp-mux leaves only one.
    if (!candidate || candidate->component_id != kComponent) {
        ++m_refusedRemoteCandidates;
        MediaStackLog::info("ICE: remote candidate not usable: " + line);
        return false;
    }
    // A one-element list built on the stack; libnice returns how many candidates it added, so true
    // means this one was taken.
    GSList list { candidate.get(), nullptr };
    return nice_agent_set_remote_candidates(m_agent->agent.get(), m_agent->stream, kComponent, &list) > 0;
}

void IceTransport::remoteGatheringDone()
{
    nice_agent_peer_candidate_gathering_done(m_agent->agent.get(), m_agent->stream);
}

bool IceTransport::send(std::span<const uint8_t> datagram)
{
    // No state check: the peer may start DTLS before our side has seen its checks succeed,
    // and libnice refuses by itself while no pair is selected. The refusal is reported: DTLS
    // keeps the flight it could not send and sends it when we report the path connected.
    if (datagram.empty())
        return false;
    // True only when libnice reports every byte sent; a short count or an error gives false.
    return nice_agent_send(m_agent->agent.get(), m_agent->stream, kComponent, static_cast<guint>(datagram.size()),
                           reinterpret_cast<const gchar*>(datagram.data()))
        == static_cast<gint>(datagram.size());
}

void IceTransport::handleLocalCandidate(const std::string& sdpLine)
{
    // The policy may rewrite the line or reject it with nullopt.
    auto line = m_config.policy.localLine(sdpLine);
    if (!line)
        return;
    if (m_config.trickle) {
        if (m_localCandidate)
            m_localCandidate(*line);
    } else if (!m_candidatesReleased) {
        m_earlyCandidates.push_back(std::move(*line));
    }
}

void IceTransport::handleGatheringDone()
{
    if (m_config.trickle) {
        if (m_gatheringDone)
            m_gatheringDone();
        return;
    }
    releaseEarlyCandidates();
}

void IceTransport::releaseEarlyCandidates()
{
    // Runs from the timer or from gathering done; the flag makes the later of the two do nothing.
    if (m_candidatesReleased)
        return;
    m_candidatesReleased = true;
    if (m_earlyTimer) {
        m_thread->cancel(*m_earlyTimer);
        m_earlyTimer.reset();
    }
    // Moved out before the callbacks run, so the held list is empty while they run. From the
    // timer, gathering done is reported to the caller even while libnice may still be gathering.
    auto lines = std::move(m_earlyCandidates);
    for (const auto& line : lines)
        if (m_localCandidate)
            m_localCandidate(line);
    if (m_gatheringDone)
        m_gatheringDone();
}

void IceTransport::handleComponentState(unsigned niceState)
{
    // Both CONNECTED and READY count as connected; any other state, such as disconnected, leaves
    // the reported state as it is.
    switch (niceState) {
    case NICE_COMPONENT_STATE_GATHERING:
    case NICE_COMPONENT_STATE_CONNECTING:
        changeState(TransportState::Connecting);
        break;
    case NICE_COMPONENT_STATE_CONNECTED:
    case NICE_COMPONENT_STATE_READY:
        changeState(TransportState::Connected);
        break;
    case NICE_COMPONENT_STATE_FAILED:
        MediaStackLog::warn("ICE: no candidate pair works");
        changeState(TransportState::Failed);
        break;
    default:
        break;
    }
}

uint64_t IceTransport::droppedDatagrams() const { return m_agent ? m_agent->droppedDatagrams.load() : 0; }

} // namespace media
