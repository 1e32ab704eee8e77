#include "memory/TestMemDatabase.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

constexpr unsigned kNameSeed = 777;
constexpr unsigned kNumberSeed = 353;
constexpr int64_t kNsPerSecond = 1000000000LL;
constexpr int64_t kDeadlineNsPerSecond = 10 * kNsPerSecond;  // ten times the run time

static_assert(kDbNamesBytes == 65536000);
static_assert(kDbNumbersBytes / 4 == kDbNameCount);
static_assert(kDbRowsPerCycle < kDbNameCount, "rows index the names without wrapping");
static_assert(kDbBlobSize == 20 * kDbNameSize);

const char kCreateSql[] =
    "CREATE TABLE `ib_mem_test_db` (`firstname` VARCHAR(50), `lastname` VARCHAR(50), "
    "`number` INTEGER, `data` BLOB(1000)); ";
const char kDropSql[] = "DROP TABLE `ib_mem_test_db`;";

// The insert is prepared with a byte limit of 512, and SQLite may read that
// many bytes of the text, so the text sits in a buffer of that size.
constexpr int kInsertSqlLimit = 512;
const char kInsertSql[kInsertSqlLimit] = "INSERT INTO ib_mem_test_db VALUES (?1, ?2, ?3, ?4)";

// The three selections, each a scan for names starting with one of four letters.
const char* const kSelectSql[3] = {
    "SELECT * FROM ib_mem_test_db WHERE firstname LIKE 'A%' OR firstname LIKE 'B%' "
    "OR firstname LIKE 'C%' OR firstname LIKE 'D%'",
    "SELECT * FROM ib_mem_test_db WHERE firstname LIKE 'E%' OR firstname LIKE 'F%' "
    "OR firstname LIKE 'G%' OR firstname LIKE 'H%'",
    "SELECT * FROM ib_mem_test_db WHERE firstname LIKE 'I%' OR firstname LIKE 'J%' "
    "OR firstname LIKE 'K%' OR firstname LIKE 'L%'",
};

// Runs selection s of a cycle; true when SQLite accepted it.
bool RunSelection(sqlite3* db, int s, int* rows) {
    return sqlite3_exec(db, kSelectSql[s], sqlite_callback, rows, nullptr) == SQLITE_OK;
}

// Inserts the rows of one cycle with one prepared statement; false on the
// first row that SQLite does not take.
bool InsertRows(sqlite3_stmt* stmt, const DatabaseData& data) {
    for (int k = 0; k < kDbRowsPerCycle; ++k) {
        const char* name = data.names + static_cast<std::size_t>(k) * kDbNameSize;
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 3, static_cast<sqlite3_int64>(DatabaseWord(data.numbers, k)));
        sqlite3_bind_blob(stmt, 4, data.blob, kDbBlobSize, SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) return false;
        sqlite3_clear_bindings(stmt);
        sqlite3_reset(stmt);
    }
    return true;
}

// Ends the workers that are still there and reaps every one not yet reaped,
// so that none outlives the run or writes into a later run's entries.
void EndWorkers(const pid_t* pids, bool* reaped, int P) {
    for (int i = 0; i < P; ++i) {
        if (pids[i] > 0 && !reaped[i]) kill(pids[i], SIGKILL);
    }
    for (int i = 0; i < P; ++i) {
        if (pids[i] > 0 && !reaped[i]) {
            int status = 0;
            while (waitpid(pids[i], &status, 0) < 0 && errno == EINTR) {
            }
            reaped[i] = true;
        }
    }
}

// Reaps the workers that have ended since the last look; returns the index
// of one that ended with its result still missing, or -1.
int EndedWithoutResult(const pid_t* pids, bool* reaped, int P) {
    for (int i = 0; i < P; ++i) {
        if (pids[i] <= 0 || reaped[i]) continue;
        int status = 0;
        if (waitpid(pids[i], &status, WNOHANG) != pids[i]) continue;
        reaped[i] = true;
        // The result, if any, was stored before the worker ended.
        if (LoadResult(mTable->result[i]) <= 0.0) return i;
    }
    return -1;
}

[[noreturn]] void RunWorkerProcess(pid_t parent, int seconds, int i, void (*worker)(int, int)) {
    // A worker must not outlive the program: it dies with its parent, also
    // when the parent was gone before the request took effect.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    worker(seconds, i);
    std::exit(0);
}
}  // namespace

int sqlite_callback(void* counter, int, char**, char**) {
    ++*static_cast<int*>(counter);
    return 0;
}

uint32_t DatabaseWord(const uint8_t* numbers, int k) {
    const uint8_t* b = numbers + static_cast<std::size_t>(k) * 4;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

bool BuildDatabaseData(DatabaseData& data) {
    std::srand(kNameSeed);
    data.names = static_cast<char*>(std::malloc(kDbNamesBytes));
    if (data.names == nullptr) return false;
    for (int r = 0; r < kDbNameCount; ++r) {
        char* name = data.names + static_cast<std::size_t>(r) * kDbNameSize;
        for (int c = 0; c < kDbNameSize - 1; ++c) name[c] = static_cast<char>(std::rand() % 15 + 'A');
        name[kDbNameSize - 1] = '\0';
    }
    std::memcpy(data.blob, data.names, kDbBlobSize);

    data.numbers = static_cast<uint8_t*>(std::malloc(kDbNumbersBytes));
    if (data.numbers == nullptr) {
        ReleaseDatabaseData(data);
        return false;
    }
    std::srand(kNumberSeed);
    for (std::size_t b = 0; b < kDbNumbersBytes; ++b) data.numbers[b] = static_cast<uint8_t>(std::rand());
    return true;
}

void ReleaseDatabaseData(DatabaseData& data) {
    std::free(data.names);
    std::free(data.numbers);
    data.names = nullptr;
    data.numbers = nullptr;
}

DatabaseCycleCounts RunDatabaseCycles(sqlite3* db, const DatabaseData& data, int64_t deadline,
                                      int64_t (*clock)()) {
    DatabaseCycleCounts counts;
    do {
        counts.rows = 0;
        if (sqlite3_exec(db, kCreateSql, nullptr, nullptr, nullptr) != SQLITE_OK) return counts;

        // A failed preparation leaves a null statement, whose first step fails.
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, kInsertSql, kInsertSqlLimit, &insert, nullptr);
        if (sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK ||
            !InsertRows(insert, data)) {
            sqlite3_finalize(insert);
            return counts;
        }
        counts.inserted += kDbRowsPerCycle;
        if (sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_finalize(insert);
            return counts;
        }
        sqlite3_finalize(insert);

        sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
        if (RunSelection(db, 0, &counts.rows)) counts.credited += kDbSelectCredits[0];
        // Past the deadline the cycle ends here, the transaction open and the
        // table in place: closing the database discards both.
        counts.now = clock();
        if (counts.now > deadline) break;
        if (RunSelection(db, 1, &counts.rows)) counts.credited += kDbSelectCredits[1];
        if (RunSelection(db, 2, &counts.rows)) counts.credited += kDbSelectCredits[2];
        sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, kDropSql, nullptr, nullptr, nullptr) != SQLITE_OK) return counts;
        counts.now = clock();
    } while (counts.now < deadline);
    counts.ok = true;
    return counts;
}

double DatabaseRate(uint64_t operations, int64_t elapsedNs) {
    return (static_cast<double>(operations) / (static_cast<double>(elapsedNs) / 1e9)) / 1000.0;
}

bool AwaitDatabaseStart(int i) {
    StoreFlag(mTable->ready[i], 1);
    while (LoadFlag(mTable->start) == 0 && LoadFlag(mTable->abort) == 0) {
    }
    return LoadFlag(mTable->start) != 0;
}

void test_mem_sqlite(int seconds, int i) {
    DatabaseData data;
    if (!BuildDatabaseData(data)) {
        // Never ready: the parent learns of it from the worker's end.
        StoreResult(mTable->result[i], 0.0);
        return;
    }
    if (!AwaitDatabaseStart(i)) {
        ReleaseDatabaseData(data);
        return;
    }

    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        (void)sqlite3_errmsg(db);
        sqlite3_close(db);
        ReleaseDatabaseData(data);
        return;
    }
    const int64_t t0 = getTimeNSec();
    const int64_t deadline = t0 + static_cast<int64_t>(seconds) * kNsPerSecond;
    const DatabaseCycleCounts counts = RunDatabaseCycles(db, data, deadline, getTimeNSec);
    sqlite3_close(db);
    if (counts.ok) {
        // The result itself announces completion: it is the last store to the table.
        StoreResult(mTable->result[i], DatabaseRate(counts.credited + counts.inserted, counts.now - t0));
    }
    ReleaseDatabaseData(data);
}

double RunDatabaseWorkers(int seconds, int P, void (*worker)(int seconds, int i)) {
    if (mTable == nullptr || seconds < 0 || P < 0 || P > kMaxWorkers) return 0.0;
    SharedTestTable& table = *mTable;

    // Initialised once here, the library is inherited by every worker.
    sqlite3_initialize();
    StoreFlag(table.start, 0);
    StoreFlag(table.abort, 0);
    for (int i = 0; i < P; ++i) {
        StoreFlag(table.ready[i], 0);
        StoreResult(table.result[i], 0.0);
    }

    // Every worker ends with exit(), which would flush pending output again.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    std::array<pid_t, kMaxWorkers> pids{};
    std::array<bool, kMaxWorkers> reaped{};
    for (int i = 0; i < P; ++i) {
        pids[i] = fork();
        if (pids[i] == 0) RunWorkerProcess(parent, seconds, i, worker);
        if (pids[i] < 0) StoreFlag(table.abort, 1);
    }

    for (;;) {
        if (LoadFlag(table.abort) != 0) {
            EndWorkers(pids.data(), reaped.data(), P);
            return 0.0;
        }
        bool allReady = true;
        for (int i = 0; i < P && allReady; ++i) allReady = LoadFlag(table.ready[i]) != 0;
        if (allReady) break;
        // A worker that ends before it is ready (its buffers could not be
        // had) will never be: give the run up instead of waiting for it.
        for (int i = 0; i < P; ++i) {
            int status = 0;
            if (pids[i] > 0 && !reaped[i] && waitpid(pids[i], &status, WNOHANG) == pids[i]) {
                reaped[i] = true;
                StoreFlag(table.abort, 1);
            }
        }
    }

    StoreFlag(table.start, 1);
    for (unsigned left = static_cast<unsigned>(seconds); left > 0;) left = sleep(left);

    const int64_t deadline = getTimeNSec() + static_cast<int64_t>(seconds) * kDeadlineNsPerSecond;
    for (;;) {
        const int64_t now = getTimeNSec();
        if (now > deadline || P == 0) {
            sqlite3_shutdown();
            EndWorkers(pids.data(), reaped.data(), P);
            return 0.0;
        }
        bool allIn = true;
        for (int i = 0; i < P && allIn; ++i) allIn = !(LoadResult(table.result[i]) <= 0.0);
        if (allIn) break;
        if (EndedWithoutResult(pids.data(), reaped.data(), P) >= 0) {
            sqlite3_shutdown();
            EndWorkers(pids.data(), reaped.data(), P);
            return 0.0;
        }
    }

    sqlite3_shutdown();
    double sum = 0.0;
    for (int i = 0; i < P; ++i) sum += LoadResult(table.result[i]);
    // Each worker's result was its last act; what is left of it is the exit.
    for (int i = 0; i < P; ++i) {
        if (pids[i] > 0 && !reaped[i]) {
            int status = 0;
            while (waitpid(pids[i], &status, 0) < 0 && errno == EINTR) {
            }
            reaped[i] = true;
        }
    }
    return sum;
}

double TestDatabaseOperations(int seconds, int P) {
    return RunDatabaseWorkers(seconds, P, test_mem_sqlite);
}
