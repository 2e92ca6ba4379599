// libFuzzer target of the IES profile reader (built with VELMIX_FUZZ; see scripts/fuzz.sh).

#include "base/common/Exception.h"
#include "base/image/ies/IesParser.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TextInputStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Velmix;
    try {
        Io::TextInputStream stream(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(data, std::int64_t(size))),
                                   Io::TextEncoding::DETECT);
        const IesLight light = IesParser().parseIesLight(stream);
        volatile float sink = light.distribution->eval(Dir(0.f, 0.f, -1.f)) + light.distribution->getAverage();
        (void)sink;
    } catch (const Exception&) {
        // Refused files are expected.
    }
    return 0;
}
