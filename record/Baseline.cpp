/*
 * Holds one run's results record and maps the table that test workers share with the parent. Each
 * Baseline constructor maps a new table and stores it in mTable.
 */
#include "record/Baseline.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

SharedTestTable* mTable = nullptr;

namespace {
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

// Without the table every test would write through an invalid address, so a
// failed mapping ends the program before anything can run.
SharedTestTable* MapSharedTestTable() {
    // Anonymous memory starts zeroed, so every flag reads 0 and every result 0.0 before any run.
    void* p = mmap(nullptr, kSharedTestTableSize, PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "Error: Cannot map the shared test table: %s\n", std::strerror(errno));
        std::exit(EXIT_FAILURE);
    }
    return static_cast<SharedTestTable*>(p);
}
}  // namespace

Baseline::Baseline()
    : m_uploaded(false),
      m_results{},
      m_extendedResults{},
      m_encryptionResults{},
      m_cpuMark(0.0),
      m_memMark(0.0),
      m_numSockets(0),
      m_numCores(1),
      m_numLogicals(0),
      m_numTestProcesses(1),
      m_cpuFrequency(0),
      m_memory(0),
      m_testDuration(6),
      m_testIterations(1),
      m_timeStamp(0),
      m_versionMajor(11),
      m_versionMinor(0),
      m_versionBuild(1002),
      m_webDBID(0),
      m_filenameSalt(0) {
    mTable = MapSharedTestTable();
}

bool Baseline::ResultsComplete() {
    for (int id = 0; id < 16; ++id) {
        // A slot at zero, the constructor's value, or below zero counts as missing.
        if (m_results[id] <= 0.0) return false;
    }
    return true;
}
