// Prime numbers kernel: every pass leaves exactly the primes up to 2^25.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "DebugLog.h"
#include "TestDir.h"
#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
}  // namespace

// One pass on a table full of stale bits: the pass clears it itself.
TEST(PrimesTest, PassLeavesThePrimesUpTo2To25) {
    std::unique_ptr<uint32_t[], FreeDeleter> table(
        static_cast<uint32_t*>(std::malloc(kSieveWords * sizeof(uint32_t))));
    ASSERT_TRUE(table);
    std::memset(table.get(), 0xA5, kSieveWords * sizeof(uint32_t));

    SieveOfAtkinPass(table.get());

    EXPECT_EQ(CountSieveFlags(table.get()), kPrimesUpToLimit);
    EXPECT_EQ(kPrimesUpToLimit, 2063689);
    struct Case {
        int32_t n;
        bool prime;
    };
    const Case cases[] = {
        {0, false}, {1, false}, {2, true},  {3, true},  {4, false},        {5, true},         {7, true},
        {9, false}, {25, false}, {49, false}, {97, true}, {5791 * 5791, false}, {33554393, true}, {33554432, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SieveFlag(table.get(), c.n), c.prime) << c.n;
    // 33554393 is the largest prime not above 2^25; nothing is set past the limit.
    for (int32_t n = 33554394; n <= kSieveLimit; ++n) ASSERT_FALSE(SieveFlag(table.get(), n)) << n;
    EXPECT_EQ(table[kSieveWords - 1], 0u);
}

TEST(PrimesTest, OneSecondRunReportsItsPassesAndTheCount) {
    ScopedWorkDir dir;
    DEBUG_MODE = true;
    const double rate = SieveOfAtkin(1);
    DEBUG_MODE = false;

    const std::string text = LastLogText();
    const auto m = FieldsOf(text, {"PRIME TEST: Time Elapsed = ", ", Loops = ", ", Primes/loop = "});
    ASSERT_EQ(m.size(), 3u) << text;
    const double elapsed = std::stod(m[0]);
    const long long passes = std::stoll(m[1]);
    EXPECT_GE(elapsed, 1.0);
    EXPECT_GE(passes, 1);
    EXPECT_EQ(m[2], "2063689");
    EXPECT_NEAR(rate, 2063689.0 * static_cast<double>(passes) / elapsed, rate * 1e-5);
}

// The table cannot be had: the worker ends without a result (it never returns
// to mark itself done). Address-space limits only work without the sanitizers'
// shadow memory and outside the emulator.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__arm__)
TEST(PrimesTest, WorkerWithoutItsTableEndsWithoutAResult) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1u << 20);
        const struct rlimit rl = {limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(3);
        SieveOfAtkin(1);
        _exit(0);  // returned: a result would have been reported
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FAILURE);
}
#endif
