// The bandwidth and available-RAM kernels: buffer content, the timing loop,
// the rate formula, the allocation fallbacks and the start handshake.
#include "memory/TestMemNative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "MemSeams.h"
#include "memory/TestMemKernels.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiBytes = 1024 * 1024;

bool IsSinglePrecision(double v) { return static_cast<double>(static_cast<float>(v)) == v; }

TEST(MemBufferTest, FillStartsWithTheSeed17Sequence) {
    std::vector<uint8_t> buffer(64, 0);
    FillTestBuffer(buffer.data(), 8);
    const uint8_t expected[8] = {0x7F, 0x03, 0xB0, 0x5C, 0x11, 0x56, 0x69, 0xEF};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], expected[i]) << "byte " << i;
    EXPECT_EQ(buffer[8], 0) << "fills no further than asked";

    // Every buffer starts afresh from the seed.
    std::vector<uint8_t> again(4096), longer(8192);
    FillTestBuffer(again.data(), again.size());
    FillTestBuffer(longer.data(), longer.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), longer.begin()));
    EXPECT_EQ(again[0], 0x7F);
}

TEST(MemBandwidthTest, PassesPerClockReadingMakeAboutOneGiB) {
    struct Case {
        int size;
        int32_t passes;
    };
    const Case cases[] = {
        {16 << 10, 65537}, {8 << 20, 129}, {256 << 20, 5}, {512 << 20, 3}, {33038209, 33}, {1 << 30, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(PassesPerReading(c.size), c.passes) << "size " << c.size;
}

TEST(MemBandwidthTest, RateIsMiBOverSecondsInSinglePrecisionSteps) {
    EXPECT_EQ(BandwidthRate(3, 512 << 20, 1000000000), 1536.0);
    EXPECT_EQ(BandwidthRate(5, 256 << 20, 2000000000), 640.0);
    // 65537 passes of 16 KiB in 0.3 s: the product is rounded to single
    // precision, and so is the rate.
    const double rate = BandwidthRate(65537, 16 << 10, 300000000);
    EXPECT_TRUE(IsSinglePrecision(rate));
    EXPECT_NEAR(rate, 65537.0 * 16384.0 / 1048576.0 / 0.3, 0.01);
}

TEST(MemBandwidthTest, DeadlineIsFormedInSinglePrecision) {
    EXPECT_EQ(SinglePrecisionDeadline(0, 1.0f), 1000000000);
    EXPECT_EQ(SinglePrecisionDeadline(0, 0.3f), 300000000);  // 0.3f * 1e9f rounds to a multiple of 32
    // After about 11.6 days of uptime t0 is rounded to a multiple of 2^26 ns.
    const int64_t t0 = 1000000000000000;
    const int64_t deadline = SinglePrecisionDeadline(t0, 1.0f);
    EXPECT_EQ(deadline % (int64_t(1) << 26), 0);
    EXPECT_LE(std::llabs(deadline - (t0 + 1000000000)), int64_t(1) << 25);
}

TEST(MemBandwidthTest, TimedLoopRunsWholeBatchesUntilTheDeadline) {
    // Single-precision rounding can put the deadline before t0 (2^40 + 1 ns
    // is rounded down to 2^40); the loop still runs exactly one batch.
    EXPECT_LT(SinglePrecisionDeadline((int64_t(1) << 40) + 1, 0.0f), (int64_t(1) << 40) + 1);
    const int64_t past = getTimeNSec() - 1;
    int calls = 0;
    int64_t now = 0;
    EXPECT_EQ(TimedBatches(7, past, now, [&] { ++calls; }), 7);
    EXPECT_EQ(calls, 7);
    EXPECT_GT(now, past);

    calls = 0;
    const int64_t deadline = getTimeNSec() + 20000000;
    const int32_t count = TimedBatches(3, deadline, now, [&] { ++calls; });
    EXPECT_EQ(count, calls);
    EXPECT_EQ(count % 3, 0);
    EXPECT_GE(now, deadline);
}

TEST(MemBandwidthTest, BlockKernelMeasuresASmallBlock) {
    RecordingAllocator recorder;
    const double rate = test_mem_block_linear_access(16 << 10, 0.1f, false, 0);
    EXPECT_GT(rate, 0.0);
    EXPECT_TRUE(std::isfinite(rate));
    EXPECT_TRUE(IsSinglePrecision(rate));
    EXPECT_EQ(recorder.Requests(), std::vector<std::size_t>{16 * kKiB});
}

TEST(MemBandwidthTest, BlockKernelHalvesOnceWhenItsBlockIsRefused) {
    {
        RecordingAllocator recorder(AllocationPlan{.failFirst = 1});
        EXPECT_GT(test_mem_block_linear_access(64 << 10, 0.1f, false, 0), 0.0);
        EXPECT_EQ(recorder.Requests(), (std::vector<std::size_t>{64 * kKiB, 32 * kKiB}));
    }
    {
        // Both refused: 0.0 at once, before the handshake, so the worker's
        // ready flag stays clear and nothing waits for start.
        Baseline record;
        RecordingAllocator recorder(AllocationPlan{.failFirst = 2});
        EXPECT_EQ(test_mem_block_linear_access(64 << 10, 1.0f, true, 5), 0.0);
        EXPECT_EQ(recorder.Requests(), (std::vector<std::size_t>{64 * kKiB, 32 * kKiB}));
        EXPECT_EQ(LoadFlag(mTable->ready[5]), 0);
    }
}

TEST(MemBandwidthTest, BlockKernelWithoutAWholeWordMeasuresNothing) {
    RecordingAllocator recorder;
    EXPECT_EQ(test_mem_block_linear_access(3, 0.1f, false, 0), 0.0);
    EXPECT_TRUE(recorder.Requests().empty());
}

TEST(MemBandwidthTest, BlockKernelWaitsForTheStartFlagOnceReady) {
    Baseline record;
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {  // start, then abort, ends the wait
        StoreFlag(mTable->start, 0);
        StoreFlag(mTable->abort, 0);
        StoreFlag(mTable->ready[3], 0);
        double rate = -1.0;
        std::thread worker([&] { rate = test_mem_block_linear_access(16 << 10, 0.1f, true, 3); });
        while (LoadFlag(mTable->ready[3]) == 0) {
        }
        const int64_t released = getTimeNSec();
        StoreFlag(flag == 0 ? mTable->start : mTable->abort, 1);
        worker.join();
        EXPECT_GE(getTimeNSec() - released, 100000000 - 1) << "timing starts after the flag";
        EXPECT_GT(rate, 0.0);
    }
    StoreFlag(mTable->abort, 0);
}

TEST(MemBandwidthTest, CachedReadTimesTenSizesAndAveragesThem) {
    RecordingAllocator recorder;
    const int64_t t0 = getTimeNSec();
    const double rate = test_mem_read_c(1);
    EXPECT_GE(getTimeNSec() - t0, 900000000) << "ten shares of a tenth of the run time";
    EXPECT_GT(rate, 0.0);
    EXPECT_TRUE(std::isfinite(rate));
    std::vector<std::size_t> sizes;
    for (std::size_t s = 16 * kKiB; s <= 8 * kMiBytes; s *= 2) sizes.push_back(s);
    EXPECT_EQ(recorder.Requests(), sizes);
}

TEST(MemBandwidthTest, UncachedReadAndWriteFallBackTo256MiBThenScoreZero) {
    RecordingAllocator recorder(AllocationPlan{.failFrom = 1});
    EXPECT_EQ(test_mem_read_l(1), 0.0);
    EXPECT_EQ(test_mem_write(1), 0.0);
    const std::vector<std::size_t> expected = {512 * kMiBytes, 256 * kMiBytes, 512 * kMiBytes, 256 * kMiBytes};
    EXPECT_EQ(recorder.Requests(), expected);
}

TEST(MemAvailableRamTest, MeanOfWholeMiBSamples) {
    struct Case {
        const char* name;
        std::vector<uint64_t> samples;
        double mean;
    };
    const uint64_t mib = kMiBytes;
    const Case cases[] = {
        {"fractions round down", {uint64_t(1000.9 * mib), 1001 * mib, uint64_t(1002.5 * mib)}, 1001.0},
        {"a fractional mean", {511 * mib, 512 * mib}, 511.5},
        {"beyond 4 GiB", {uint64_t(1572864) * 4096}, 6144.0},
        {"no sample", {}, 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(MeanMiB(c.samples), c.mean) << c.name;
}

TEST(MemAvailableRamTest, SamplesEveryHalfSecondUntilTheRunTimeIsOver) {
    const int64_t t0 = getTimeNSec();
    const std::vector<uint64_t> samples = SampleFreeRam(1);
    EXPECT_GE(getTimeNSec() - t0, 1000000000);
    // At 0 s and 0.5 s; a sleep that overran by half a second leaves one.
    EXPECT_GE(samples.size(), 1u);
    EXPECT_LE(samples.size(), 2u);
    // No upper bound: qemu-arm hands the 64-bit host's counts to the 32-bit
    // record truncated, with mem_unit 1, so they need not stay below totalram.
    for (uint64_t s : samples) EXPECT_GT(s, 0u);
    EXPECT_GT(test_mem_large(1), 0.0);
}

}  // namespace
