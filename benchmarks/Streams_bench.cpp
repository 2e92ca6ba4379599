// Reads a large file through FileInputStream and its zlib-compressed copy through
// DeflateInputStream, reporting MB/s (10^6 bytes per second of uncompressed data).
//
// The files live in $VELMIX_BENCH_DIR (default ~/.cache/velmix-bench), never in the repository:
// streams.bin (VELMIX_BENCH_SIZE_MB megabytes, default 1024 MiB worth) and streams.zlib, made on
// the first run through FileOutputStream and DeflateOutputStream and reused afterwards. Both reads
// run with a warm page cache. The first pass of each read is checked against the file's checksum.

#include "base/io/DeflateInputStream.h"
#include "base/io/DeflateOutputStream.h"
#include "base/io/FileInputStream.h"
#include "base/io/FileOutputStream.h"
#include "base/io/FileSystem.h"
#include "benchmarks/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Velmix;

namespace {

constexpr std::int64_t BLOCK = 1 << 20;

FilePath benchDir() {
    return FilePath(String::fromUtf8(Bench::benchDir()));
}

std::int64_t benchSize() {
    const char* mb = std::getenv("VELMIX_BENCH_SIZE_MB");
    return (mb && *mb ? std::atoll(mb) : 1024) << 20;
}

/// Mesh-like text ("v x y z" and "f a b c" lines with random numbers), as scene exports hold;
/// deflate packs it about 2.5:1.
class MeshText {
public:
    void fill(std::vector<char>& block) {
        std::size_t at = 0;
        while (at < block.size()) {
            if (m_pos == m_line.size()) {
                nextLine();
            }
            const std::size_t n = std::min(block.size() - at, m_line.size() - m_pos);
            std::memcpy(block.data() + at, m_line.data() + m_pos, n);
            at += n;
            m_pos += n;
        }
    }

private:
    void nextLine() {
        char text[96];
        std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
        int n = 0;
        if (m_random() % 3 == 0) {
            const unsigned base = unsigned(m_random() % 1000000);
            n = std::snprintf(text, sizeof(text), "f %u %u %u\n", base, base + 1, base + 2);
        } else {
            n = std::snprintf(text, sizeof(text), "v %.4f %.4f %.4f\n", coordinate(m_random),
                              coordinate(m_random), coordinate(m_random));
        }
        m_line.assign(text, std::size_t(n));
        m_pos = 0;
    }

    std::mt19937_64 m_random{12345};
    std::string m_line;
    std::size_t m_pos = 0;
};

struct Files {
    FilePath plain;
    FilePath packed;
    std::int64_t size = 0;
    /// Checksum of the plain file's bytes.
    std::uint64_t sum = 0;
};

std::pair<std::int64_t, std::uint64_t> drain(Io::BinaryInputStream& in, std::vector<char>& block,
                                             bool checksum);

/// Makes the two files unless both exist with the expected size.
const Files& files() {
    static const Files made = [] {
        Files f;
        const FilePath dir = benchDir();
        Io::createDirs(dir);
        f.plain = dir / String(u"streams.bin");
        f.packed = dir / String(u"streams.zlib");
        f.size = benchSize();
        if (Io::fileSize(f.plain) != f.size || Io::fileSize(f.packed) <= 0) {
            MeshText text;
            std::vector<char> block(BLOCK);
            Io::FileOutputStream plain(f.plain, 0);
            Io::DeflateOutputStream packed(f.packed);
            for (std::int64_t done = 0; done < f.size; done += BLOCK) {
                text.fill(block);
                const std::int64_t n = std::min<std::int64_t>(BLOCK, f.size - done);
                plain.write(block.data(), n);
                packed.write(block.data(), n);
            }
            plain.close();
            packed.close();
        }
        // Also brings the plain file into the page cache before anything is timed.
        std::vector<char> block(BLOCK);
        Io::FileInputStream in(f.plain, 1);
        f.sum = drain(in, block, true).second;
        return f;
    }();
    return made;
}

/// Reads the stream to its end; returns the byte count and a checksum of the bytes.
std::pair<std::int64_t, std::uint64_t> drain(Io::BinaryInputStream& in, std::vector<char>& block,
                                             bool checksum) {
    std::int64_t total = 0;
    std::uint64_t sum = 0;
    while (const std::int64_t n = in.read(block.data(), BLOCK)) {
        if (checksum) {
            for (std::int64_t i = 0; i + 8 <= n; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, block.data() + i, 8);
                sum = sum * 31 + word;
            }
        }
        total += n;
    }
    return {total, sum};
}

template <typename OpenStream> void readThrough(benchmark::State& state, OpenStream open, bool compressed) {
    const Files& f = files();
    std::vector<char> block(BLOCK);
    bool first = true;
    for (auto _ : state) {
        auto stream = open(f);
        const auto [total, sum] = drain(*stream, block, first);
        if (total != f.size) {
            state.SkipWithError("wrong byte count");
            return;
        }
        if (first && sum != f.sum) {
            state.SkipWithError("bytes differ from the file's");
            return;
        }
        first = false;
    }
    state.SetBytesProcessed(state.iterations() * f.size);
    state.counters["MB/s"] =
        benchmark::Counter(double(f.size) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
    if (compressed) {
        state.counters["ratio"] = double(f.size) / double(Io::fileSize(f.packed));
    }
}

void BM_FileInputStream(benchmark::State& state) {
    readThrough(
        state, [](const Files& f) { return std::make_unique<Io::FileInputStream>(f.plain, 1); }, false);
}

void BM_DeflateInputStream(benchmark::State& state) {
    readThrough(
        state, [](const Files& f) { return std::make_unique<Io::DeflateInputStream>(f.packed); }, true);
}

} // namespace

BENCHMARK(BM_FileInputStream)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DeflateInputStream)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
