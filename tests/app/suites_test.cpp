// The suite sequences: queueing and clearing, the running state per
// iteration, the mean of the iterations, the marks, and the status column
// redrawn as the tests go; and the conditions of the upload offer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CursesScreen.h"
#include "FakeRunners.h"
#include "app/Main.h"
#include "app/Screen.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"
#include "record/ib.h"

namespace {

// The fixture fills every score, state and mark with leftovers in SetUp, so each test can tell
// which values a suite clears and which it leaves alone. Three iterations per test make the mean
// easy to check.
class SuitesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        DEBUG_MODE = false;
        TestIteration = 1;
        // What an earlier run left: old scores, marks and states.
        for (int id = 0; id < kNumTests; ++id) {
            TestStatus[id] = STATUS_DONE;
            // The value 999.0 stands for a stale score. A suite that skips a slot leaves it at
            // 999.0, and the tests compare against it.
            record.m_results[id] = 999.0;
        }
        for (double& r : record.m_encryptionResults) r = 9.0;
        record.m_cpuMark = 77.0;
        record.m_memMark = 55.0;
        record.m_testIterations = 3;
    }
    void TearDown() override { fake::Reset(); }

    // Checks the runner calls of one suite: every test in id order, each
    // iteration in turn, in the running state with the tests before it done
    // and the ones after it queued, its slot cleared and summed so far.
    void CheckSuiteCalls(const char* what, int first, int last, size_t from) {
        // k walks fake::calls in the order they were made. Each test takes n runner calls, one per
        // iteration, and one mark call follows the suite.
        const int n = record.m_testIterations;
        size_t k = from;
        for (int id = first; id <= last; ++id) {
            double sum = 0.0;
            for (int it = 1; it <= n; ++it, ++k) {
                ASSERT_LT(k, fake::calls.size());
                const fake::Call& c = fake::calls[k];
                SCOPED_TRACE("test " + std::to_string(id) + " iteration " + std::to_string(it));
                EXPECT_EQ(c.what, what);
                EXPECT_EQ(c.id, id);
                EXPECT_EQ(c.iteration, it);
                // The slot starts at zero and collects each earlier iteration's value, so the
                // runner sees the running sum and not the stale 999. With n = 3, the third call
                // sees Value(id,1) + Value(id,2).
                EXPECT_EQ(c.slot, sum);
                for (int j = first; j <= last; ++j) {
                    const int want = j < id ? STATUS_DONE : j == id ? STATUS_RUNNING : STATUS_QUEUED;
                    EXPECT_EQ(c.states[j], want) << "state of test " << j;
                }
                sum += fake::Value(id, it);
            }
        }
        ASSERT_LT(k, fake::calls.size());
        const fake::Call& mark = fake::calls[k];
        EXPECT_EQ(mark.what, std::string(what) + " mark");
        // The mark routine sees every slot already averaged.
        for (int id = first; id <= last; ++id) EXPECT_EQ(mark.results[id], fake::Value(id, 0) + (n + 1) / 2.0);
    }

    Baseline record;
};

TEST_F(SuitesTest, CpuSuite) {
    RunAllCPUTests(record, fake::kCalls);

    // Nine CPU tests at three iterations each, plus one mark call, make 28 calls.
    ASSERT_EQ(fake::calls.size(), 9u * 3u + 1u);
    CheckSuiteCalls("cpu", 0, 8, 0);
    for (const fake::Call& c : fake::calls) {
        // The CPU mark is zeroed before any runner starts. The memory mark keeps the 55 from
        // SetUp.
        EXPECT_EQ(c.cpuMark, 0.0);
        EXPECT_EQ(c.memMark, 55.0);
        // Memory tests, ids 9 and up, keep their old DONE state through the whole CPU suite.
        for (int id = 9; id < kNumTests; ++id) EXPECT_EQ(c.states[id], STATUS_DONE);
    }
    // Sub-results of the encryption test are cleared and averaged with it.
    for (double r : record.m_encryptionResults) EXPECT_EQ(r, 2.0);
    for (int id = 0; id <= 8; ++id) {
        EXPECT_EQ(TestStatus[id], STATUS_DONE);
        EXPECT_EQ(record.m_results[id], fake::Value(id, 2));
    }
    for (int id = 9; id < kNumTests; ++id) EXPECT_EQ(record.m_results[id], 999.0);
    EXPECT_EQ(record.m_cpuMark, 111.0);
    EXPECT_EQ(record.m_memMark, 55.0);
    // TestIteration counts past the last iteration, so three iterations leave it at 4.
    EXPECT_EQ(TestIteration, 4);
    // Running a suite on its own never offers an upload.
    EXPECT_EQ(fake::Count("upload"), 0);
}

TEST_F(SuitesTest, MemorySuite) {
    RunAllMemTests(record, fake::kCalls);

    // Seven memory tests, ids 9 to 15, at three iterations each, plus the mark call, make 22
    // calls.
    ASSERT_EQ(fake::calls.size(), 7u * 3u + 1u);
    CheckSuiteCalls("mem", 9, 15, 0);
    for (const fake::Call& c : fake::calls) {
        EXPECT_EQ(c.memMark, 0.0);
        EXPECT_EQ(c.cpuMark, 77.0);
        for (int id = 0; id <= 8; ++id) EXPECT_EQ(c.states[id], STATUS_DONE);
    }
    for (int id = 9; id < kNumTests; ++id) EXPECT_EQ(record.m_results[id], fake::Value(id, 2));
    for (int id = 0; id <= 8; ++id) EXPECT_EQ(record.m_results[id], 999.0);
    EXPECT_EQ(record.m_memMark, 222.0);
    EXPECT_EQ(record.m_cpuMark, 77.0);
}

TEST_F(SuitesTest, AllTestsQueueAndClearBothSuitesFirst) {
    RunAllTests(record, fake::kCalls);

    // 16 tests at three iterations plus two mark calls make 50. The memory suite's calls start at
    // 28, right after the CPU suite's.
    ASSERT_EQ(fake::calls.size(), 16u * 3u + 2u);
    CheckSuiteCalls("cpu", 0, 8, 0);
    CheckSuiteCalls("mem", 9, 15, 28);
    // The very first CPU call already sees the memory tests queued, their results zeroed and their
    // mark cleared. Both suites are prepared before either one runs.
    const fake::Call& first = fake::calls.front();
    EXPECT_EQ(first.memMark, 0.0);
    for (int id = 9; id < kNumTests; ++id) {
        EXPECT_EQ(first.states[id], STATUS_QUEUED);
        EXPECT_EQ(first.results[id], 0.0);
    }
    for (int id = 0; id < kNumTests; ++id) EXPECT_EQ(TestStatus[id], STATUS_DONE);
    EXPECT_EQ(record.m_cpuMark, 111.0);
    EXPECT_EQ(record.m_memMark, 222.0);
}

TEST_F(SuitesTest, OneIterationIsTheValueItself) {
    record.m_testIterations = 1;
    RunAllCPUTests(record, fake::kCalls);
    for (int id = 0; id <= 8; ++id) EXPECT_EQ(record.m_results[id], fake::Value(id, 1));
    // With one iteration the counter ends at 2.
    EXPECT_EQ(TestIteration, 2);
}

// The status column is redrawn before every run: the running test shows its
// iteration, a finished test its mean, the rest "Queued".
TEST_F(SuitesTest, StatusColumnFollowsTheRun) {
    // Each status cell is read from column 35 of its screen row.
    CursesScreen screen(33, 80);
    ASSERT_TRUE(screen.ok());
    PrintMainScreen(record);
    PrintTestStatus(record);

    struct Look {
        int id;
        int iteration;
        std::string row;
        std::string previous;
        std::string next;
        std::string mark;
    };
    std::vector<Look> looks;
    fake::onCall = [&](const fake::Call& c) {
        // Mark calls are skipped here, which leaves the 27 runner calls.
        if (c.id < 0) return;
        looks.push_back({c.id, c.iteration, screen.Row(TestRow(c.id)).substr(35),
                         c.id > 0 ? screen.Row(TestRow(c.id - 1)).substr(35) : "",
                         c.id < 8 ? screen.Row(TestRow(c.id + 1)).substr(35) : "", screen.Row(7).substr(35)});
    };
    RunAllCPUTests(record, fake::kCalls);

    ASSERT_EQ(looks.size(), 27u);
    for (const Look& look : looks) {
        SCOPED_TRACE("test " + std::to_string(look.id) + " iteration " + std::to_string(look.iteration));
        EXPECT_EQ(look.row, "Running (" + std::to_string(look.iteration) + "/3)");
        // Row 7 holds the CPU mark, which reads "Incomplete" until the suite's mark is set.
        EXPECT_EQ(look.mark, "Incomplete");
        if (look.id < 8) {
            EXPECT_EQ(look.next, "Queued");
        }
        if (look.id > 0) {
            // The record gets the previous test's final mean, so GetFormattedResult produces the
            // exact text its row should show once it is done.
            record.m_results[look.id - 1] = fake::Value(look.id - 1, 2);
            EXPECT_EQ(look.previous, GetFormattedResult(look.id - 1, record));
        }
    }
    EXPECT_EQ(screen.Row(7).substr(35), "111");
    EXPECT_EQ(screen.Row(16).substr(35), "92.0 Million Matrices/s");
    // This row shows 999 from a score SetUp left and the CPU suite never touched.
    EXPECT_EQ(screen.Row(19).substr(35), "999 Thousand Operations/s");
}

TEST(UploadOfferTest, OnlyWhenEveryScoreIsInNothingUploadedAndNotInDebugMode) {
    struct Case {
        const char* name;
        double slot15;
        bool uploaded;
        bool debug;
        bool offered;
    };
    // Slot 15 alone varies. Zero or a negative score counts as missing, while NaN passes the
    // check.
    const Case cases[] = {
        {"all in", 1.0, false, false, true},
        {"a NaN counts as present", std::nan(""), false, false, true},
        {"one missing", 0.0, false, false, false},
        {"one negative", -1.0, false, false, false},
        {"already uploaded", 1.0, true, false, false},
        {"debug mode", 1.0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        DEBUG_MODE = c.debug;
        Baseline record;
        for (double& r : record.m_results) r = 5.0;
        record.m_results[15] = c.slot15;
        record.m_uploaded = c.uploaded;
        OfferUpload(record, fake::kCalls);
        EXPECT_EQ(fake::Count("upload"), c.offered ? 1 : 0);
    }
    // This is a plain TEST with no fixture TearDown, so the globals are reset here by hand.
    DEBUG_MODE = false;
    fake::Reset();
}

}  // namespace
