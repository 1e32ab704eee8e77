// The threaded memory test: block sizes, the handshake through the worker
// table, the sum in index order, and runs where a thread gets no memory or
// cannot be started, which must still end with every thread joined.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <system_error>

#include "MemSeams.h"
#include "memory/TestMemKernels.h"
#include "memory/TestMemNative.h"
#include "record/Baseline.h"

namespace {

constexpr int kBlock = 64 << 10;

TEST(MemThreadedTest, BlockSizeIsTheTotalSharedByTheThreads) {
    struct Case {
        int n;
        int bytes;
    };
    const Case cases[] = {
        {1, 512 << 20}, {8, 64 << 20},  {31, 17318416}, {32, 32 << 20},
        {64, 16 << 20}, {65, 33038209}, {1024, 2 << 20},
    };
    for (const Case& c : cases) EXPECT_EQ(ThreadedBlockSize(c.n), c.bytes) << c.n << " threads";
}

// Marks every table entry the run must leave alone.
void PaintTable() {
    for (int i = 0; i < kMaxWorkers; ++i) {
        mTable->ready[i] = 7;
        mTable->done[i] = 9;
        mTable->result[i] = 42.0;
    }
    mTable->start = 5;
    mTable->abort = 6;
}

TEST(MemThreadedTest, ThreadsStartTogetherAndTheirRatesAreSummedInIndexOrder) {
    Baseline record;
    constexpr int kThreads = 4;
    PaintTable();
    const int64_t t0 = getTimeNSec();
    const double total = RunMemThreads(1, kThreads, kBlock);
    EXPECT_GE(getTimeNSec() - t0, 1000000000);

    double sum = 0.0;
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_GT(mTable->result[i], 0.0) << "thread " << i;
        EXPECT_EQ(mTable->ready[i], 1) << "thread " << i;
        sum += mTable->result[i];
    }
    EXPECT_EQ(total, sum);
    EXPECT_EQ(mTable->start, 1);
    EXPECT_EQ(mTable->abort, 0);
    for (int i = 0; i < kMaxWorkers; ++i) EXPECT_EQ(mTable->done[i], 9) << "done is not used";
    for (int i = kThreads; i < kMaxWorkers; ++i) {
        ASSERT_EQ(mTable->ready[i], 7) << "entry " << i;
        ASSERT_EQ(mTable->result[i], 42.0) << "entry " << i;
    }
}

// Runs fn in a child process (the worker table is shared with it) and
// returns its value, or nothing when it has not finished within the limit:
// a run that hangs fails its test instead of the whole suite's time limit.
std::optional<double> RunInChild(const std::function<double()>& fn, int limitSeconds) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double value = fn();
        const ssize_t written = write(fds[1], &value, sizeof value);
        _exit(written == sizeof value ? 0 : 1);
    }
    close(fds[1]);
    std::optional<double> result;
    struct pollfd ready {fds[0], POLLIN, 0};
    double value = 0.0;
    if (pid > 0 && poll(&ready, 1, limitSeconds * 1000) == 1 && read(fds[0], &value, sizeof value) == sizeof value) {
        result = value;
    }
    close(fds[0]);
    if (pid > 0) {
        if (!result) kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return result;
}

constexpr int kLimitSeconds = 120;

TEST(MemThreadedTest, AThreadWithoutItsBlockScoresZeroAndTheRunEnds) {
    Baseline record;
    constexpr int kThreads = 4;
    const std::optional<double> total = RunInChild(
        [] {
            // Full blocks are refused; only three halved ones are granted.
            RecordingAllocator recorder(AllocationPlan{.failFrom = kBlock, .successes = kThreads - 1});
            return RunMemThreads(1, kThreads, kBlock);
        },
        kLimitSeconds);
    ASSERT_TRUE(total.has_value()) << "the run hung";

    int failed = 0;
    double sum = 0.0;
    for (int i = 0; i < kThreads; ++i) {
        const bool zero = mTable->result[i] == 0.0;
        failed += zero;
        EXPECT_EQ(mTable->ready[i], zero ? 0 : 1) << "thread " << i;
        sum += mTable->result[i];
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(*total, sum);
    EXPECT_GT(*total, 0.0);
}

TEST(MemThreadedTest, NoThreadWithItsBlockScoresZero) {
    Baseline record;
    const std::optional<double> total = RunInChild(
        [] {
            RecordingAllocator recorder(AllocationPlan{.failFrom = 1});
            return RunMemThreads(1, 3, kBlock);
        },
        kLimitSeconds);
    ASSERT_TRUE(total.has_value()) << "the run hung";
    EXPECT_EQ(*total, 0.0);
}

std::atomic<int> g_starts{0};

// Starts every thread but the second, which the platform refuses.
std::thread RefuseSecondStart(std::function<void()> body) {
    if (g_starts.fetch_add(1) == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
}

TEST(MemThreadedTest, AThreadThatCannotStartScoresZeroAndTheRunEnds) {
    Baseline record;
    constexpr int kThreads = 3;
    const std::optional<double> total = RunInChild(
        [] {
            g_starts = 0;
            SetMemThreadStarter(&RefuseSecondStart);
            const double value = RunMemThreads(1, kThreads, kBlock);
            SetMemThreadStarter(nullptr);
            return value;
        },
        kLimitSeconds);
    ASSERT_TRUE(total.has_value()) << "the run hung or ended by an exception";
    EXPECT_EQ(mTable->result[1], 0.0);
    EXPECT_EQ(mTable->ready[1], 0);
    EXPECT_GT(mTable->result[0], 0.0);
    EXPECT_GT(mTable->result[2], 0.0);
    EXPECT_EQ(*total, (mTable->result[0] + mTable->result[1]) + mTable->result[2]);
}

}  // namespace
