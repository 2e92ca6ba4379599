#pragma once
// Lends a borrowed input stream out as an owned one: reads, eof and given-back bytes all reach the
// target, which must outlive this stream and is never deleted by it. Typical use: hand an owned
// forwarder to a stream that insists on owning its source (the inflater), so that bytes it gives
// back on destruction land in the borrowed stream. Target and forwarder share one thread.

#include "base/io/BinaryInputStream.h"

namespace Velmix::Io {

class ForwardingBinaryInputStream : public BinaryInputStream {
public:
    explicit ForwardingBinaryInputStream(BinaryInputStream& target) : m_target(target) {}

    void putBack(const void* data, std::int64_t n) override { m_target.putBack(data, n); }

protected:
    std::int64_t readImpl(void* destination, std::int64_t n) override {
        return m_target.read(destination, n);
    }
    bool eofImpl() const override { return m_target.eof(); }

private:
    BinaryInputStream& m_target;
};

} // namespace Velmix::Io
