#include "base/platform/net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Velmix::Net {

namespace {

using Clock = std::chrono::steady_clock;

/// Milliseconds left until the deadline (never below 0); -1 for no deadline.
int remainingMs(Clock::time_point deadline, bool limited) {
    if (!limited) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

Clock::time_point deadlineAfter(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

/// Polls the descriptors; true when one of them reports its events (or an error or hang-up) in
/// time.
bool pollAll(pollfd* fds, std::size_t count, int timeoutMs) {
    for (;;) {
        const auto start = Clock::now();
        const int r = ::poll(fds, nfds_t(count), timeoutMs);
        if (r > 0) {
            return true;
        }
        if (r == 0) {
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
        if (timeoutMs > 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            timeoutMs = int(std::max<long long>(0, timeoutMs - spent));
        }
    }
}

/// Waits for the events; true when one of them (or an error or hang-up) is reported in time.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return pollAll(&p, 1, timeoutMs);
}

sockaddr_in toSockaddr(const Endpoint& e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(e.port);
    a.sin_addr.s_addr = htonl(e.address);
    return a;
}

Endpoint fromSockaddr(const sockaddr_in& a) {
    return Endpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return 0;
    }
    return ntohs(a.sin_port);
}

} // namespace

Optional<Endpoint> Endpoint::resolve(const String& hostOrAddress, std::uint16_t port) {
    const std::string host = hostOrAddress.toUtf8();
    if (host.empty()) {
        return {};
    }
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
        return Endpoint{ntohl(parsed.s_addr), port};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        return {};
    }
    Endpoint e{ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr), port};
    ::freeaddrinfo(found);
    return e;
}

String Endpoint::addressText() const {
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof(text));
    return String(text);
}

String Endpoint::hostName() const {
    sockaddr_in a = toSockaddr(*this);
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof(a), host, sizeof(host), nullptr, 0, NI_NAMEREQD) == 0) {
        return String::fromUtf8(host);
    }
    return addressText();
}

// TcpSocket

TcpSocket::TcpSocket(int fd) : m_fd(fd) {
    if (fd >= 0) {
        setNonBlocking(fd);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
}

TcpSocket::~TcpSocket() {
    close();
}

AutoPtr<TcpSocket> TcpSocket::connect(const Endpoint& remote, int timeoutMs, int* error) {
    const auto fail = [error](int fd, int number) {
        if (fd >= 0) {
            ::close(fd);
        }
        if (error) {
            *error = number;
        }
        return AutoPtr<TcpSocket>();
    };
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return fail(-1, errno);
    }
    const sockaddr_in a = toSockaddr(remote);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
        if (errno != EINPROGRESS) {
            return fail(fd, errno);
        }
        if (!waitFor(fd, POLLOUT, timeoutMs)) {
            return fail(fd, ETIMEDOUT);
        }
        int result = 0;
        socklen_t len = sizeof(result);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) {
            return fail(fd, errno);
        }
        if (result != 0) {
            return fail(fd, result);
        }
    }
    if (error) {
        *error = 0;
    }
    return AutoPtr<TcpSocket>(new TcpSocket(fd));
}

bool TcpSocket::isUsable() const {
    const int fd = m_fd.load(std::memory_order_acquire);
    if (fd < 0) {
        return false;
    }
    if (m_pendingStart < m_pending.size()) {
        return true;
    }
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return true;
    }
    if (p.revents & (POLLERR | POLLNVAL)) {
        return false;
    }
    if (p.revents & (POLLHUP | POLLRDHUP)) {
        // Data sent before the close is still there to be read.
        int waiting = 0;
        return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
    }
    return true;
}

bool TcpSocket::writeAll(const void* data, std::int64_t count, int timeoutMs) {
    const int fd = m_fd.load(std::memory_order_acquire);
    if (fd < 0 || count < 0) {
        return false;
    }
    const auto deadline = deadlineAfter(timeoutMs);
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = ::send(fd, p, std::size_t(std::min<std::int64_t>(count, 1 << 20)), MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            count -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = remainingMs(deadline, timeoutMs >= 0);
            if (left == 0 || !waitFor(fd, POLLOUT, left)) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

std::int64_t TcpSocket::fill(int timeoutMs) {
    const int fd = m_fd.load(std::memory_order_acquire);
    if (fd < 0) {
        return -1;
    }
    if (m_pendingStart == m_pending.size()) {
        m_pending.clear();
        m_pendingStart = 0;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            m_pending.append(buffer, std::size_t(n));
            return n;
        }
        if (n == 0) {
            return -1;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        if (timeoutMs == 0 || !waitFor(fd, POLLIN, timeoutMs)) {
            return 0;
        }
        // Only one wait: a spurious wake-up counts as nothing arrived.
        timeoutMs = 0;
    }
}

std::int64_t TcpSocket::readSome(void* data, std::int64_t count, int timeoutMs) {
    if (count <= 0) {
        return 0;
    }
    if (m_pendingStart == m_pending.size()) {
        const std::int64_t got = fill(timeoutMs);
        if (got <= 0) {
            return got;
        }
    }
    const std::int64_t n = std::min<std::int64_t>(count, std::int64_t(m_pending.size() - m_pendingStart));
    std::memcpy(data, m_pending.data() + m_pendingStart, std::size_t(n));
    m_pendingStart += std::size_t(n);
    return n;
}

bool TcpSocket::readExact(void* data, std::int64_t count, int idleMs) {
    char* p = static_cast<char*>(data);
    while (count > 0) {
        const std::int64_t n = readSome(p, count, idleMs);
        if (n <= 0) {
            return false;
        }
        p += n;
        count -= n;
    }
    return true;
}

ReadResult TcpSocket::readUntilNul(std::string& text, std::size_t maxBytes, int firstMs, int completeMs,
                                   BreakCause* cause) {
    text.clear();
    bool started = false;
    Clock::time_point deadline;
    for (;;) {
        if (m_pendingStart < m_pending.size()) {
            if (!started) {
                started = true;
                deadline = deadlineAfter(completeMs);
            }
            const ReadResult taken = takePendingText(text, maxBytes);
            if (taken != ReadResult::NOTHING) {
                if (taken == ReadResult::BROKEN && cause) {
                    *cause = BreakCause::TOO_LARGE;
                }
                return taken;
            }
        }
        const int wait = started ? remainingMs(deadline, completeMs >= 0) : firstMs;
        const std::int64_t got = fill(wait);
        if (got < 0 || (got == 0 && started)) {
            close();
            if (cause) {
                *cause = got < 0 ? BreakCause::ENDED : BreakCause::STALLED;
            }
            return ReadResult::BROKEN;
        }
        if (got == 0) {
            return ReadResult::NOTHING;
        }
    }
}

ReadResult TcpSocket::takePendingText(std::string& text, std::size_t maxBytes) {
    const char* begin = m_pending.data() + m_pendingStart;
    const std::size_t available = m_pending.size() - m_pendingStart;
    const void* nul = std::memchr(begin, 0, available);
    const std::size_t take = nul ? std::size_t(static_cast<const char*>(nul) - begin) : available;
    if (text.size() + take > maxBytes) {
        close();
        return ReadResult::BROKEN;
    }
    text.append(begin, take);
    m_pendingStart += take;
    if (nul) {
        ++m_pendingStart;
        return ReadResult::OK;
    }
    return ReadResult::NOTHING;
}

ReadResult TcpSocket::readTextSoFar(std::string& text, std::size_t maxBytes) {
    for (;;) {
        const ReadResult taken = takePendingText(text, maxBytes);
        if (taken != ReadResult::NOTHING) {
            return taken;
        }
        const std::int64_t got = fill(0);
        if (got < 0) {
            close();
            return ReadResult::BROKEN;
        }
        if (got == 0) {
            return ReadResult::NOTHING;
        }
    }
}

Optional<Endpoint> TcpSocket::peer() const {
    const int fd = m_fd.load(std::memory_order_acquire);
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return {};
    }
    return fromSockaddr(a);
}

void TcpSocket::shutdown() {
    const int fd = m_fd.load(std::memory_order_acquire);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

void TcpSocket::close() {
    const int fd = m_fd.exchange(-1, std::memory_order_acq_rel);
    if (fd >= 0) {
        ::close(fd);
    }
    m_pending.clear();
    m_pendingStart = 0;
}

// TcpServer

TcpServer::TcpServer(const Endpoint& local, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    const sockaddr_in a = toSockaddr(local);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

TcpServer::~TcpServer() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::uint16_t TcpServer::port() const {
    return boundPort(m_fd);
}

AutoPtr<TcpSocket> TcpServer::accept(int timeoutMs) {
    if (m_fd < 0 || !waitFor(m_fd, POLLIN, timeoutMs)) {
        return nullptr;
    }
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            return AutoPtr<TcpSocket>(new TcpSocket(fd));
        }
        if (errno != EINTR) {
            return nullptr;
        }
    }
}

bool TcpServer::waitForAny(const Stack<TcpSocket*>& sockets, int timeoutMs) const {
    std::vector<pollfd> fds;
    fds.reserve(std::size_t(sockets.size()) + 1);
    if (m_fd >= 0) {
        fds.push_back(pollfd{m_fd, POLLIN, 0});
    }
    for (const TcpSocket* socket : sockets) {
        const int fd = socket->m_fd.load(std::memory_order_acquire);
        if (fd < 0 || socket->m_pendingStart < socket->m_pending.size()) {
            return true;
        }
        fds.push_back(pollfd{fd, POLLIN | POLLRDHUP, 0});
    }
    return pollAll(fds.data(), fds.size(), timeoutMs);
}

// UdpSocket

UdpSocket::UdpSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_lastError = errno;
        return;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
    m_fd = fd;
}

UdpSocket::~UdpSocket() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool UdpSocket::bind(const Endpoint& local) {
    if (m_fd < 0) {
        return false;
    }
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    const sockaddr_in a = toSockaddr(local);
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
}

std::uint16_t UdpSocket::port() const {
    return boundPort(m_fd);
}

bool UdpSocket::sendTo(const void* data, int count, const Endpoint& remote) {
    if (m_fd < 0 || count < 0) {
        m_lastError = m_fd < 0 ? m_lastError : EINVAL;
        return false;
    }
    const sockaddr_in a = toSockaddr(remote);
    for (;;) {
        const ssize_t n = ::sendto(m_fd, data, std::size_t(count), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                                   sizeof(a));
        if (n >= 0) {
            m_lastError = n == count ? m_lastError : EMSGSIZE;
            return n == count;
        }
        if (errno != EINTR) {
            m_lastError = errno;
            return false;
        }
    }
}

int UdpSocket::receiveFrom(void* buffer, int capacity, Endpoint& from, int timeoutMs) {
    if (m_fd < 0 || capacity < 0) {
        return -1;
    }
    for (;;) {
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        const ssize_t n = ::recvfrom(m_fd, buffer, std::size_t(capacity), 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n >= 0) {
            from = fromSockaddr(a);
            return int(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        if (timeoutMs == 0 || !waitFor(m_fd, POLLIN, timeoutMs)) {
            return 0;
        }
        timeoutMs = 0;
    }
}

String errorText(int error) {
    return String::fromUtf8(std::system_category().message(error));
}

} // namespace Velmix::Net
