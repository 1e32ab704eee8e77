// The latency kernel: its layouts, the chain through the windows, the
// generator draws, the result formula and the fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "MemSeams.h"
#include "memory/TestMemKernels.h"
#include "memory/TestMemNative.h"
#include "memory/tests_memASM-ARM.h"

namespace {

constexpr uint32_t kLines512MiB = 8388608;
constexpr uint32_t kLines128MiB = 2097152;

TEST(MemLatencyTest, LayoutsOfTheWindowsAndTheFallback) {
    struct Case {
        int windowKiB;
        bool fallback;
        uint32_t lines;
        uint32_t windowLines;
        uint32_t windows;
    };
    const Case cases[] = {
        {16, false, kLines512MiB, 256, 32768},
        {64, false, kLines512MiB, 1024, 8192},
        {8192, false, kLines512MiB, 131072, 64},
        {1, false, kLines512MiB, 16, 524288},
        {0, false, kLines512MiB, 1, kLines512MiB},           // below one line: one-line windows
        {1 << 30, false, kLines512MiB, kLines512MiB, 1},     // beyond the buffer: one window
        // 128 MiB: 64 KiB windows whatever was asked for.
        {16, true, kLines128MiB, 1024, 2048},
        {64, true, kLines128MiB, 1024, 2048},
        {8192, true, kLines128MiB, 1024, 2048},
    };
    for (const Case& c : cases) {
        const LatencyLayout layout = LatencyLayoutFor(c.windowKiB, c.fallback);
        EXPECT_EQ(layout.lines, c.lines) << c.windowKiB << " KiB, fallback " << c.fallback;
        EXPECT_EQ(layout.windowLines, c.windowLines) << c.windowKiB << " KiB, fallback " << c.fallback;
        EXPECT_EQ(layout.lines / layout.windowLines, c.windows) << c.windowKiB << " KiB, fallback " << c.fallback;
    }
}

// A buffer of 64-byte lines freed at the end of the scope.
struct LineBuffer {
    explicit LineBuffer(uint32_t lines) : data(std::aligned_alloc(64, std::size_t(lines) * 64)) {}
    ~LineBuffer() { std::free(data); }
    uint32_t Index(void* line) const {
        return uint32_t((static_cast<char*>(line) - static_cast<char*>(data)) / 64);
    }
    void* data;
};

// Follows the chain from line 0 one step at a time with the latency routine
// and returns the lines in the order visited.
std::vector<uint32_t> Walk(const LineBuffer& buffer, void* start, uint32_t steps) {
    std::vector<uint32_t> visited;
    void* p = start;
    for (uint32_t i = 0; i < steps; ++i) {
        visited.push_back(buffer.Index(p));
        p = tests_memASM_latency(p, 1);
    }
    return visited;
}

TEST(MemLatencyTest, ChainVisitsEveryLineOnceWindowAfterWindow) {
    struct Case {
        uint32_t lines;
        uint32_t windowLines;
    };
    const Case cases[] = {
        {4096, 256},  // 16 windows
        {1000, 256},  // a shorter last window
        {64, 1},      // no shuffle at all
        {100, 1000},  // one window larger than the buffer
        {1, 1},
    };
    for (const Case& c : cases) {
        LineBuffer buffer(c.lines);
        ASSERT_NE(buffer.data, nullptr);
        void* start = BuildLatencyChain(buffer.data, c.lines, c.windowLines);
        ASSERT_EQ(start, buffer.data) << "walks start at line 0";

        const std::vector<uint32_t> visited = Walk(buffer, start, c.lines);
        EXPECT_EQ(tests_memASM_latency(start, c.lines), start) << "one walk of N loads comes back";

        std::vector<uint32_t> sorted = visited;
        std::sort(sorted.begin(), sorted.end());
        std::vector<uint32_t> all(c.lines);
        for (uint32_t i = 0; i < c.lines; ++i) all[i] = i;
        EXPECT_EQ(sorted, all) << c.lines << " lines: each line exactly once";

        // Line 0 lies somewhere in window 0, so the walk meets the rest of
        // window 0 first and its beginning last; put that back in front and
        // the windows must follow in ascending order, each in one piece.
        std::vector<uint32_t> windows;
        for (uint32_t line : visited) windows.push_back(line / c.windowLines);
        std::size_t tail = windows.size();
        while (tail > 0 && windows[tail - 1] == 0) --tail;
        if (tail == 0) tail = windows.size();
        std::rotate(windows.begin(), windows.begin() + tail, windows.end());
        EXPECT_TRUE(std::is_sorted(windows.begin(), windows.end())) << c.lines << " lines, window " << c.windowLines;
    }
}

TEST(MemLatencyTest, ChainShufflesWithinWindows) {
    LineBuffer buffer(4096);
    void* start = BuildLatencyChain(buffer.data, 4096, 256);
    const std::vector<uint32_t> visited = Walk(buffer, start, 4096);
    int ascendingSteps = 0;
    for (std::size_t i = 1; i < visited.size(); ++i) ascendingSteps += visited[i] == visited[i - 1] + 1;
    EXPECT_LT(ascendingSteps, 100) << "successive loads jump at random";
}

TEST(MemLatencyTest, ChainIsTheSameEveryTimeAndDrawsOncePerLine) {
    constexpr uint32_t kLines = 2048;
    LineBuffer first(kLines), second(kLines);
    const std::vector<uint32_t> a = Walk(first, BuildLatencyChain(first.data, kLines, 512), kLines);
    const int afterChain = std::rand();
    const std::vector<uint32_t> b = Walk(second, BuildLatencyChain(second.data, kLines, 512), kLines);
    EXPECT_EQ(a, b);

    // srand(37) and exactly one rand() per line: the next draw is the
    // (N + 1)-th of the seed.
    std::srand(37);
    for (uint32_t i = 0; i < kLines; ++i) std::rand();
    EXPECT_EQ(afterChain, std::rand());
}

TEST(MemLatencyTest, ResultIsNanosecondsPerLoadWithTheSinglePrecisionDivisor) {
    EXPECT_EQ(static_cast<double>(1e-9f), 9.999999717180685e-10);
    const double ns = LatencyNanoseconds(2000000000, 3, kLines512MiB);
    EXPECT_EQ(ns, 2.0 / (3.0 * 8388608.0) / 9.999999717180685e-10);
    EXPECT_NEAR(ns, 79.47, 0.005);
    // One walk that outlasts the run time still counts.
    EXPECT_NEAR(LatencyNanoseconds(5000000000, 1, 1000), 5000000.0, 0.5);
}

TEST(MemLatencyTest, ShortRunOnASmallBufferGivesAPositiveFiniteLatency) {
    RecordingAllocator recorder;
    const double ns = MeasureLatency(1, {4096, 256}, {1024, 256});
    EXPECT_GT(ns, 0.0);
    EXPECT_TRUE(std::isfinite(ns));
    EXPECT_EQ(recorder.Requests(), std::vector<std::size_t>{4096 * 64});
}

TEST(MemLatencyTest, FallsBackToTheSecondLayoutThenScoresZero) {
    {
        RecordingAllocator recorder(AllocationPlan{.failFirst = 1});
        EXPECT_GT(MeasureLatency(1, {4096, 256}, {1024, 64}), 0.0);
        EXPECT_EQ(recorder.Requests(), (std::vector<std::size_t>{4096 * 64, 1024 * 64}));
    }
    {
        RecordingAllocator recorder(AllocationPlan{.failFrom = 1});
        EXPECT_EQ(test_mem_latency(1, 16), 0.0);
        EXPECT_EQ(recorder.Requests(), (std::vector<std::size_t>{512u << 20, 128u << 20}));
    }
}

}  // namespace
