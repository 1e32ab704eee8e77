#include "cpu/TestCPU.h"

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/TestCPUExtended.h"
#include "cpu/TestCPUNative.h"
#include "physics/PhysicsTest.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"
#include "record/ib.h"

namespace {
constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kDeadlineFactorNs = 10 * kNsPerSecond;
constexpr int64_t kManyWorkersAllowanceNs = 30 * kNsPerSecond;      // above 200 workers
constexpr int64_t kVeryManyWorkersAllowanceNs = 60 * kNsPerSecond;  // above 500 workers
constexpr int kManyWorkers = 200;
constexpr int kVeryManyWorkers = 500;
constexpr int kNumCpuTests = kLastCpuTest + 1;
constexpr int kEncryptionParts = 3;
constexpr int kExtendedParts = 5;
constexpr double kBytesToMB = 0.00000095367431640625;  // 2^-20
constexpr double kBytesToKB = 0.0009765625;            // 2^-10
constexpr char kCreateFailedText[] = "Error: Cannot create test process initialise test\n";
constexpr char kWorkerLostText[] = "Test Failed: a test process ended without its result";

// How often the parent looks for workers that have ended without their flag,
// while it spins on the ready and done flags.
constexpr int64_t kLivenessCheckNs = 10 * 1000000;

// Workers of earlier runs whose exit has not been collected yet. A finished
// worker ends right after its done flag, so these are reaped without waiting
// at the start and end of the following runs and never pile up.
std::vector<pid_t> m_unreaped;

void ReapFinishedWorkers() {
    std::erase_if(m_unreaped, [](pid_t pid) {
        const pid_t got = waitpid(pid, nullptr, WNOHANG);
        return got == pid || (got < 0 && errno == ECHILD);
    });
}

// Only for workers not yet reaped, so the pid cannot belong to anyone else.
// Waiting after SIGKILL cannot hang, and afterwards the worker can no longer
// write entries that a later run uses.
void KillAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Sleeps the whole time even when a signal (a terminal resize) arrives.
void SleepSeconds(int seconds) {
    if (seconds <= 0) return;
    struct timespec until = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += seconds;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

[[noreturn]] void WorkerMain(int id, int seconds, int index, pid_t parent, CpuWorkerKernel kernel) {
    // A worker never outlives the program: the kernel ends it when the main
    // process dies, and one whose parent died before this line ends itself.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);

    SharedTestTable& table = *mTable;
    StoreFlag(table.ready[index], 1);
    for (;;) {
        if (LoadFlag(table.abort)) std::exit(0);
        if (LoadFlag(table.start)) break;
    }
    const double score = kernel(id, seconds, index);
    // The done flag's release store publishes the score and the sub-results.
    table.result[index] = score;
    StoreFlag(table.done[index], 1);
    std::exit(0);
}

// True when a worker whose flag is still clear has ended (killed from outside,
// or its kernel gave up): it never will set the flag. Ended workers are
// collected here and their pid replaced by -1. The flag is read after the
// exit is seen, so a worker that set it and then ended normally is not lost.
bool WorkerEndedWithoutFlag(uint8_t* flags, std::vector<pid_t>& workers) {
    bool lost = false;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        if (workers[i] > 0 && waitpid(workers[i], nullptr, WNOHANG) == workers[i]) workers[i] = -1;
        if (workers[i] <= 0 && !LoadFlag(flags[i])) lost = true;
    }
    return lost;
}

// Ends a run that scores 0 after the release: workers that stored their
// score have ended or are about to and are collected later; the others are
// ended now, since one finishing later would write its result and done flag
// into the next run's entries.
void EndUnfinishedRun(SharedTestTable& table, const std::vector<pid_t>& workers) {
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const pid_t pid = workers[i];
        if (pid <= 0) continue;
        if (LoadFlag(table.done[i])) {
            m_unreaped.push_back(pid);
        } else {
            KillAndReap(pid);
        }
    }
    ReapFinishedWorkers();
}

bool AllSet(uint8_t* flags, int n) {
    for (int i = 0; i < n; ++i) {
        if (!LoadFlag(flags[i])) return false;
    }
    return true;
}
}  // namespace

int CpuWorkerCount(int id, int numTestProcesses) {
    if (id == CPU_SINGLETHREAD) return 1;
    return std::clamp(numTestProcesses, 0, kMaxWorkers);
}

double ScaleCpuScore(int id, double raw) {
    switch (id) {
        case CPU_PRIME: return raw / 1000000.0;
        case CPU_SORTING: return raw / 1000.0;
        case CPU_ENCRYPTION: return raw * kBytesToMB;
        case CPU_COMPRESSION: return raw * kBytesToKB;
        default: return raw;
    }
}

int64_t CpuTestDeadlineNs(int n, int seconds) {
    int64_t allowance = static_cast<int64_t>(seconds) * kDeadlineFactorNs;
    if (n > kVeryManyWorkers) {
        allowance += kVeryManyWorkersAllowanceNs;
    } else if (n > kManyWorkers) {
        allowance += kManyWorkersAllowanceNs;
    }
    return allowance;
}

double CpuTestThread(int id, int seconds, int procIndex) {
    double raw = 0.0;
    switch (id) {
        case CPU_INTEGER_MATH: raw = NEWIntegerMathTest(seconds); break;
        case CPU_FLOATINGPOINT_MATH: raw = FloatingPointMathTest(seconds); break;
        case CPU_PRIME: raw = SieveOfAtkin(seconds); break;
        case CPU_SORTING: raw = SortStrings(seconds); break;
        case CPU_ENCRYPTION: raw = NEWEncryptData(seconds, procIndex); break;
        case CPU_COMPRESSION: raw = NEWCompressData(seconds); break;
        case CPU_SINGLETHREAD: raw = SingleThread(seconds); break;
        case CPU_PHYSICS: raw = RunCPUPhysicsTest(static_cast<double>(seconds)); break;
        case CPU_MATRIX_MULT_SSE: raw = ExtendedInstructionsTest(static_cast<double>(seconds), procIndex); break;
        default: return 0.0;
    }
    return ScaleCpuScore(id, raw);
}

double RunCpuWorkers(int id, Baseline& record, int n, CpuWorkerKernel kernel) {
    n = std::clamp(n, 0, kMaxWorkers);
    const int seconds = record.m_testDuration;
    SharedTestTable& table = *mTable;

    ReapFinishedWorkers();
    StoreFlag(table.start, 0);
    StoreFlag(table.abort, 0);
    for (int i = 0; i < n; ++i) {
        StoreFlag(table.ready[i], 0);
        StoreFlag(table.done[i], 0);
        table.result[i] = 0.0;
    }

    // Every worker ends with exit(), which flushes the stdio buffers it
    // inherited: pending output would otherwise appear once per worker.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    std::vector<pid_t> workers(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const pid_t pid = fork();
        if (pid == 0) WorkerMain(id, seconds, i, parent, kernel);
        if (pid < 0) {
            // The rest are still created; they see abort and give up at once.
            StoreFlag(table.abort, 1);
            continue;
        }
        workers[static_cast<std::size_t>(i)] = pid;
    }

    int64_t nextLivenessCheck = getTimeNSec() + kLivenessCheckNs;
    for (;;) {
        if (LoadFlag(table.abort)) {
            // Ended and collected here, so none is left waiting on the start
            // flag to run a stale test into the entries of the next run.
            for (const pid_t pid : workers) {
                if (pid > 0) KillAndReap(pid);
            }
            std::fputs(kCreateFailedText, stderr);
            return 0.0;
        }
        if (AllSet(table.ready, n)) break;
        if (getTimeNSec() >= nextLivenessCheck) {
            // A worker killed before it was ready: the run cannot start.
            if (WorkerEndedWithoutFlag(table.ready, workers)) StoreFlag(table.abort, 1);
            nextLivenessCheck = getTimeNSec() + kLivenessCheckNs;
        }
    }

    SleepSeconds(1);
    StoreFlag(table.start, 1);
    SleepSeconds(seconds);

    const int64_t deadline = getTimeNSec() + CpuTestDeadlineNs(n, seconds);
    nextLivenessCheck = getTimeNSec() + kLivenessCheckNs;
    for (;;) {
        const int64_t now = getTimeNSec();
        if (now > deadline) {
            if (DEBUG_MODE) Logger("Test Timeout");
            EndUnfinishedRun(table, workers);
            return 0.0;
        }
        if (n == 0) return 0.0;
        if (AllSet(table.done, n)) break;
        if (now >= nextLivenessCheck) {
            // A worker that died mid-run (the out-of-memory killer, a kill
            // from outside, a kernel without its memory) never reports: the
            // run is over now rather than at the deadline.
            if (WorkerEndedWithoutFlag(table.done, workers)) {
                if (DEBUG_MODE) Logger(kWorkerLostText);
                EndUnfinishedRun(table, workers);
                return 0.0;
            }
            nextLivenessCheck = getTimeNSec() + kLivenessCheckNs;
        }
    }

    double value = 0.0;
    for (int i = 0; i < n; ++i) value += table.result[i];
    if (id == CPU_ENCRYPTION) {
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < kEncryptionParts; ++k) record.m_encryptionResults[k] += table.encryptionResult[i][k];
        }
    } else if (id == CPU_MATRIX_MULT_SSE) {
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < kExtendedParts; ++k) record.m_extendedResults[k] += table.extendedResult[i][k];
        }
    }

    for (const pid_t pid : workers) {
        if (pid > 0) m_unreaped.push_back(pid);
    }
    ReapFinishedWorkers();
    return value;
}

double CPUMultiProcCaller(int id, Baseline& record, int n) { return RunCpuWorkers(id, record, n, CpuTestThread); }

void RunCpuTest(int id, Baseline& record) {
    if (id < kFirstCpuTest || id > kLastCpuTest) return;
    const int n = CpuWorkerCount(id, record.m_numTestProcesses);
    if (DEBUG_MODE) Logger("Running CPU Test: " + std::to_string(id) + " on " + std::to_string(n) + " Thread(s)");

    const double value = CPUMultiProcCaller(id, record, n);
    record.m_results[id] = record.m_results[id] + value;

    if (DEBUG_MODE) {
        std::ostringstream line;
        line << "CPU Test: " << id << " Cumulative Total = " << record.m_results[id];
        Logger(line.str());
    }
}

double CalcCPUMark(Baseline& record) {
    double sum = 0.0;
    for (int id = 0; id < kNumCpuTests; ++id) sum = sum + 1.0 / (record.m_results[id] * kCpuMarkWeights[id]);
    if (sum == 0.0) return sum;
    return (1.0 / (sum / 9.0)) * kCpuMarkScale;
}

void UpdateCPUMark(Baseline& record) {
    // A NaN score does not compare <= 0 and counts as present.
    for (int id = 0; id < kNumCpuTests; ++id) {
        if (record.m_results[id] <= 0.0) return;
    }
    record.m_cpuMark = CalcCPUMark(record);
}
