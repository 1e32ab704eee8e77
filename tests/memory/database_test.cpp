#include "memory/TestMemDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "record/Baseline.h"
#include "record/DoNotOptimize.h"
#include "record/PerformanceTimer.h"

// A worker whose buffers cannot be had must see a null pointer, not a
// sanitizer's abort, for the allocation-failure test to mean anything.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

constexpr uint64_t kFullCycleOperations = kDbRowsPerCycle + 32152 + 32558 + 32606;

// True when no child of this process is left, running or unreaped.
bool NoChildrenLeft() {
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Rows among those inserted per cycle whose name starts with a letter in [first, last].
int RowsStartingWith(const DatabaseData& data, char first, char last) {
    int n = 0;
    for (int k = 0; k < kDbRowsPerCycle; ++k) {
        const char c = data.names[static_cast<std::size_t>(k) * kDbNameSize];
        if (c >= first && c <= last) ++n;
    }
    return n;
}

int64_t QueryInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return value;
}

// Checks that row k of the table holds name k twice, word k and the blob.
void ExpectRow(sqlite3* db, const DatabaseData& data, int k) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT firstname, lastname, number, data FROM ib_mem_test_db WHERE rowid = ?",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(stmt, 1, k + 1);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << "row " << k;
    const std::string name(data.names + static_cast<std::size_t>(k) * kDbNameSize);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), name);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), name);
    EXPECT_EQ(sqlite3_column_int64(stmt, 2), static_cast<int64_t>(DatabaseWord(data.numbers, k)));
    ASSERT_EQ(sqlite3_column_bytes(stmt, 3), kDbBlobSize);
    EXPECT_EQ(std::memcmp(sqlite3_column_blob(stmt, 3), data.blob, kDbBlobSize), 0);
    sqlite3_finalize(stmt);
}

// A clock that plays back fixed readings, so that cycles end where a case says.
const int64_t* m_readings = nullptr;
int m_readingCount = 0;
int m_readingsTaken = 0;
int64_t PlaybackClock() {
    return m_readingsTaken < m_readingCount ? m_readings[m_readingsTaken++] : std::numeric_limits<int64_t>::max();
}

// Maps all free address space without access, largest pieces first, then
// gives the pieces of 16 MiB and less back: room for small allocations, but
// together less than one buffer of names even where they lie side by side.
void TakeAddressSpace() {
    constexpr std::size_t kSmallest = std::size_t{1} << 16;
    constexpr std::size_t kKeepAbove = std::size_t{16} << 20;
    struct Piece {
        void* at;
        std::size_t size;
    };
    static Piece small[4096];
    int smallCount = 0;
    for (std::size_t size = std::size_t{1} << (sizeof(void*) == 8 ? 40 : 30); size >= kSmallest;) {
        void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            size /= 2;
        } else if (size <= kKeepAbove && smallCount < 4096) {
            small[smallCount++] = {p, size};
        }
    }
    static_assert(2 * kKeepAbove < kDbNamesBytes);
    for (int i = 0; i < smallCount; ++i) munmap(small[i].at, small[i].size);
}

}  // namespace

TEST(DatabaseDataTest, NamesBlobAndNumbersComeFromTheSeededGenerator) {
    DatabaseData data;
    ASSERT_TRUE(BuildDatabaseData(data));

    int letters[15] = {};
    for (int r = 0; r < kDbNameCount; ++r) {
        const char* name = data.names + static_cast<std::size_t>(r) * kDbNameSize;
        for (int c = 0; c < kDbNameSize - 1; ++c) {
            ASSERT_TRUE(name[c] >= 'A' && name[c] <= 'O') << "name " << r << " letter " << c;
            ++letters[name[c] - 'A'];
        }
        ASSERT_EQ(name[kDbNameSize - 1], '\0') << "name " << r;
    }
    for (int n : letters) EXPECT_GT(n, 0);

    // The generator's sequence after srand(777), then after srand(353).
    EXPECT_EQ(std::string(data.names), "OBFNKDJNCEELGEAEDJKLGLFCGJLHDMDJGIOBDAHMELJCHBOCC");
    EXPECT_EQ(std::string(data.names + kDbNamesBytes - kDbNameSize), "HEOIFOLJMAIKAOCBMGOIAJNFKJNHAEGHAGHFMDGJDOLKGNDDM");
    struct Word {
        int k;
        uint32_t value;
    };
    for (const Word& w : {Word{0, 815267537u}, Word{1, 1831274708u}, Word{kDbRowsPerCycle - 1, 2368449134u},
                          Word{kDbNameCount - 1, 3721978080u}}) {
        EXPECT_EQ(DatabaseWord(data.numbers, w.k), w.value) << "word " << w.k;
    }

    EXPECT_EQ(std::memcmp(data.blob, data.names, kDbBlobSize), 0);
    EXPECT_EQ(data.blob[kDbBlobSize - 1], '\0');  // the 20th name's NUL
    EXPECT_EQ(std::strlen(data.blob + kDbBlobSize - kDbNameSize), 49u);

    ReleaseDatabaseData(data);
    EXPECT_EQ(data.names, nullptr);
    EXPECT_EQ(data.numbers, nullptr);
}

TEST(DatabaseCyclesTest, CreditsFixedOperationsAndLeavesAfterTheFirstSelectionPastTheDeadline) {
    DatabaseData data;
    ASSERT_TRUE(BuildDatabaseData(data));
    const int rowsAtoD = RowsStartingWith(data, 'A', 'D');
    const int rowsFullCycle = rowsAtoD + RowsStartingWith(data, 'E', 'H') + RowsStartingWith(data, 'I', 'L');
    // Rows are counted by the callback, but credits never depend on them.
    EXPECT_NE(rowsAtoD, 32152);

    constexpr int64_t kDeadline = 1000000000;
    struct Case {
        const char* what;
        int64_t readings[3];   // clock after the first selection, at the end of a cycle, ...
        int readingCount;
        uint64_t inserted;
        uint64_t credited;
        bool tableLeft;        // left after the first selection: table and transaction stay
        bool lastCycleFull;
    };
    const Case cases[] = {
        {"first selection ends past the deadline", {kDeadline + 1}, 1, kDbRowsPerCycle, 32152, true, false},
        {"one full cycle in 1.25 s", {0, 1250000000}, 2, kDbRowsPerCycle, 32152 + 32558 + 32606, false, true},
        {"readings equal to the deadline", {kDeadline, kDeadline}, 2, kDbRowsPerCycle, 32152 + 32558 + 32606, false,
         true},
        {"second cycle leaves after its first selection", {0, 500000000, 1100000000}, 3, 2 * kDbRowsPerCycle,
         2 * 32152 + 32558 + 32606, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_readings = c.readings;
        m_readingCount = c.readingCount;
        m_readingsTaken = 0;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);

        const DatabaseCycleCounts counts = RunDatabaseCycles(db, data, kDeadline, PlaybackClock);
        EXPECT_TRUE(counts.ok);
        EXPECT_EQ(m_readingsTaken, c.readingCount);
        EXPECT_EQ(counts.now, c.readings[c.readingCount - 1]);
        EXPECT_EQ(counts.inserted, c.inserted);
        EXPECT_EQ(counts.credited, c.credited);
        EXPECT_EQ(counts.rows, c.lastCycleFull ? rowsFullCycle : rowsAtoD);
        if (c.tableLeft) {
            EXPECT_EQ(sqlite3_get_autocommit(db), 0) << "the transaction stays open";
            EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM ib_mem_test_db"), kDbRowsPerCycle);
            ExpectRow(db, data, 0);
            ExpectRow(db, data, kDbRowsPerCycle - 1);
        } else {
            EXPECT_NE(sqlite3_get_autocommit(db), 0);
            EXPECT_EQ(QueryInt(db, "SELECT COUNT(*) FROM sqlite_master"), 0) << "the table is dropped";
        }
        EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    }

    EXPECT_DOUBLE_EQ(DatabaseRate(kFullCycleOperations, 1250000000), 175.112);
    ReleaseDatabaseData(data);
}

TEST(DatabaseCyclesTest, CallbackCountsRowsAndContinues) {
    int count = 0;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(sqlite_callback(&count, 4, nullptr, nullptr), 0);
        EXPECT_EQ(count, n);
    }
}

// The parent's side of the protocol, with worker bodies that report what a
// case needs; the table entries the run must leave alone carry marks.
class DatabaseRunTest : public ::testing::Test {
protected:
    static constexpr uint8_t kDoneMark = 0x5A;
    static constexpr double kResultMark = 42.5;

    void MarkTable(int P) {
        for (int i = 0; i < kMaxWorkers; ++i) StoreFlag(mTable->done[i], kDoneMark);
        for (int i = P; i < kMaxWorkers; ++i) {
            StoreFlag(mTable->ready[i], 7);
            StoreResult(mTable->result[i], kResultMark);
        }
    }
    void ExpectMarksKept(int P) {
        for (int i = 0; i < kMaxWorkers; ++i) ASSERT_EQ(LoadFlag(mTable->done[i]), kDoneMark) << "done " << i;
        for (int i = P; i < kMaxWorkers; ++i) {
            ASSERT_EQ(LoadFlag(mTable->ready[i]), 7) << "ready " << i;
            ASSERT_EQ(LoadResult(mTable->result[i]), kResultMark) << "result " << i;
        }
    }

    Baseline record_;
};

namespace {
double m_values[4];

void ReportValue(int, int i) {
    if (AwaitDatabaseStart(i)) StoreResult(mTable->result[i], m_values[i]);
}
void SecondNeverReady(int, int i) {
    if (i == 1) {
        StoreResult(mTable->result[i], 0.0);
        return;
    }
    if (AwaitDatabaseStart(i)) StoreResult(mTable->result[i], 1.0);
}
void SecondEndsWithoutResult(int, int i) {
    if (AwaitDatabaseStart(i) && i != 1) StoreResult(mTable->result[i], 1.0);
}
void SecondNeverReports(int, int i) {
    if (!AwaitDatabaseStart(i)) return;
    if (i == 1) {
        for (;;) pause();
    }
    StoreResult(mTable->result[i], 1.0);
}
}  // namespace

TEST_F(DatabaseRunTest, SumsTheResultsInIndexOrderOnceAllArePresent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int P;
        double values[4];
        double want;  // NaN: the sum must be a NaN
    };
    const Case cases[] = {
        // 1e16 + 1 rounds back to 1e16; any other order would give 1e16 + 4.
        {"four workers, index order", 4, {1e16, 1.0, 1.0, 1.0}, 1e16},
        {"a NaN counts as present", 2, {2.0, nan, 0.0, 0.0}, nan},
        {"no workers", 0, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memcpy(m_values, c.values, sizeof m_values);
        MarkTable(c.P);
        const double got = RunDatabaseWorkers(1, c.P, ReportValue);
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << got;
        } else {
            EXPECT_EQ(got, c.want);
        }
        for (int i = 0; i < c.P; ++i) EXPECT_EQ(LoadFlag(mTable->ready[i]), 1) << "ready " << i;
        EXPECT_EQ(LoadFlag(mTable->start), 1);
        ExpectMarksKept(c.P);
        EXPECT_TRUE(NoChildrenLeft());
    }
}

TEST_F(DatabaseRunTest, WorkerEndingBeforeItIsReadyGivesZeroWithoutStarting) {
    struct Case {
        const char* what;
        void (*worker)(int, int);
    };
    const Case cases[] = {
        {"worker 1 ends before it is ready", SecondNeverReady},
        {"worker 1 ends after the start without a result", SecondEndsWithoutResult},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkTable(3);
        EXPECT_EQ(RunDatabaseWorkers(1, 3, c.worker), 0.0);
        ExpectMarksKept(3);
        EXPECT_TRUE(NoChildrenLeft()) << "every worker is ended and reaped";
    }
    // Given up in the ready wait: the others were told to stop, never to start.
    MarkTable(3);
    RunDatabaseWorkers(1, 3, SecondNeverReady);
    EXPECT_EQ(LoadFlag(mTable->start), 0);
    EXPECT_EQ(LoadFlag(mTable->abort), 1);
}

TEST_F(DatabaseRunTest, WorkerThatNeverReportsGivesZeroAfterTenTimesTheRunTime) {
    MarkTable(2);
    const int64_t begin = getTimeNSec();
    EXPECT_EQ(RunDatabaseWorkers(1, 2, SecondNeverReports), 0.0);
    // One second of run time, then ten more before the parent gives up.
    EXPECT_GE(getTimeNSec() - begin, 11000000000LL);
    EXPECT_EQ(LoadResult(mTable->result[0]), 1.0) << "the result that did arrive is discarded";
    ExpectMarksKept(2);
    EXPECT_TRUE(NoChildrenLeft()) << "the late worker is ended and reaped";
}

TEST_F(DatabaseRunTest, RealRunOfTwoWorkersForOneSecond) {
    MarkTable(2);
    const double value = TestDatabaseOperations(1, 2);
    const double r0 = LoadResult(mTable->result[0]);
    const double r1 = LoadResult(mTable->result[1]);
    EXPECT_GT(r0, 0.0);
    EXPECT_GT(r1, 0.0);
    EXPECT_EQ(value, r0 + r1);
    ExpectMarksKept(2);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST_F(DatabaseRunTest, WorkerThatCannotAllocateGivesZeroWithoutStarting) {
    // In a child of its own that has taken nearly all its address space, so
    // that the workers it forks cannot allocate their names; it reports the
    // run's value and the start flag.
    struct Report {
        bool limited;  // false: the space could not be taken here
        double value;
        uint8_t start;
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        TakeAddressSpace();
        // Heap that earlier tests of this process freed (the SQLite cycles)
        // can still hold a buffer of names without a new mapping: hold all
        // such pieces too, so the workers inherit a heap without them.
        int pieces = 0;
        for (; pieces < 64; ++pieces) {
            void* piece = std::malloc(kDbNamesBytes);
            DoNotOptimize(piece);
            if (piece == nullptr) break;
        }
        Report report{false, -1.0, 9};
        if (pieces < 64) {
            report.limited = true;
            report.value = TestDatabaseOperations(1, 2);
            report.start = LoadFlag(mTable->start);
        }
        const ssize_t n = write(fds[1], &report, sizeof report);
        _exit(n == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
    close(fds[1]);
    Report report{};
    const ssize_t n = read(fds[0], &report, sizeof report);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof report));
    ASSERT_TRUE(report.limited) << "the address space could not be used up";
    EXPECT_EQ(report.value, 0.0);
    EXPECT_EQ(report.start, 0) << "the run was given up before its start";
}
