#pragma once
// IPv4 sockets over the POSIX interface: TCP connections with read-ahead and deadlines, TCP
// listeners and UDP datagram sockets. Every wait has a limit in milliseconds (negative: none);
// nothing raises a signal (writes to a closed peer fail instead of killing the process) and
// nothing throws for a network failure.
//
// Thread rules: one thread at a time reads and one writes a TcpSocket; shutdown and isUsable may
// be called from any thread (shutdown wakes a reader blocked in another thread).

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/common/String.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Velmix::Net {

/// An IPv4 address and a port.
struct Endpoint {
    /// Address in host byte order.
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    static constexpr std::uint32_t ANY = 0;
    static constexpr std::uint32_t LOOPBACK = 0x7F000001u;
    static constexpr std::uint32_t BROADCAST = 0xFFFFFFFFu;

    /// A dotted IPv4 address or a host name (the first IPv4 address the resolver gives); empty
    /// when it cannot be resolved.
    static Optional<Endpoint> resolve(const String& hostOrAddress, std::uint16_t port);
    /// The dotted address ("10.0.0.2").
    String addressText() const;
    /// The host name a reverse lookup gives, else the dotted address.
    String hostName() const;

    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

/// How a bounded read ended.
enum class ReadResult {
    OK,
    /// Nothing arrived within the first wait; the connection is as it was.
    NOTHING,
    /// The peer closed, the connection failed, the data broke a limit or stalled midway: the
    /// socket has been closed.
    BROKEN,
    /// receiveFile only: every byte arrived but the file could not be written; the connection
    /// is as after a whole transfer.
    UNWRITABLE,
};

/// Why a read gave ReadResult::BROKEN, for a reader that tells the user.
enum class BreakCause {
    NONE,
    /// The peer closed the connection, or the connection failed.
    ENDED,
    /// The peer stopped sending midway: a wait for the rest ran out.
    STALLED,
    /// A text or length beyond the reader's limit.
    TOO_LARGE,
    /// A length no sender writes: negative, or beyond what the framing carries.
    MALFORMED_LENGTH,
};

class TcpSocket : public Noncopyable {
public:
    /// Takes ownership of a connected descriptor.
    explicit TcpSocket(int fd);
    ~TcpSocket();

    /// Connects within the time; null on failure, with the system's error number in error when
    /// given (ETIMEDOUT when no answer came within the time).
    static AutoPtr<TcpSocket> connect(const Endpoint& remote, int timeoutMs, int* error = nullptr);

    bool isOpen() const { return m_fd.load(std::memory_order_acquire) >= 0; }
    /// Open, and the peer has not closed it, or data it sent before closing is still unread.
    bool isUsable() const;

    /// Writes every byte within the time; false on failure or time-out (the connection may then
    /// hold part of the data).
    bool writeAll(const void* data, std::int64_t count, int timeoutMs);
    /// Reads exactly count bytes; no progress for idleMs (each wait for more data) fails.
    bool readExact(void* data, std::int64_t count, int idleMs);
    /// Reads up to count bytes that are ready or arrive within the time; 0 on time-out, -1 when
    /// the peer closed or the connection failed.
    std::int64_t readSome(void* data, std::int64_t count, int timeoutMs);
    /// Reads up to and without a NUL byte into text. The first byte must come within firstMs,
    /// the whole text within completeMs of the first byte; more than maxBytes before the NUL,
    /// a stall midway or a closed connection close the socket (BROKEN). Bytes after the NUL stay
    /// buffered for the next read. cause, when given, says why a read broke.
    ReadResult readUntilNul(std::string& text, std::size_t maxBytes, int firstMs, int completeMs,
                            BreakCause* cause = nullptr);
    /// Without waiting: appends the bytes that have arrived to text, up to a NUL (taken, not
    /// kept). OK when the NUL came, NOTHING while the text goes on; more than maxBytes in text or a
    /// closed connection close the socket (BROKEN). For a reader that serves many sockets.
    ReadResult readTextSoFar(std::string& text, std::size_t maxBytes);

    /// The connected peer; empty when not known.
    Optional<Endpoint> peer() const;
    /// Ends both directions: blocked and later reads and writes fail at once. The descriptor stays
    /// until close or destruction.
    void shutdown();
    void close();

private:
    friend class TcpServer;
    /// Fills the read-ahead buffer: bytes read, 0 on time-out, -1 on end or failure.
    std::int64_t fill(int timeoutMs);
    /// Moves the read-ahead bytes up to the next NUL into text: OK when the NUL was found (and
    /// taken), BROKEN (the socket closed) when text would grow past maxBytes, NOTHING when the
    /// text goes on past what has arrived.
    ReadResult takePendingText(std::string& text, std::size_t maxBytes);

    std::atomic<int> m_fd;
    std::string m_pending;
    std::size_t m_pendingStart = 0;
};

class TcpServer : public Noncopyable {
public:
    /// Binds and listens (address reuse allowed for a restart); isOk tells whether it worked. Port 0
    /// lets the system choose.
    explicit TcpServer(const Endpoint& local, int backlog = 16);
    ~TcpServer();

    bool isOk() const { return m_fd >= 0; }
    /// The bound port.
    std::uint16_t port() const;
    /// Waits up to the time for a connection; null when none came or the server is not bound.
    AutoPtr<TcpSocket> accept(int timeoutMs);
    /// Waits up to the time until a connection waits to be accepted here or one of the sockets
    /// has something to read (data, its end or a failure); false when nothing came. A socket with
    /// bytes read ahead counts at once.
    bool waitForAny(const Stack<TcpSocket*>& sockets, int timeoutMs) const;

private:
    int m_fd = -1;
};

class UdpSocket : public Noncopyable {
public:
    /// An unbound socket that may send to broadcast addresses; isOk false when none could be made.
    UdpSocket();
    ~UdpSocket();

    bool isOk() const { return m_fd >= 0; }
    /// Binds to the local endpoint (address reuse allowed); false when it is taken.
    bool bind(const Endpoint& local);
    std::uint16_t port() const;
    /// Sends one datagram; false when it was not sent whole (lastError says why).
    bool sendTo(const void* data, int count, const Endpoint& remote);
    /// Receives one datagram of at most capacity bytes (a longer one is cut) within the time
    /// (0: only what is waiting); its length, 0 when none came, -1 on failure.
    int receiveFrom(void* buffer, int capacity, Endpoint& from, int timeoutMs);

    /// The system's error number of the last failed send (or of making the socket); 0 before one.
    int lastError() const { return m_lastError; }

private:
    int m_fd = -1;
    int m_lastError = 0;
};

/// The system's text for an error number ("Connection refused").
String errorText(int error);

} // namespace Velmix::Net
