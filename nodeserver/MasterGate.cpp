#include "nodeserver/MasterGate.h"

#include "base/common/Str.h"
#include "base/xml/XmlMessage.h"
#include "core/api/DrWire.h"
#include "nodeserver/NodeMessages.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace Velmix::Gantrel {

namespace {

/// Longest wait of the reading loop, so that it sees a stop request in time.
constexpr int LOOP_MS = 200;
/// Connections taken from the listener in one pass before the waiting ones are read again.
constexpr int ACCEPTS_PER_PASS = 256;

/// A connection whose handshake has not come whole yet.
struct Waiting {
    AutoPtr<Net::TcpSocket> socket;
    Net::Endpoint peer;
    std::string text;
    std::int64_t acceptedMs = 0;

    std::int64_t deadline() const {
        return acceptedMs + (text.empty() ? MasterGate::FIRST_BYTE_MS : MasterGate::HANDSHAKE_MS);
    }
};

} // namespace

MasterGate::MasterGate(const DrConfig& config, NodeLog& log)
    : m_config(config), m_log(log), m_listener(Net::Endpoint{Net::Endpoint::ANY, DrWire::REMOTE_PORT}, 256) {
    m_thread.configure(0x100000, u"MY_MasterGate");
    if (m_listener.isOk()) {
        m_thread.invoke(makeFunction<void()>([this] { run(); }), false);
    }
}

MasterGate::~MasterGate() {
    m_stopRequested.store(true);
    m_thread.waitForThis();
}

bool MasterGate::take(Master& master, int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_queued.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [this] { return !m_queue.empty(); })) {
        return false;
    }
    master = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void MasterGate::run() {
    std::deque<Waiting> waiting;
    const auto bogus = [this](const Waiting& w, const String& why) {
        m_log.logFrom(w.peer.addressText(),
                      "Got bogus master connection: " + Str::escapeForLog(String::fromUtf8(w.text)) + why);
    };
    while (!m_stopRequested.load()) {
        Stack<Net::TcpSocket*> sockets;
        std::int64_t wait = LOOP_MS;
        const std::int64_t now = clockMs();
        for (const Waiting& w : waiting) {
            sockets.push(w.socket.get());
            wait = std::min(wait, std::max<std::int64_t>(w.deadline() - now, 0));
        }
        m_listener.waitForAny(sockets, int(wait));

        for (int i = 0; i < ACCEPTS_PER_PASS; ++i) {
            AutoPtr<Net::TcpSocket> socket = m_listener.accept(0);
            if (!socket) {
                break;
            }
            const Optional<Net::Endpoint> peer = socket->peer();
            if (!peer || !m_config.isMasterAllowed(peer->address)) {
                const String address = peer ? peer->addressText() : String(u"an unknown address");
                m_log.logFrom(address, "Refused master connection from " + address +
                                           ": not an allowed master (AllowedMasters)");
                continue;
            }
            // A newcomer closes the oldest connection of its own address that still waits, or when
            // its address has few, the oldest of all.
            const auto sameAddress = [&](const Waiting& w) { return w.peer.address == peer->address; };
            auto oldest = waiting.end();
            if (std::count_if(waiting.begin(), waiting.end(), sameAddress) >= WAITING_PER_ADDRESS) {
                oldest = std::find_if(waiting.begin(), waiting.end(), sameAddress);
            } else if (int(waiting.size()) >= WAITING) {
                oldest = waiting.begin();
            }
            if (oldest != waiting.end()) {
                bogus(*oldest, u" (closed: more connections wait for their handshake than are read at once)");
                waiting.erase(oldest);
            }
            waiting.push_back(Waiting{std::move(socket), *peer, std::string(), clockMs()});
        }

        for (auto w = waiting.begin(); w != waiting.end();) {
            const Net::ReadResult r =
                w->socket->readTextSoFar(w->text, std::size_t(DrWire::MAX_MESSAGE_BYTES));
            if (r == Net::ReadResult::NOTHING) {
                if (clockMs() < w->deadline()) {
                    ++w;
                    continue;
                }
                bogus(*w, u" (no complete message)");
            } else if (r == Net::ReadResult::BROKEN) {
                bogus(*w, u" (no complete message)");
            } else {
                const String text = String::fromUtf8(w->text);
                if (!hasChildValue(text, DrWire::REMOTE, DrWire::HANDSHAKE_INIT, DrWire::INIT)) {
                    bogus(*w, String());
                } else {
                    std::lock_guard<std::mutex> guard(m_lock);
                    if (int(m_queue.size()) >= QUEUED) {
                        m_log.logFrom(w->peer.addressText(), "Closed master connection from " +
                                                                 w->peer.addressText() +
                                                                 ": too many masters wait for this node");
                    } else {
                        m_queue.push_back(Master{std::move(w->socket), w->peer, text});
                        m_queued.notify_one();
                    }
                }
            }
            w = waiting.erase(w);
        }
    }
}

} // namespace Velmix::Gantrel
