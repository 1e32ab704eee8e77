// CPU test runner with real forked workers, at the smallest run time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DebugLog.h"
#include "TestDir.h"
#include "cpu/TestCPU.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"
#include "record/ib.h"

namespace {
constexpr int64_t kSecond = 1000000000;

// What the test kernels report back, in memory shared with the workers.
struct Probe {
    int64_t startNs[kMaxWorkers];
    pid_t pid[kMaxWorkers];
    int pidPipe;
};

Probe* SharedProbe() {
    static Probe* probe = [] {
        void* p = mmap(nullptr, sizeof(Probe), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : static_cast<Probe*>(p);
    }();
    return probe;
}

// Returns 1.5 x (index + 1) + id and writes sub-results that tests 4 and 8 sum.
double FixedKernel(int id, int, int index) {
    Probe& probe = *SharedProbe();
    probe.startNs[index] = getTimeNSec();
    probe.pid[index] = getpid();
    for (int k = 0; k < 3; ++k) mTable->encryptionResult[index][k] = (index + 1) * (k + 1);
    for (int k = 0; k < 5; ++k) mTable->extendedResult[index][k] = (index + 1) * 10 + k;
    return 1.5 * (index + 1) + id;
}

double OneKernel(int, int, int) { return 1.0; }

[[noreturn]] void Hang() {
    for (;;) pause();
}

// Worker 0 finishes at once with its sub-results; every other worker never does.
double LateKernel(int, int, int index) {
    SharedProbe()->pid[index] = getpid();
    if (index != 0) Hang();
    for (int k = 0; k < 3; ++k) mTable->encryptionResult[index][k] = 1000.0;
    return 5.0;
}

// Announces its process on the probe's pipe, then never finishes.
double AnnouncingKernel(int, int, int) {
    const pid_t pid = getpid();
    const ssize_t n = write(SharedProbe()->pidPipe, &pid, sizeof pid);
    (void)n;
    Hang();
}

// Worker 0 finishes at once with its sub-results. Worker 1 announces itself on
// the probe's pipe and waits to be killed, or ends on its own without a result
// as a kernel without its memory does.
double DyingKernel(int id, int seconds, int index) {
    if (index == 0) return LateKernel(id, seconds, index);
    SharedProbe()->pid[index] = getpid();
    if (SharedProbe()->pidPipe < 0) std::exit(EXIT_FAILURE);
    return AnnouncingKernel(id, seconds, index);
}

// Ended: no such process, or a zombie nobody has collected yet.
bool ProcessEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

// Waits until the process has ended, up to a minute, and says whether it did.
// A worker ends a while after its done flag: under the sanitizers' exit
// checks on a busy machine, longer than a whole run.
bool WaitUntilEnded(pid_t pid) {
    const int64_t giveUp = getTimeNSec() + 60 * kSecond;
    while (!ProcessEnded(pid) && getTimeNSec() < giveUp) usleep(10000);
    return ProcessEnded(pid);
}

// Collected: no longer a child of this process.
bool Reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

class CpuRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(SharedProbe(), nullptr);
        record_.m_testDuration = 1;
    }

    // Whether all n workers of a run of the real kernel of test id stored
    // their scores. How busy the machine is decides whether a kernel's
    // smallest run ends inside ten times the run time; when it did not, the
    // run must have scored 0 and added no sub-results, and the kernel is
    // checked in this process instead, where no deadline applies.
    bool RealKernelRunFinished(int id, int n, double value) {
        for (int i = 0; i < n; ++i) {
            if (LoadFlag(mTable->done[i])) continue;
            EXPECT_EQ(value, 0.0);
            for (double r : record_.m_encryptionResults) EXPECT_EQ(r, 0.0);
            for (double r : record_.m_extendedResults) EXPECT_EQ(r, 0.0);
            EXPECT_GT(CpuTestThread(id, record_.m_testDuration, 0), 0.0) << "test " << id;
            return false;
        }
        return true;
    }

    Baseline record_;
};
}  // namespace

TEST(CpuRunnerRulesTest, WorkerCount) {
    struct Case {
        int id, setting, want;
    };
    const Case cases[] = {
        {CPU_SINGLETHREAD, 8, 1}, {CPU_SINGLETHREAD, 1024, 1}, {CPU_INTEGER_MATH, 8, 8},
        {CPU_MATRIX_MULT_SSE, 1024, 1024}, {CPU_SORTING, 5000, 1024}, {CPU_PRIME, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CpuWorkerCount(c.id, c.setting), c.want) << c.id << " " << c.setting;
}

TEST(CpuRunnerRulesTest, DeadlineAllowanceGrowsAbove200And500Workers) {
    struct Case {
        int n, seconds;
        int64_t want;
    };
    const Case cases[] = {
        {1, 1, 10 * kSecond},       {200, 1, 10 * kSecond},       {201, 1, 40 * kSecond},
        {500, 1, 40 * kSecond},     {501, 1, 70 * kSecond},       {1024, 1, 70 * kSecond},
        {4, 6, 60 * kSecond},       {200, 20, 200 * kSecond},     {1024, 20, 260 * kSecond},
    };
    for (const Case& c : cases) EXPECT_EQ(CpuTestDeadlineNs(c.n, c.seconds), c.want) << c.n << " " << c.seconds;
}

TEST(CpuRunnerRulesTest, ScoresAreScaledIntoTheirUnits) {
    struct Case {
        int id;
        double raw, want;
    };
    const Case cases[] = {
        {CPU_INTEGER_MATH, 123.5, 123.5},
        {CPU_FLOATINGPOINT_MATH, 77.25, 77.25},
        {CPU_PRIME, 2063689.0, 2.063689},
        {CPU_SORTING, 30 * 500000.0 / 6.0, 2500.0},  // 30 sorts in 6.0 s
        {CPU_ENCRYPTION, 3.0 * 1048576.0, 3.0},
        {CPU_COMPRESSION, 1536.0, 1.5},
        {CPU_SINGLETHREAD, 130.5, 130.5},
        {CPU_PHYSICS, 60.0, 60.0},
        {CPU_MATRIX_MULT_SSE, 9.75, 9.75},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleCpuScore(c.id, c.raw), c.want) << "id " << c.id;
    EXPECT_EQ(CpuTestThread(42, 1, 0), 0.0);
}

TEST_F(CpuRunnerTest, TwoWorkersStartTogetherAndTheirScoresAreSummed) {
    mTable->result[5] = 42.0;  // beyond this run's workers: left alone
    const int64_t before = getTimeNSec();
    const double value = RunCpuWorkers(CPU_INTEGER_MATH, record_, 2, FixedKernel);
    const int64_t after = getTimeNSec();

    EXPECT_EQ(value, 0.0 + 1.5 + 3.0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(LoadFlag(mTable->ready[i]), 1);
        EXPECT_EQ(LoadFlag(mTable->done[i]), 1);
        EXPECT_EQ(mTable->result[i], 1.5 * (i + 1));
        // Released only after the one-second pause.
        EXPECT_GE(SharedProbe()->startNs[i] - before, kSecond);
    }
    EXPECT_EQ(mTable->result[5], 42.0);
    // One second of pause and one of run time at least.
    EXPECT_GE(after - before, 2 * kSecond);
    for (double r : record_.m_encryptionResults) EXPECT_EQ(r, 0.0);
    for (double r : record_.m_extendedResults) EXPECT_EQ(r, 0.0);
}

TEST_F(CpuRunnerTest, SubResultsOfEncryptionAndExtendedAreSummedOverTheWorkers) {
    for (double& r : record_.m_encryptionResults) r = 100.0;
    for (double& r : record_.m_extendedResults) r = 100.0;

    EXPECT_EQ(RunCpuWorkers(CPU_ENCRYPTION, record_, 3, FixedKernel), 0.0 + 5.5 + 7.0 + 8.5);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(record_.m_encryptionResults[k], 100.0 + 6.0 * (k + 1)) << k;
    for (double r : record_.m_extendedResults) EXPECT_EQ(r, 100.0);

    EXPECT_EQ(RunCpuWorkers(CPU_MATRIX_MULT_SSE, record_, 3, FixedKernel), 0.0 + 9.5 + 11.0 + 12.5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(record_.m_extendedResults[k], 100.0 + 60.0 + 3.0 * k) << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(record_.m_encryptionResults[k], 100.0 + 6.0 * (k + 1)) << k;
}

TEST_F(CpuRunnerTest, FinishedWorkersAreReapedByTheNextRun) {
    ASSERT_EQ(RunCpuWorkers(CPU_INTEGER_MATH, record_, 3, FixedKernel), 9.0);
    std::vector<pid_t> first(SharedProbe()->pid, SharedProbe()->pid + 3);
    for (pid_t pid : first) ASSERT_TRUE(WaitUntilEnded(pid)) << pid;
    ASSERT_EQ(RunCpuWorkers(CPU_INTEGER_MATH, record_, 3, FixedKernel), 9.0);
    for (pid_t pid : first) EXPECT_TRUE(Reaped(pid)) << pid;
}

TEST_F(CpuRunnerTest, NoWorkersScoreZeroAfterThePause) {
    const int64_t before = getTimeNSec();
    EXPECT_EQ(RunCpuWorkers(CPU_INTEGER_MATH, record_, 0, FixedKernel), 0.0);
    EXPECT_GE(getTimeNSec() - before, 2 * kSecond);
}

// Waiting workers spin on the start flag, so while the parent creates the
// rest it competes with all those already created. Real-time priority for the
// parent alone (children fall back to normal scheduling) keeps the creation
// of 1024 workers short and the machine free for other tests.
class ScopedRealtimeParent {
public:
    ScopedRealtimeParent() {
        const struct sched_param param = {1};
        active_ = sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
    }
    ~ScopedRealtimeParent() {
        if (!active_) return;
        const struct sched_param param = {0};
        sched_setscheduler(0, SCHED_OTHER, &param);
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

TEST_F(CpuRunnerTest, ThousandTwentyFourWorkersComplete) {
    ScopedRealtimeParent realtime;
    if (!realtime.active()) GTEST_SKIP() << "no real-time scheduling here: 1024 spinning workers would take minutes";
    EXPECT_EQ(RunCpuWorkers(CPU_INTEGER_MATH, record_, kMaxWorkers, OneKernel), 1024.0);
    for (int i = 0; i < kMaxWorkers; ++i) ASSERT_EQ(LoadFlag(mTable->done[i]), 1) << i;
}

// A worker that misses the deadline scores the run 0, the finished one's score
// and sub-results are dropped, and the late worker is ended and collected.
TEST_F(CpuRunnerTest, DeadlinePassedScoresZeroAndEndsTheLateWorker) {
    ScopedWorkDir dir;
    for (double& r : record_.m_encryptionResults) r = 7.0;
    DEBUG_MODE = true;
    const int64_t before = getTimeNSec();
    const double value = RunCpuWorkers(CPU_ENCRYPTION, record_, 2, LateKernel);
    const int64_t after = getTimeNSec();
    DEBUG_MODE = false;

    EXPECT_EQ(value, 0.0);
    // The pause, the run time and ten times the run time.
    EXPECT_GE(after - before, 12 * kSecond);
    EXPECT_EQ(LoadFlag(mTable->done[0]), 1);
    EXPECT_EQ(LoadFlag(mTable->done[1]), 0);
    for (double r : record_.m_encryptionResults) EXPECT_EQ(r, 7.0);
    EXPECT_TRUE(Reaped(SharedProbe()->pid[1]));
    EXPECT_EQ(CountOf(ReadFile("debug.log"), ": Test Timeout\n"), 1);
}

// A worker that ends without its score while the parent waits for the done
// flags: the run scores 0 as soon as the parent notices, not at the deadline.
// The finished worker's score and sub-results are dropped, nothing is left
// running, and the next run sees only its own entries.
class CpuRunnerLostWorkerTest : public CpuRunnerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CpuRunnerLostWorkerTest, RunEndsWithZeroAndTheNextRunIsClean) {
    const bool killedFromOutside = GetParam();
    ScopedWorkDir dir;
    // Long enough that the deadline (ten times this after the pause) cannot
    // be what ends the run.
    record_.m_testDuration = 2;
    for (double& r : record_.m_encryptionResults) r = 7.0;

    int fds[2] = {-1, -1};
    std::thread killer;
    if (killedFromOutside) {
        ASSERT_EQ(pipe(fds), 0);
        // The kill lands while the parent spins on the done flags.
        killer = std::thread([fd = fds[0], seconds = record_.m_testDuration] {
            pid_t pid = 0;
            if (read(fd, &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) return;
            usleep(static_cast<useconds_t>(seconds) * 1000000 + 500000);
            kill(pid, SIGKILL);
        });
    }
    SharedProbe()->pidPipe = fds[1];

    DEBUG_MODE = true;
    const double value = RunCpuWorkers(CPU_ENCRYPTION, record_, 2, DyingKernel);
    DEBUG_MODE = false;
    if (killer.joinable()) killer.join();
    if (killedFromOutside) {
        close(fds[0]);
        close(fds[1]);
    }

    EXPECT_EQ(value, 0.0);
    for (double r : record_.m_encryptionResults) EXPECT_EQ(r, 7.0);
    const std::string log = ReadFile("debug.log");
    EXPECT_EQ(CountOf(log, ": Test Failed: a test process ended without its result\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "Test Timeout"), 0) << log;
    const pid_t lost = SharedProbe()->pid[1];
    const pid_t finished = SharedProbe()->pid[0];
    EXPECT_TRUE(Reaped(lost));

    ASSERT_TRUE(WaitUntilEnded(finished));
    EXPECT_EQ(RunCpuWorkers(CPU_ENCRYPTION, record_, 2, FixedKernel), 0.0 + 5.5 + 7.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(record_.m_encryptionResults[k], 7.0 + 3.0 * (k + 1)) << k;
    EXPECT_TRUE(Reaped(finished));
}

INSTANTIATE_TEST_SUITE_P(HowItEnds, CpuRunnerLostWorkerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "KilledFromOutside" : "EndsItself");
                         });

// Fork fails after the first workers exist (an unprivileged user with a small
// process limit, in a child standing in for the main process).
TEST_F(CpuRunnerTest, FailedForkPrintsOnceAddsZeroAndLeavesNoWorker) {
    ScopedTempDir dir;
    const std::string errPath = dir.path() + "/stderr";
    record_.m_numTestProcesses = 4;
    record_.m_results[CPU_INTEGER_MATH] = 3.0;
    struct Outcome {
        double slot;
        int childrenLeft;
    };
    auto* outcome = static_cast<Outcome*>(
        mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(outcome, MAP_FAILED);

    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(2);
        // Root is exempt from the process limit: become a user of our own,
        // whose only process is this one.
        const bool root = geteuid() == 0;
        const rlim_t limit = root ? 3 : 0;
        const struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_NPROC, &rl) != 0) _exit(2);
        if (root && (setgid(54321) != 0 || setuid(54321) != 0)) _exit(77);
        RunCpuTest(CPU_INTEGER_MATH, record_);
        outcome->slot = record_.m_results[CPU_INTEGER_MATH];
        outcome->childrenLeft = (waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) ? 0 : 1;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot switch to an unprivileged user here";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(outcome->slot, 3.0);
    EXPECT_EQ(outcome->childrenLeft, 0);
    EXPECT_EQ(CountOf(ReadFile(errPath), "Error: Cannot create test process initialise test\n"), 1);
    munmap(outcome, sizeof(Outcome));
}

// A worker killed from outside before it marked itself ready: the parent
// notices instead of waiting for that flag forever. The main process runs at
// real-time priority on one processor, where its workers cannot run before
// the test has killed them.
TEST_F(CpuRunnerTest, WorkerKilledBeforeReadyEndsTheRun) {
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "needs a second processor for the killer";
    ScopedTempDir dir;
    const std::string errPath = dir.path() + "/stderr";
    struct Outcome {
        double value;
        int childrenLeft;
    };
    auto* outcome = static_cast<Outcome*>(
        mmap(nullptr, sizeof(Outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(outcome, MAP_FAILED);
    outcome->value = -1.0;

    std::fflush(nullptr);
    const pid_t main = fork();
    ASSERT_GE(main, 0);
    if (main == 0) {
        const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(2);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        const struct sched_param param = {1};
        if (sched_setaffinity(0, sizeof one, &one) != 0 ||
            sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0) {
            _exit(77);
        }
        outcome->value = RunCpuWorkers(CPU_INTEGER_MATH, record_, 2, FixedKernel);
        outcome->childrenLeft = (waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) ? 0 : 1;
        _exit(0);
    }

    // Kill every child of the main process as soon as it appears. The killer
    // runs at real-time priority too, away from the main process's processor:
    // on a busy machine it could otherwise wait until the main process has
    // used up its real-time share and its workers have marked themselves ready.
    cpu_set_t saved;
    CPU_ZERO(&saved);
    sched_getaffinity(0, sizeof saved, &saved);
    cpu_set_t others = saved;
    CPU_CLR(0, &others);
    const bool pinned = CPU_COUNT(&others) > 0 && sched_setaffinity(0, sizeof others, &others) == 0;
    int killed = 0;
    int status = 0;
    pid_t ended = 0;
    {
        ScopedRealtimeParent realtime;
        const int64_t giveUp = getTimeNSec() + 60 * kSecond;
        while ((ended = waitpid(main, &status, WNOHANG)) == 0 && getTimeNSec() < giveUp) {
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                const std::string name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                std::getline(stat, line);
                const std::size_t close = line.rfind(')');
                if (close == std::string::npos) continue;
                std::istringstream rest(line.substr(close + 2));
                char state = 0;
                pid_t ppid = 0;
                rest >> state >> ppid;
                if (ppid == main && state != 'Z' && kill(std::stoi(name), SIGKILL) == 0) ++killed;
            }
        }
    }
    if (pinned) sched_setaffinity(0, sizeof saved, &saved);
    if (ended == 0) {
        kill(main, SIGKILL);
        waitpid(main, &status, 0);
        FAIL() << "the main process still waits for a worker that no longer exists";
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no real-time scheduling here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(killed, 1);
    EXPECT_EQ(outcome->value, 0.0);
    EXPECT_EQ(outcome->childrenLeft, 0);
    EXPECT_EQ(CountOf(ReadFile(errPath), "Error: Cannot create test process initialise test\n"), 1);
    munmap(outcome, sizeof(Outcome));
}

// The main process dies mid-run: its workers go with it instead of spinning on.
TEST_F(CpuRunnerTest, WorkersEndWhenTheMainProcessIsKilled) {
    constexpr int kWorkers = 3;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    SharedProbe()->pidPipe = fds[1];
    std::fflush(nullptr);
    const pid_t main = fork();
    ASSERT_GE(main, 0);
    if (main == 0) {
        close(fds[0]);
        RunCpuWorkers(CPU_INTEGER_MATH, record_, kWorkers, AnnouncingKernel);
        _exit(0);
    }
    close(fds[1]);

    std::vector<pid_t> workers;
    struct pollfd pfd = {fds[0], POLLIN, 0};
    while (static_cast<int>(workers.size()) < kWorkers && poll(&pfd, 1, 120000) == 1) {
        pid_t pid = 0;
        if (read(fds[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) break;
        workers.push_back(pid);
    }
    close(fds[0]);
    kill(main, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(main, &status, 0), main);
    ASSERT_EQ(static_cast<int>(workers.size()), kWorkers);

    for (pid_t pid : workers) EXPECT_TRUE(WaitUntilEnded(pid)) << pid;
}

TEST_F(CpuRunnerTest, RunCpuTestAddsTheSumToTheSlotAndLogs) {
    ScopedWorkDir dir;
    record_.m_numTestProcesses = 2;
    record_.m_results[CPU_INTEGER_MATH] = 5.0;
    DEBUG_MODE = true;
    RunCpuTest(CPU_INTEGER_MATH, record_);
    DEBUG_MODE = false;

    EXPECT_GT(mTable->result[0], 0.0);
    EXPECT_GT(mTable->result[1], 0.0);
    EXPECT_EQ(record_.m_results[CPU_INTEGER_MATH], 5.0 + (0.0 + mTable->result[0] + mTable->result[1]));

    const std::string log = ReadFile("debug.log");
    std::ostringstream total;
    total << ": CPU Test: 0 Cumulative Total = " << record_.m_results[CPU_INTEGER_MATH] << "\n";
    EXPECT_EQ(CountOf(log, ": Running CPU Test: 0 on 2 Thread(s)\n"), 1) << log;
    EXPECT_EQ(CountOf(log, ": INTEGER TEST: Time Elapsed = "), 2) << log;
    EXPECT_EQ(CountOf(log, total.str()), 1) << log;
}

// The real kernels of tests 1 to 3 score in every worker (test 0 above).
class CpuRunnerKernelTest : public CpuRunnerTest, public ::testing::WithParamInterface<int> {};

TEST_P(CpuRunnerKernelTest, EveryWorkerScores) {
    const double value = CPUMultiProcCaller(GetParam(), record_, 2);
    if (!RealKernelRunFinished(GetParam(), 2, value)) return;
    EXPECT_GT(mTable->result[0], 0.0);
    EXPECT_GT(mTable->result[1], 0.0);
    EXPECT_EQ(value, 0.0 + mTable->result[0] + mTable->result[1]);
}

INSTANTIATE_TEST_SUITE_P(Kernels, CpuRunnerKernelTest,
                         ::testing::Values(CPU_FLOATINGPOINT_MATH, CPU_PRIME, CPU_SORTING));

TEST_F(CpuRunnerTest, SingleThreadedTestRunsOneWorkerWhateverTheSetting) {
    ScopedWorkDir dir;
    record_.m_numTestProcesses = 3;
    // Entries of workers that do not exist are neither cleared nor summed.
    for (int i = 1; i < 3; ++i) {
        StoreFlag(mTable->ready[i], 1);
        StoreFlag(mTable->done[i], 1);
        mTable->result[i] = 42.0;
    }
    DEBUG_MODE = true;
    RunCpuTest(CPU_SINGLETHREAD, record_);
    DEBUG_MODE = false;

    EXPECT_EQ(LoadFlag(mTable->ready[0]), 1);
    EXPECT_EQ(record_.m_results[CPU_SINGLETHREAD], 0.0 + (0.0 + mTable->result[0]));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(LoadFlag(mTable->ready[i]), 1) << i;
        EXPECT_EQ(LoadFlag(mTable->done[i]), 1) << i;
        EXPECT_EQ(mTable->result[i], 42.0) << i;
    }
    const std::string log = ReadFile("debug.log");
    EXPECT_EQ(CountOf(log, ": Running CPU Test: 6 on 1 Thread(s)\n"), 1);
    // Whether the real kernel's smallest run ends inside ten times the run
    // time depends on how busy the machine is; either way the run scored
    // what its one worker reported.
    if (LoadFlag(mTable->done[0])) {
        EXPECT_GT(mTable->result[0], 0.0);
        EXPECT_EQ(CountOf(log, "Single Thread: ResF = "), 1) << log;
    } else {
        EXPECT_EQ(mTable->result[0], 0.0);
        EXPECT_EQ(CountOf(log, ": Test Timeout\n"), 1) << log;
    }
}

// Test 6 reaches the single-threaded mix, measured here without a deadline.
TEST(CpuTestThreadTest, SingleThreadedTestRunsTheMix) {
    ScopedWorkDir dir;
    DEBUG_MODE = true;
    const double score = CpuTestThread(CPU_SINGLETHREAD, 1, 0);
    DEBUG_MODE = false;
    EXPECT_GT(score, 0.0);
    EXPECT_EQ(CountOf(ReadFile("debug.log"), "Single Thread: ResF = "), 1);
}

// Tests 4, 5, 7 and 8 reach their kernels; 4 and 8 hand their sub-results on.
class CpuRunnerWiringTest : public CpuRunnerTest, public ::testing::WithParamInterface<int> {};

TEST_P(CpuRunnerWiringTest, KernelScoresAndSubResultsArrive) {
    const int id = GetParam();
    const double value = CPUMultiProcCaller(id, record_, 1);
    if (!RealKernelRunFinished(id, 1, value)) return;
    EXPECT_GT(value, 0.0);
    EXPECT_EQ(value, 0.0 + mTable->result[0]);
    if (id == CPU_ENCRYPTION) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(record_.m_encryptionResults[k], 0.0) << k;
            EXPECT_EQ(record_.m_encryptionResults[k], 0.0 + mTable->encryptionResult[0][k]) << k;
        }
    } else {
        for (double r : record_.m_encryptionResults) EXPECT_EQ(r, 0.0);
    }
    if (id == CPU_MATRIX_MULT_SSE) {
        for (int k = 0; k < 5; ++k) EXPECT_EQ(record_.m_extendedResults[k], 0.0 + mTable->extendedResult[0][k]) << k;
        EXPECT_GT(record_.m_extendedResults[0], 0.0);
    } else {
        for (double r : record_.m_extendedResults) EXPECT_EQ(r, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CpuRunnerWiringTest,
                         ::testing::Values(CPU_ENCRYPTION, CPU_COMPRESSION, CPU_PHYSICS, CPU_MATRIX_MULT_SSE));
