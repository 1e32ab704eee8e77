/*
 * Checks the Baseline record's default fields, its ResultsComplete rule, and the shared test table
 * that constructing a Baseline makes reachable through the global mTable. The table is shared
 * across fork, so a forked worker and the parent see each other's writes, and it stays mapped
 * after the record is destroyed. A failed mapping must end the process with a message on stderr,
 * which a forked child provokes by leaving itself no address space.
 */
#include "record/Baseline.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>

TEST(BaselineTest, FreshRecordHasItsDefaults) {
    Baseline b;
    EXPECT_FALSE(b.m_uploaded);
    for (double r : b.m_results) EXPECT_EQ(r, 0.0);
    for (double r : b.m_extendedResults) EXPECT_EQ(r, 0.0);
    for (double r : b.m_encryptionResults) EXPECT_EQ(r, 0.0);
    EXPECT_EQ(b.m_cpuMark, 0.0);
    EXPECT_EQ(b.m_memMark, 0.0);
    EXPECT_EQ(b.m_testDuration, 6);
    EXPECT_EQ(b.m_testIterations, 1);
    EXPECT_EQ(b.m_numTestProcesses, 1);
    EXPECT_EQ(b.m_numCores, 1);
    EXPECT_EQ(b.m_cpuFrequency, 0);
    EXPECT_EQ(b.m_memory, 0);
    EXPECT_TRUE(b.m_device.empty() && b.m_cpuName.empty() && b.m_architecture.empty() &&
                b.m_osName.empty() && b.m_kernel.empty() && b.m_manufacturer.empty());
    EXPECT_EQ(b.m_versionMajor, 11);
    EXPECT_EQ(b.m_versionMinor, 0);
    EXPECT_EQ(b.m_versionBuild, 1002);
    // Every result slot starts at 0.0, which ResultsComplete does not accept.
    EXPECT_FALSE(b.ResultsComplete());
}

TEST(BaselineTest, ResultsCompleteNeedsEverySlotAboveZero) {
    struct Case {
        double value;
        bool complete;
    };
    const Case cases[] = {
        {1.0, true},
        {0.0, false},
        {-1.0, false},
        {-0.0, false},
        {std::numeric_limits<double>::quiet_NaN(), true},  // a NaN does not compare <= 0
        {std::numeric_limits<double>::infinity(), true},
    };
    for (const Case& c : cases) {
        // Slots 0, 8 and 15 cover both ends and a middle slot, so a single bad slot anywhere
        // breaks completeness while every other slot holds 5.0.
        for (int slot : {0, 8, 15}) {
            Baseline b;
            for (double& r : b.m_results) r = 5.0;
            b.m_results[slot] = c.value;
            EXPECT_EQ(b.ResultsComplete(), c.complete) << "value " << c.value << " in slot " << slot;
        }
    }
}

TEST(SharedTestTableTest, FreshMappingIsZeroAndEndsAtTheLastByte) {
    Baseline b;
    ASSERT_NE(mTable, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(mTable);
    // Every byte reads zero, so all flags start cleared and all results at 0.0.
    for (std::size_t i = 0; i < kSharedTestTableSize; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    // One past the last encryption entry must land exactly on kSharedTestTableSize, so that array
    // is the table's final field and no padding trails it.
    const auto* lastEnd = reinterpret_cast<const unsigned char*>(&mTable->encryptionResult[1023][2] + 1);
    EXPECT_EQ(lastEnd - bytes, static_cast<std::ptrdiff_t>(kSharedTestTableSize));
    // The result doubles start on an 8-byte boundary, so each slot is naturally aligned for
    // StoreResult and LoadResult.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&mTable->result[0]) % 8, 0u);
}

TEST(SharedTestTableTest, ForkedWorkerAndParentSeeEachOthersWrites) {
    Baseline b;
    SharedTestTable* table = mTable;
    // Flushing stdio first keeps buffered output from being written twice, once by each process
    // after fork.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child announces itself with ready, waits for the parent's start, writes both values
        // and only then raises done; the parent reads only after seeing done, so both writes are
        // in place when it looks.
        StoreFlag(table->ready[3], 1);
        while (LoadFlag(table->start) == 0) {
        }
        table->extendedResult[3][1] = 7.5;
        StoreResult(table->result[3], 42.25);
        StoreFlag(table->done[3], 1);
        // _exit leaves the child without running gtest's exit handlers or flushing buffers copied
        // from the parent.
        _exit(0);
    }
    while (LoadFlag(table->ready[3]) == 0) {
    }
    StoreFlag(table->start, 1);
    while (LoadFlag(table->done[3]) == 0) {
    }
    EXPECT_EQ(LoadResult(table->result[3]), 42.25);
    EXPECT_EQ(table->extendedResult[3][1], 7.5);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SharedTestTableTest, DestroyingTheRecordLeavesTheTableMapped) {
    SharedTestTable* table = nullptr;
    {
        Baseline b;
        // Copying the pointer inside the scope shows that the record's destructor neither unmaps
        // the table nor resets mTable.
        table = mTable;
    }
    ASSERT_EQ(mTable, table);
    StoreResult(mTable->result[1023], 3.0);  // would fault on an unmapped table
    EXPECT_EQ(LoadResult(mTable->result[1023]), 3.0);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(SharedTestTableTest, FailedMappingEndsTheProgramWithAMessage) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's stderr goes into the pipe, so the parent can read the message the failed
        // mapping prints.
        dup2(pipefd[1], STDERR_FILENO);
        // No room left for new mappings in this process.
        struct rlimit lim = {0, 0};
        // Exit code 77 marks the cases where the limit cannot be set or is not enforced; the
        // parent turns it into a skip.
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(77);
        void* probe = mmap(nullptr, kSharedTestTableSize, PROT_READ | PROT_WRITE,
                           MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (probe != MAP_FAILED) _exit(77);  // the limit is not enforced here (emulator)
        Baseline b;
        _exit(0);
    }
    close(pipefd[1]);
    char text[256] = {};
    // One read collects at most 255 bytes, and the zeroed buffer keeps the text NUL-terminated for
    // the search below.
    const ssize_t n = read(pipefd[0], text, sizeof(text) - 1);
    close(pipefd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "address-space limit not enforced here";
    // Any nonzero exit other than 77 counts, as long as the message names the shared test table.
    EXPECT_NE(WEXITSTATUS(status), 0);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(text).find("shared test table"), std::string::npos) << text;
}
#endif
