#pragma once
// Test helper: machines of a small LAN on one machine. Each peer is a network namespace of its own
// joined to a bridge of the calling process's namespace by a veth pair, with the address
// 10.77.0.<10 + index>/24 on its "eth0", its loopback up and a route for the limited broadcast
// address, so that fixed ports and broadcast discovery behave as between machines. The calling
// process may join with addresses of its own on the bridge (joinHere).
//
// Needs the powers of root over the calling namespace: use it in a program run through
// enterPrivateNetwork (PrivateNetworkTesting.h). Programs started in a peer run through nsenter.

#include "base/platform/net/PrivateNetworkTesting.h"
#include "base/system/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace Velmix::Testing {

class NetworkLab {
public:
    /// Every lab of a process has interfaces of its own names: the ones of an earlier lab may
    /// still be on their way out.
    NetworkLab() : m_prefix("lab" + std::to_string(nextLab()) + "x"), m_bridge(m_prefix + "br") {
        if (runCommand({"ip", "link", "add", m_bridge, "type", "bridge"}) != 0 ||
            runCommand({"ip", "link", "set", m_bridge, "up"}) != 0) {
            throw std::runtime_error("the network lab cannot make its bridge");
        }
    }
    ~NetworkLab() {
        for (std::size_t i = 0; i < m_holders.size(); ++i) {
            m_holders[i]->terminate(0);
            runCommand({"ip", "link", "del", m_prefix + std::to_string(i)}, true);
        }
        runCommand({"ip", "link", "del", m_bridge}, true);
    }

    /// A new peer; its index. Without broadcastRoute it has no route for the limited broadcast
    /// address, as a machine with no default route: broadcasts from it fail. Throws
    /// std::runtime_error when it cannot be set up.
    int addPeer(bool broadcastRoute = true) {
        const int index = int(m_holders.size());
        ChildProcessOptions holder;
        holder.program = FilePath(u"/usr/bin/unshare");
        for (const char* a : {"--net", "sleep", "100000"}) {
            holder.arguments.push(String(a));
        }
        AutoPtr<ChildProcess> process = ChildProcess::start(holder);
        const std::string pid = std::to_string(process->pid());
        // The holder is in its own namespace once its namespace link differs from this process's.
        for (int i = 0; i < 500 && namespaceOf("self") == namespaceOf(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_holders.push_back(std::move(process));
        const std::string veth = m_prefix + std::to_string(index);
        const std::string address = this->address(index) + "/24";
        const std::vector<std::vector<std::string>> steps{
            {"ip", "link", "add", veth, "type", "veth", "peer", "name", "eth0", "netns", pid},
            {"ip", "link", "set", veth, "master", m_bridge},
            {"ip", "link", "set", veth, "up"},
            {"nsenter", "-t", pid, "-n", "ip", "link", "set", "lo", "up"},
            {"nsenter", "-t", pid, "-n", "ip", "addr", "add", address, "brd", "+", "dev", "eth0"},
            {"nsenter", "-t", pid, "-n", "ip", "link", "set", "eth0", "up"},
            {"nsenter", "-t", pid, "-n", "ip", "route", "add", "255.255.255.255/32", "dev", "eth0"},
        };
        for (const auto& step : steps) {
            if (!broadcastRoute && std::find(step.begin(), step.end(), "route") != step.end()) {
                continue;
            }
            if (runCommand(step) != 0) {
                throw std::runtime_error("the network lab cannot set up peer " + std::to_string(index));
            }
        }
        return index;
    }

    /// The peer's dotted address.
    static std::string address(int peer) { return "10.77.0." + std::to_string(10 + peer); }

    /// Puts the calling process's own namespace on the lab's network with one more address
    /// (10.77.0.2 to 10.77.0.9 and from 10.77.0.100 on are free of peers), so that its threads
    /// can act as one or more machines of the lab. Throws std::runtime_error when it cannot.
    void joinHere(const std::string& address) {
        if (runCommand({"ip", "addr", "add", address + "/24", "dev", m_bridge}) != 0) {
            throw std::runtime_error("the network lab cannot give this process the address " + address);
        }
    }

    /// Starts a program in the peer's namespace (environment and output as options say), in a
    /// session of its own: where the kernel shares the processors out by session, each machine of
    /// the lab then gets its own share, as separate machines would.
    AutoPtr<ChildProcess> start(int peer, const ChildProcessOptions& options) {
        ChildProcessOptions inPeer = options;
        inPeer.newSession = true;
        inPeer.program = FilePath(u"/usr/bin/nsenter");
        inPeer.arguments = Stack<String>();
        for (const std::string& a : {std::string("-t"), std::to_string(m_holders[std::size_t(peer)]->pid()),
                                     std::string("-n"), std::string("--")}) {
            inPeer.arguments.push(String::fromUtf8(a));
        }
        inPeer.arguments.push(options.program.nativeStr());
        for (const String& a : options.arguments) {
            inPeer.arguments.push(a);
        }
        return ChildProcess::start(inPeer);
    }

private:
    static int nextLab() {
        static int count = 0;
        return count++;
    }
    static std::string namespaceOf(const std::string& pid) {
        char target[256] = {};
        const std::string link = "/proc/" + pid + "/ns/net";
        const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
        return n > 0 ? std::string(target, std::size_t(n)) : std::string();
    }

    std::string m_prefix;
    std::string m_bridge;
    std::vector<AutoPtr<ChildProcess>> m_holders;
};

} // namespace Velmix::Testing
