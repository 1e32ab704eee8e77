// The memory runner and the Memory Mark.
#include "memory/TestMem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "record/Baseline.h"
#include "record/ib.h"

namespace {

// Copies the seven scores, in order, into consecutive slots from ME_ALLOC_S, so array index 0
// lands on test 9 and index 6 on test 15.
void SetMemSlots(Baseline& record, const double (&slots)[7]) {
    for (int i = 0; i < 7; ++i) record.m_results[ME_ALLOC_S + i] = slots[i];
}

// Marks are compared with EXPECT_EQ, so CalcMemMark must reproduce them bit for bit. A change to
// its constants or to the order of its sums shows up here. A zero in the threaded or database slot
// gives 0.0, while a zero latency only adds a zero term.
TEST(MemMarkTest, WeightedHarmonicMeanOfTheSevenScores) {
    struct Case {
        const char* name;
        double slots[7];  // tests 9 to 15
        double mark;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"all 1.0", {1, 1, 1, 1, 1, 1, 1}, 0.21336659818290532},
        {"a typical set", {50, 10000, 3000, 2500, 3000, 100, 8000}, 425.4628494991066},
        {"latency 0 adds a zero term", {50, 10000, 3000, 2500, 3000, 0, 8000}, 486.487084423864},
        {"threaded 0", {50, 10000, 3000, 2500, 3000, 100, 0}, 0.0},
        {"database 0", {0, 10000, 3000, 2500, 3000, 100, 8000}, 0.0},
        {"a NaN slot", {50, 10000, nan, 2500, 3000, 100, 8000}, nan},
    };
    for (const Case& c : cases) {
        Baseline record;
        record.m_results[0] = 123.0;  // CPU slots play no part
        SetMemSlots(record, c.slots);
        const double mark = CalcMemMark(record);
        // NaN never compares equal to itself, so the NaN case is checked with isnan instead of
        // EXPECT_EQ.
        if (std::isnan(c.mark)) {
            EXPECT_TRUE(std::isnan(mark)) << c.name;
        } else {
            EXPECT_EQ(mark, c.mark) << c.name;
        }
    }
}

// m_memMark starts at 7.0 so that a skipped update stays visible. A zero or negative score in
// slots 9 to 14 leaves it alone, but slot 15 at 0 still stores the computed 0.0.
TEST(MemMarkTest, UpdateNeedsSlots9To14AboveZero) {
    struct Case {
        const char* name;
        double slots[7];
        double mark;  // m_memMark afterwards, 7.0 when left alone
    };
    const Case cases[] = {
        {"complete", {50, 10000, 3000, 2500, 3000, 100, 8000}, 425.4628494991066},
        {"slot 15 at 0 is stored", {50, 10000, 3000, 2500, 3000, 100, 0}, 0.0},
        {"slot 9 at 0", {0, 10000, 3000, 2500, 3000, 100, 8000}, 7.0},
        {"slot 12 at 0", {50, 10000, 3000, 0, 3000, 100, 8000}, 7.0},
        {"slot 14 at 0", {50, 10000, 3000, 2500, 3000, 0, 8000}, 7.0},
        {"slot 11 negative", {50, 10000, -3, 2500, 3000, 100, 8000}, 7.0},
    };
    for (const Case& c : cases) {
        Baseline record;
        record.m_memMark = 7.0;
        SetMemSlots(record, c.slots);
        UpdateMemMark(record);
        EXPECT_EQ(record.m_memMark, c.mark) << c.name;
    }
}

// The cases show the count as the smallest of the process count, 32, and the logical count. The
// logical count is halved by integer division when it exceeds the cores, so 7 logical on 4 cores
// gives 3.
TEST(MemRunnerTest, DatabaseWorkerCount) {
    struct Case {
        int logicals, cores, processes;
        int workers;
    };
    const Case cases[] = {
        {8, 4, 16, 4},    // two threads per core: half the logical processors
        {64, 64, 64, 32}, // capped at 32
        {8, 8, 2, 2},     // "-p 2"
        {1, 1, 1, 1},
        {6, 6, 6, 6},
        {7, 4, 16, 3},    // halved by integer division
    };
    for (const Case& c : cases) {
        Baseline record;
        record.m_numLogicals = c.logicals;
        record.m_numCores = c.cores;
        record.m_numTestProcesses = c.processes;
        EXPECT_EQ(DatabaseWorkerCount(record), c.workers)
            << c.logicals << " logical, " << c.cores << " cores, " << c.processes << " processes";
    }
}

// A mean is returned only when all three windows are nonzero, so (80 + 100 + 120) / 3 gives 100,
// and any 0.0 gives nullopt.
TEST(MemRunnerTest, LatencyIsTheMeanOfThreeWindowsOrNothing) {
    EXPECT_EQ(CombineLatency(80, 100, 120), std::optional<double>(100.0));
    EXPECT_EQ(CombineLatency(80, 0.0, 120), std::nullopt);
    EXPECT_EQ(CombineLatency(0.0, 100, 120), std::nullopt);
    EXPECT_EQ(CombineLatency(80, 100, 0.0), std::nullopt);
    // Summed left to right: each 1 is lost against 1e16 on its own.
    EXPECT_EQ(CombineLatency(1e16, 1, 1), std::optional<double>(1e16 / 3.0));
}

// Each step halves with integer division down to 1, so 6 gives 6, 3 and 1. Zero or negative input
// yields an empty list.
TEST(MemRunnerTest, ThreadCountsFallByHalves) {
    EXPECT_EQ(MemThreadCounts(8), (std::vector<int>{8, 4, 2, 1}));
    EXPECT_EQ(MemThreadCounts(6), (std::vector<int>{6, 3, 1}));
    EXPECT_EQ(MemThreadCounts(1), (std::vector<int>{1}));
    EXPECT_TRUE(MemThreadCounts(0).empty());
    EXPECT_TRUE(MemThreadCounts(-4).empty());
}

// Both slots start at 5.0, so ending above 5.0 shows RunMemTest adds its value to the slot instead
// of overwriting it.
TEST(MemRunnerTest, AddsTheIterationsValueToTheSlot) {
    Baseline record;
    record.m_testDuration = 1;
    record.m_results[ME_LARGE] = 5.0;
    record.m_results[ME_READ_S] = 5.0;
    RunMemTest(ME_LARGE, record);
    RunMemTest(ME_READ_S, record);
    EXPECT_GT(record.m_results[ME_LARGE], 5.0);
    EXPECT_GT(record.m_results[ME_READ_S], 5.0);
}

// Every slot is filled with 2.0 first, so any write by an id outside the memory suite would change
// one of them.
TEST(MemRunnerTest, IgnoresIdsOutsideTheMemorySuite) {
    Baseline record;
    record.m_testDuration = 1;
    for (double& r : record.m_results) r = 2.0;
    for (int id : {-1, 0, 8, 16}) RunMemTest(id, record);
    for (double r : record.m_results) EXPECT_EQ(r, 2.0);
}

}  // namespace
