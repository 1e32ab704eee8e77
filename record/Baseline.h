// The results record of one run and the memory shared with the test workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Largest number of worker processes or threads one test may use.
constexpr int kMaxWorkers = 1024;

// One anonymous shared mapping, inherited across fork and shared with threads.
// Its offsets are part of the worker protocol: every worker writes only its
// own entries; the parent writes start/abort and clears entries before a run.
struct SharedTestTable {
    uint8_t start;                              // 1: waiting workers begin
    uint8_t abort;                              // 1: a worker was not created; waiting workers give up
    uint8_t ready[kMaxWorkers];                 // worker i waits for start
    uint8_t done[kMaxWorkers];                  // worker i stored its result (CPU runner)
    uint8_t alignment[6];                       // keeps result on an 8-byte boundary
    double result[kMaxWorkers];                 // score of worker i
    double extendedResult[kMaxWorkers][5];      // extended-instructions sub-results of worker i
    double encryptionResult[kMaxWorkers][3];    // encryption sub-results of worker i
};

constexpr std::size_t kSharedTestTableSize = 75784;
static_assert(offsetof(SharedTestTable, start) == 0);
static_assert(offsetof(SharedTestTable, abort) == 1);
static_assert(offsetof(SharedTestTable, ready) == 2);
static_assert(offsetof(SharedTestTable, done) == 1026);
static_assert(offsetof(SharedTestTable, result) == 2056);
static_assert(offsetof(SharedTestTable, extendedResult) == 10248);
static_assert(offsetof(SharedTestTable, encryptionResult) == 51208);
static_assert(sizeof(SharedTestTable) == kSharedTestTableSize);

// The flags and results are polled across processes without a lock, so every
// access goes through these lock-free atomic views of the plain fields.
static_assert(std::atomic_ref<uint8_t>::is_always_lock_free);
static_assert(std::atomic_ref<double>::is_always_lock_free);

inline uint8_t LoadFlag(uint8_t& flag) {
    return std::atomic_ref<uint8_t>(flag).load(std::memory_order_acquire);
}
inline void StoreFlag(uint8_t& flag, uint8_t value) {
    std::atomic_ref<uint8_t>(flag).store(value, std::memory_order_release);
}
inline double LoadResult(double& slot) {
    return std::atomic_ref<double>(slot).load(std::memory_order_acquire);
}
inline void StoreResult(double& slot, double value) {
    std::atomic_ref<double>(slot).store(value, std::memory_order_release);
}

// Mapped once by the record's constructor and never unmapped.
extern SharedTestTable* mTable;

class Baseline {
public:
    Baseline();
    ~Baseline() = default;
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;

    // All sixteen score slots present: none compares <= 0 (a NaN counts as present).
    bool ResultsComplete();

    // System facts, filled at start-up.
    void GenerateBaseline();

    // Results file and upload.
    bool Save(std::string path);
    bool UploadBaseline(std::string directory);
    bool FTPPutBaseline(std::string path);
    bool IngetsIBFile(std::string path);
    std::string StripPath(std::string path);
    std::string GetBaselineURL();

    bool m_uploaded;
    double m_results[16];
    double m_extendedResults[5];
    double m_encryptionResults[3];
    double m_cpuMark;
    double m_memMark;
    int m_numSockets;
    int m_numCores;
    int m_numLogicals;
    int m_numTestProcesses;
    int m_cpuFrequency;
    int32_t m_memory;
    std::string m_device;
    std::string m_cpuName;
    std::string m_architecture;
    std::string m_osName;
    std::string m_kernel;
    std::string m_manufacturer;
    int m_testDuration;
    int m_testIterations;
    uint64_t m_timeStamp;
    int m_versionMajor;
    int m_versionMinor;
    int m_versionBuild;
    int m_webDBID;
    int m_filenameSalt;
};
