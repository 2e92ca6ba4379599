#pragma once
// Lends a borrowed output stream out as an owned one; the target must outlive this stream and is
// never deleted by it. Target and forwarder share one thread.

#include "base/io/BinaryOutputStream.h"

namespace Velmix::Io {

class ForwardingBinaryOutputStream : public BinaryOutputStream {
public:
    explicit ForwardingBinaryOutputStream(BinaryOutputStream& target) : m_target(target) {}

    void flush() override { m_target.flush(); }

protected:
    void writeImpl(const void* data, std::int64_t n) override { m_target.write(data, n); }

private:
    BinaryOutputStream& m_target;
};

} // namespace Velmix::Io
