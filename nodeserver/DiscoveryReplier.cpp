#include "nodeserver/DiscoveryReplier.h"

#include "base/common/Str.h"
#include "base/platform/net/Socket.h"
#include "base/xml/XmlMessage.h"
#include "core/api/DrWire.h"
#include "nodeserver/NodeMessages.h"

#include <string>
#include <unistd.h>

namespace Velmix::Gantrel {

namespace {

const char16_t PINGS[] = u"discovery pings";

} // namespace

DiscoveryReplier::DiscoveryReplier(const DrConfig& config, NodeLog& log) : m_config(config), m_log(log) {
    m_thread.configure(0x100000, u"MY_DiscoveryReplier");
    m_thread.invoke(makeFunction<void()>([this] { run(); }), false);
}

DiscoveryReplier::~DiscoveryReplier() {
    m_stopRequested.store(true);
    m_thread.waitForThis();
}

bool DiscoveryReplier::answers(const DrConfig& config, const String& request) {
    for (int year = DrConfig::FIRST_YEAR; year <= DrConfig::LAST_YEAR; ++year) {
        const Optional<FilePath>* host = config.host(year);
        if (host && !(*host)->isEmpty() &&
            hasChildValue(request, DrWire::DISCOVERY, DrWire::REQUEST, "Max" + toString(year))) {
            return true;
        }
    }
    return false;
}

void DiscoveryReplier::run() {
    Net::UdpSocket socket;
    if (!socket.bind(Net::Endpoint{Net::Endpoint::ANY, DrWire::DISCOVERY_PORT})) {
        m_log.log("Cannot bind to discovery port (UDP " + toString(int(DrWire::DISCOVERY_PORT)) + ")");
        return;
    }
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    m_log.log("Starting UDP socket, local hostname: " + String::fromUtf8(host));
    const std::string reply =
        buildXmlMessage(DrWire::DISCOVERY, DrWire::REPLY, DrWire::OK).toUtf8() + std::string(1, '\0');
    while (!m_stopRequested.load()) {
        char buffer[256] = {};
        Net::Endpoint from;
        // An empty datagram counts as nothing received.
        if (socket.receiveFrom(buffer, DrWire::MAX_DATAGRAM_BYTES, from, 333) <= 0 || buffer[0] == 0) {
            continue;
        }
        // Datagrams come from any address, real or forged: their lines share one allowance.
        m_log.logFrom(PINGS, u"Got discovery ping");
        if (!m_config.isMasterAllowed(from.address)) {
            m_log.logFrom(PINGS,
                          "Ignoring discovery ping from " + from.addressText() + ": not an allowed master");
            continue;
        }
        if (!answers(m_config, String::fromUtf8(buffer))) {
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            socket.sendTo(reply.data(), int(reply.size()), from);
        }
        m_log.logFrom(PINGS, "Replying to discovery ping from " + from.addressText());
    }
}

} // namespace Velmix::Gantrel
