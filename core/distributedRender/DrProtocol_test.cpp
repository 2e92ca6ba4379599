#include "core/distributedRender/DrProtocol.h"

#include "base/xml/XmlMessage.h"
#include "core/api/ICore.h"
#include "core/distributedRender/DistributedRender.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Velmix {
namespace {

TEST(DrProtocol, ReadersMatchNamesWithoutCaseAndValuesExactly) {
    struct Case {
        const char16_t* text;
        bool accepted;
    };
    const Case handshakes[] = {
        {u"<VelmixDrRemote><HandshakeResponse>ok</HandshakeResponse></VelmixDrRemote>", true},
        {u"<velmixdrremote><HANDSHAKERESPONSE>ok</HANDSHAKERESPONSE></velmixdrremote>", true},
        {u"<VelmixDrRemote><HandshakeResponse>OK</HandshakeResponse></VelmixDrRemote>", false},
        {u"<VelmixDrRemote><HandshakeResponse>ok </HandshakeResponse></VelmixDrRemote>", false},
        {u"<VelmixDrRemote><HandshakeResponse>ok</HandshakeResponse></VelmixDrRemote><x/>", false},
        {u"<VelmixDrLocal><HandshakeResponse>ok</HandshakeResponse></VelmixDrLocal>", false},
        {u"<VelmixDrRemote><HandshakeResponse>ok</HandshakeResponse>", false},
        {u"", false},
    };
    for (const Case& c : handshakes) {
        EXPECT_EQ(DrProtocol::isRemoteHandshakeAccepted(c.text), c.accepted) << String(c.text).toUtf8();
    }
    EXPECT_EQ(*DrProtocol::readCommand(u"<VelmixDrCommand><Command>DumpExr</Command></VelmixDrCommand>"),
              String(u"DumpExr"));
    EXPECT_FALSE(DrProtocol::readCommand(u"<VelmixDrMessage><Command>DumpExr</Command></VelmixDrMessage>"));
    // A payload is itself XML, carried as the element's escaped text.
    EXPECT_TRUE(DrProtocol::readMessagePayload(u"<VelmixDrMessage>&lt;Error&gt;disk full&lt;/Error&gt;</VelmixDrMessage>"));
    EXPECT_EQ(*DrProtocol::readMessagePayload(u"<VelmixDrMessage>&lt;Error&gt;a &amp; b&lt;/Error&gt;</VelmixDrMessage>"),
              String(u"<Error>a & b</Error>"));
    EXPECT_FALSE(DrProtocol::readMessagePayload(u"<VelmixDrCommand>x</VelmixDrCommand>"));
    // Nesting deeper than the reader allows is no message (and no crash).
    String deep;
    for (int i = 0; i < 1000; ++i) {
        deep += u"<a>";
    }
    EXPECT_FALSE(DrProtocol::readCommand(deep));
    EXPECT_FALSE(DrProtocol::isDiscoveryReply(deep));

    EXPECT_TRUE(DrProtocol::isDiscoveryReply(u"<VelmixDrDiscovery><Reply>ok</Reply></VelmixDrDiscovery>"));
    EXPECT_FALSE(DrProtocol::isDiscoveryReply(u"<VelmixDrDiscovery><Reply>no</Reply></VelmixDrDiscovery>"));
    EXPECT_FALSE(DrProtocol::isDiscoveryReply(u"<VelmixDrDiscovery><Request>Max2017</Request></VelmixDrDiscovery>"));

    EXPECT_EQ(*DrProtocol::readLocalHandshakeReply(u"<VelmixDrLocal><HandshakeResponse>ok</HandshakeResponse>"
                                                   u"<DumpFilename>/d/</DumpFilename></VelmixDrLocal>"),
              String(u"/d/"));
    EXPECT_FALSE(DrProtocol::readLocalHandshakeReply(
        u"<VelmixDrLocal><HandshakeResponse>ok</HandshakeResponse></VelmixDrLocal>"));
    EXPECT_FALSE(DrProtocol::readLocalHandshakeReply(
        u"<VelmixDrLocal><HandshakeResponse>no</HandshakeResponse><DumpFilename>/d/</DumpFilename></VelmixDrLocal>"));
}

TEST(DrProtocol, HandshakesCarryTheJobInOrderAndEscapeMarkup) {
    EXPECT_EQ(DrProtocol::remoteHandshake(u"12", u"Max2017", u"Cam <\"1\">"),
              "<VelmixDrRemote><HandshakeInit>init</HandshakeInit><FrameName>12</FrameName><HostVersion>Max2017"
              "</HostVersion><CameraName>Cam &lt;&quot;1&quot;&gt;</CameraName><CoreVersion>" +
                  ICore::getLibVersion() + "</CoreVersion></VelmixDrRemote>");
    EXPECT_EQ(DrProtocol::localHandshake(), "<VelmixDrLocal><HandshakeInit>init</HandshakeInit><CoreVersion>" +
                                                ICore::getLibVersion() + "</CoreVersion></VelmixDrLocal>");
    EXPECT_EQ(DrProtocol::makeDrMessage(u"VelmixDrCommand", u"Command", u""),
              String(u"<VelmixDrCommand><Command/></VelmixDrCommand>"));
}

TEST(DrProtocol, BandsWalkTheRegionFromTheTop) {
    struct Case {
        int width, height, budget, rows, cycle;
    };
    const Case cases[] = {
        {1920, 1080, 500000, 261, 5},
        // A budget below the width gives bands of one row.
        {1920, 4, 1000, 1, 4},
        {10, 10, 1000000, 100001, 1},
        // No pixels, no bands.
        {0, 10, 1000, 1, 10},
        {10, 0, 1000, 101, 0},
    };
    for (const Case& c : cases) {
        int rows = 0;
        int cycle = 0;
        DistributedRender::bandLayout(c.width, c.height, c.budget, rows, cycle);
        EXPECT_EQ(rows, c.rows) << c.width << "x" << c.height;
        EXPECT_EQ(cycle, c.cycle) << c.width << "x" << c.height;
    }
    for (std::uint32_t t : {0u, 1u, 1700000000u, 0xFFFFFFFFu}) {
        const int counter = DistributedRender::initialDumpCounter(t, t * 7u, t * 13u);
        EXPECT_GE(counter, 0);
        EXPECT_LT(counter, 10000);
    }
    EXPECT_NE(DistributedRender::initialDumpCounter(1700000000u, 5u, 9u), DistributedRender::initialDumpCounter(1700000001u, 5u, 9u));
    EXPECT_NE(DistributedRender::initialDumpCounter(1700000000u, 0u, 9u), DistributedRender::initialDumpCounter(1700000000u, 0u, 10u));
}

TEST(DrProtocol, DiscoveredNodesAreInAddressTextOrder) {
    Stack<DrNodeAddress> nodes;
    for (const char16_t* a : {u"10.0.0.2", u"10.0.0.10", u"10.0.0.1", u"9.0.0.1", u"10.0.0.1"}) {
        nodes.push(DrNodeAddress{u"", a});
    }
    std::sort(nodes.begin(), nodes.end(), DistributedRender::compareNodeAddress);
    const char16_t* expected[] = {u"10.0.0.1", u"10.0.0.1", u"10.0.0.10", u"10.0.0.2", u"9.0.0.1"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(nodes[i].address, String(expected[i]));
    }
}

} // namespace
} // namespace Velmix
