// The database-operations test: in-memory SQLite in forked workers.
#pragma once

#include <cstddef>
#include <cstdint>

struct sqlite3;

// Sum of the P workers' results in thousand operations per second; 0 on failure.
double TestDatabaseOperations(int seconds, int P);
void test_mem_sqlite(int seconds, int i);
int sqlite_callback(void* counter, int columns, char** values, char** names);

// The pieces of a run, each usable on its own (the tests drive them directly).

constexpr int kDbNameCount = 1310720;
constexpr int kDbNameSize = 50;  // 49 letters and a NUL
constexpr std::size_t kDbNamesBytes = std::size_t{kDbNameCount} * kDbNameSize;
constexpr std::size_t kDbNumbersBytes = 5242880;
constexpr int kDbBlobSize = 1000;
constexpr int kDbRowsPerCycle = 121574;

// Each selection counts as a fixed number of operations, whatever it returns.
constexpr uint64_t kDbSelectCredits[3] = {32152, 32558, 32606};

// One worker's data: built before the handshake, outside the measured time.
struct DatabaseData {
    char* names = nullptr;        // kDbNameCount records of 49 letters 'A'..'O' and a NUL
    uint8_t* numbers = nullptr;   // read as little-endian 32-bit words
    char blob[kDbBlobSize] = {};  // the first 20 names, bound to every row without a copy
};

// Seeds the library generator with 777 for the names and 353 for the numbers
// and fills the buffers; false, with nothing held, when memory is short.
bool BuildDatabaseData(DatabaseData& data);
void ReleaseDatabaseData(DatabaseData& data);

// Word k of the numbers: bytes 4k to 4k + 3, little-endian.
uint32_t DatabaseWord(const uint8_t* numbers, int k);

// What the cycles of one worker did.
struct DatabaseCycleCounts {
    uint64_t inserted = 0;  // rows inserted
    uint64_t credited = 0;  // operations credited to the selections
    int64_t now = 0;        // the clock reading that ended the last cycle
    int rows = 0;           // rows the selections of the last cycle handed to the callback
    bool ok = false;        // false: a statement failed and nothing may be reported
};

// Repeats create / insert / select / drop on an open database until a clock
// reading at the end of a cycle reaches the deadline, or leaves after the
// first selection once the deadline has passed.
DatabaseCycleCounts RunDatabaseCycles(sqlite3* db, const DatabaseData& data, int64_t deadline,
                                      int64_t (*clock)());

// Thousand operations per second over an elapsed time in nanoseconds.
double DatabaseRate(uint64_t operations, int64_t elapsedNs);

// The parent's side of a run with the given worker body, which runs in each
// forked child and ends it by returning.
double RunDatabaseWorkers(int seconds, int P, void (*worker)(int seconds, int i));

// The worker's side of the handshake: marks worker i ready and waits; true
// once started, false when the run was given up.
bool AwaitDatabaseStart(int i);
