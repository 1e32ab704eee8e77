// The memory latency kernel: one random pointer chain through a large
// buffer, random only within consecutive windows, followed load by load.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "memory/TestMemKernels.h"
#include "memory/TestMemNative.h"
#include "memory/tests_memASM-ARM.h"

namespace {

constexpr uint32_t kLatencyLines = (512u * kMiB) / kLatencyLineBytes;          // 2^23
constexpr uint32_t kFallbackLines = (128u * kMiB) / kLatencyLineBytes;         // 2^21
constexpr uint32_t kFallbackWindowLines = (64u * 1024u) / kLatencyLineBytes;  // 1024
constexpr unsigned kChainSeed = 37;
// 1e-9 as the single-precision constant the scores have always used.
constexpr float kNanosecond = 1e-9f;

// The start of each 64-byte line. The walk loads only `next`, a pointer of
// the platform's width; the number sits after it so that on a 64-bit host the
// two never overlap. The rest of the line is never touched.
struct LatencyLine {
    LatencyLine* next;
    uint32_t number;
};
static_assert(sizeof(LatencyLine) <= kLatencyLineBytes);

LatencyLine* Line(void* buffer, uint32_t i) {
    return reinterpret_cast<LatencyLine*>(static_cast<char*>(buffer) + std::size_t(i) * kLatencyLineBytes);
}

}  // namespace

LatencyLayout LatencyLayoutFor(int windowKiB, bool fallback) {
    if (fallback) return {kFallbackLines, kFallbackWindowLines};
    // A window larger than the buffer is one window of all its lines, and a
    // window below one line would never advance the shuffle.
    const int64_t lines = static_cast<int64_t>(windowKiB) * 1024 / int64_t(kLatencyLineBytes);
    const int64_t window = std::clamp<int64_t>(lines, 1, kLatencyLines);
    return {kLatencyLines, static_cast<uint32_t>(window)};
}

void* BuildLatencyChain(void* buffer, uint32_t lines, uint32_t windowLines) {
    windowLines = std::max(windowLines, 1u);
    for (uint32_t i = 0; i < lines; ++i) Line(buffer, i)->number = i;

    std::srand(kChainSeed);
    for (uint32_t first = 0; first < lines;) {
        const uint32_t count = std::min(windowLines, lines - first);
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t r = static_cast<uint32_t>(std::rand()) % count;
            std::swap(Line(buffer, first + j)->number, Line(buffer, first + r)->number);
        }
        first += count;
    }

    for (uint32_t i = 0; i + 1 < lines; ++i) {
        Line(buffer, Line(buffer, i)->number)->next = Line(buffer, Line(buffer, i + 1)->number);
    }
    Line(buffer, Line(buffer, lines - 1)->number)->next = Line(buffer, Line(buffer, 0)->number);
    return Line(buffer, 0);
}

double LatencyNanoseconds(int64_t elapsedNs, int64_t walks, uint32_t lines) {
    const double elapsed = static_cast<double>(elapsedNs) / 1e9;
    const double loads = static_cast<double>(walks) * static_cast<double>(lines);
    return elapsed / loads / static_cast<double>(kNanosecond);
}

double MeasureLatency(int seconds, LatencyLayout first, LatencyLayout fallback) {
    LatencyLayout layout = first;
    void* buffer = MemAllocate(std::size_t(layout.lines) * kLatencyLineBytes);
    if (buffer == nullptr) {
        layout = fallback;
        buffer = MemAllocate(std::size_t(layout.lines) * kLatencyLineBytes);
        if (buffer == nullptr) return 0.0;
    }
    void* start = BuildLatencyChain(buffer, layout.lines, layout.windowLines);

    // Each walk makes exactly one load per line and ends where it began.
    const int64_t t0 = getTimeNSec();
    const int64_t deadline = t0 + static_cast<int64_t>(seconds) * 1000000000LL;
    int64_t walks = 0;
    int64_t now = t0;
    do {
        ++walks;
        tests_memASM_latency(start, layout.lines);
        now = getTimeNSec();
    } while (now < deadline);

    std::free(buffer);
    return LatencyNanoseconds(now - t0, walks, layout.lines);
}

double test_mem_latency(int seconds, int windowKiB) {
    return MeasureLatency(seconds, LatencyLayoutFor(windowKiB, false), LatencyLayoutFor(windowKiB, true));
}
