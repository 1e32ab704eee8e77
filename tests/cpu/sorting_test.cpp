// Sorting kernel: the records, the comparator and the descending order.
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
// Unique-pointer deleter that releases the malloc'd record buffers with std::free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char[], FreeDeleter>;
}  // namespace

TEST(SortingTest, CompareOrdersGreaterRecordsFirst) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    const Case cases[] = {
        {"AAB", "AAC", 1},   // b greater
        {"AAC", "AAB", -1},  // a greater
        {"ABC", "ABC", 0},
        {"", "", 0},
        {"AB", "ABC", 1},  // a ends first: b greater
        {"ABC", "AB", -1},
        {"\xC3", "A", -1},  // bytes compare as unsigned
    };
    // compare returns a positive value when b is greater, so sorting by it puts greater records
    // first. A record that is a prefix of another counts as the smaller one.
    for (const Case& c : cases) EXPECT_EQ(compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(SortingTest, RecordsComeFromTheGeneratorSeeded777) {
    // The buffer holds kSortRecordCount records of kSortRecordSize bytes each. The last record
    // starts at kSortBufferSize - kSortRecordSize.
    Buffer source(static_cast<char*>(std::malloc(kSortBufferSize)));
    ASSERT_TRUE(source);
    FillSortRecords(source.get(), kSortRecordCount);
    EXPECT_STREQ(source.get(), "AABBBACAACAABBACABACBCBA");
    EXPECT_STREQ(source.get() + kSortRecordSize, "CACABACCBCCCCBCABBABCACB");
    for (int r = 0; r < kSortRecordCount; ++r) {
        const char* rec = source.get() + static_cast<std::size_t>(r) * kSortRecordSize;
        // Each record is 24 letters drawn only from A, B and C, followed by a terminator, so
        // kSortRecordSize is at least 25.
        ASSERT_EQ(std::strspn(rec, "ABC"), 24u) << r;
        ASSERT_EQ(rec[24], '\0') << r;
    }
}

TEST(SortingTest, SortLeavesTheCopyInDescendingOrder) {
    Buffer source(static_cast<char*>(std::malloc(kSortBufferSize)));
    Buffer work(static_cast<char*>(std::malloc(kSortBufferSize)));
    ASSERT_TRUE(source && work);
    FillSortRecords(source.get(), kSortRecordCount);
    // Filling the copy with 'X' first means the checks can only pass on bytes that SortRecords
    // itself wrote.
    std::memset(work.get(), 'X', kSortBufferSize);

    SortRecords(work.get(), source.get(), kSortRecordCount);

    // Row 0 counts the letters A, B and C in the source, row 1 in the sorted copy. Equal counts
    // show the sort moved records without changing their letters.
    long long letters[2][3] = {};
    for (int r = 0; r < kSortRecordCount; ++r) {
        const char* rec = work.get() + static_cast<std::size_t>(r) * kSortRecordSize;
        if (r > 0) {
            // Each record must compare no greater than the one before it, so the order never
            // rises.
            ASSERT_GE(std::strcmp(rec - kSortRecordSize, rec), 0) << r;
        }
        for (int k = 0; k < 24; ++k) {
            ++letters[0][source[static_cast<std::size_t>(r) * kSortRecordSize + k] - 'A'];
            ++letters[1][rec[k] - 'A'];
        }
    }
    // In descending order the first record starts with the greatest letter and the last with the
    // smallest.
    EXPECT_EQ(work[0], 'C');
    EXPECT_EQ(work[kSortBufferSize - kSortRecordSize], 'A');
    for (int l = 0; l < 3; ++l) EXPECT_EQ(letters[0][l], letters[1][l]);
    // The source stays unsorted for the next loop.
    EXPECT_STREQ(source.get(), "AABBBACAACAABBACABACBCBA");
}

TEST(SortingTest, OneSecondRunCountsHalfAMillionStringsPerLoop) {
    ScopedWorkDir dir;
    DEBUG_MODE = true;
    const double rate = SortStrings(1);
    DEBUG_MODE = false;

    const std::string text = LastLogText();
    const auto m = FieldsOf(text, {"SORT TEST: Time Elapsed = ", ", Loops = ", "Primes/s = "});
    ASSERT_EQ(m.size(), 3u) << text;
    const double elapsed = std::stod(m[0]);
    const long long loops = std::stoll(m[1]);
    EXPECT_GE(elapsed, 1.0);
    EXPECT_GE(loops, 1);
    // Each loop counts 500000 strings. For example, 3 loops in 1.5 s gives 1,000,000 strings per
    // second.
    EXPECT_NEAR(rate, static_cast<double>(loops) * 500000.0 / elapsed, rate * 1e-5);
    EXPECT_NEAR(std::stod(m[2]), rate, rate * 1e-5);
}

// The buffers cannot be had: the worker ends without a result. Address-space
// limits only work without the sanitizers' shadow memory and outside the
// emulator.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__arm__)
TEST(SortingTest, WorkerWithoutItsBuffersEndsWithoutAResult) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first field of statm is the total program size in pages. The limit is that size plus
        // one record buffer plus 4 MiB.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        // Room for the source buffer but not for the work buffer too.
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + kSortBufferSize + (4u << 20);
        const struct rlimit rl = {limit, limit};
        // Exit code 3 marks a limit that could not be set, which is kept apart from the worker's
        // own EXIT_FAILURE.
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(3);
        SortStrings(1);
        _exit(0);  // returned: a result would have been reported
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Any other status, including 0 from a run that returned or 3 from a limit that was not set,
    // fails the test.
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FAILURE);
}
#endif
