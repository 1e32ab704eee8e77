/*
 * Keeps each test's score slot in the Baseline record. A slot and its sub-results are cleared
 * before a test runs, and the summed value is divided by the iteration count. The slot is then
 * shown as text with its unit. The encryption and extended-instruction tests carry sub-result
 * arrays that are cleared and averaged along with their main slot. kFormats and kTestLabels are
 * both indexed by test id.
 */
#include "record/ib.h"

#include <cstdio>
#include <fstream>

#include "record/Baseline.h"

namespace {
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

struct ResultFormat {
    // Used when the value is below 100; otherwise is used from 100 up.
    const char* below100;
    const char* otherwise;
};

// Below 100 a score keeps one decimal; from 100 on it has none. Available RAM
// and latency are always whole numbers.
constexpr ResultFormat kFormats[kNumTests] = {
    {"%.1lf Million Operations/s", "%0.lf Million Operations/s"},
    {"%.1lf Million Operations/s", "%0.lf Million Operations/s"},
    {"%.1lf Million Primes/s", "%0.lf Million Primes/s"},
    {"%.1lf Thousand Strings/s", "%0.lf Thousand Strings/s"},
    {"%.1lf MB/s", "%0.lf MB/s"},
    {"%.1lf KB/s", "%0.lf KB/s"},
    {"%.1lf Million Operations/s", "%0.lf Million Operations/s"},
    {"%.1lf Frames/s", "%0.lf Frames/s"},
    {"%.1lf Million Matrices/s", "%0.lf Million Matrices/s"},
    {"%.1lf Thousand Operations/s", "%0.lf Thousand Operations/s"},
    {"%.1lf MB/s", "%0.lf MB/s"},
    {"%.1lf MB/s", "%0.lf MB/s"},
    {"%.1lf MB/s", "%0.lf MB/s"},
    {"%0.lf Megabytes", "%0.lf Megabytes"},
    {"%0.lf Nanoseconds", "%0.lf Nanoseconds"},
    {"%.1lf MB/s", "%0.lf MB/s"},
};
}  // namespace

// Indexed by TestId, so the order must follow the enum.
const char* const kTestLabels[kNumTests] = {
    "Integer Math",        "Floating Point Math",  "Prime Numbers",
    "Sorting",             "Encryption",           "Compression",
    "CPU Single Threaded", "Physics",              "Extended Instructions (NEON)",
    "Database Operations", "Memory Read Cached",   "Memory Read Uncached",
    "Memory Write",        "Available RAM",        "Memory Latency",
    "Memory Threaded",
};

void ResetTestScore(int id, Baseline& record) {
    record.m_results[id] = 0.0;
    // Only tests 4 and 8 carry sub-results, so no other id touches the arrays.
    if (id == CPU_ENCRYPTION) {
        for (double& r : record.m_encryptionResults) r = 0.0;
    } else if (id == CPU_MATRIX_MULT_SSE) {
        for (double& r : record.m_extendedResults) r = 0.0;
    }
}

void AverageTestScore(int id, Baseline& record) {
    const double n = static_cast<double>(record.m_testIterations);
    // The main slot and every sub-result are divided by the same iteration count.
    record.m_results[id] /= n;
    if (id == CPU_ENCRYPTION) {
        for (double& r : record.m_encryptionResults) r /= n;
    } else if (id == CPU_MATRIX_MULT_SSE) {
        for (double& r : record.m_extendedResults) r /= n;
    }
}

std::string GetFormattedResult(int id, Baseline& record) {
    const double v = record.m_results[id];
    const ResultFormat& f = kFormats[id];
    // The choice is made on the raw value, so 99.96 takes "%.1lf" and shows "100.0", while 123.6
    // takes "%0.lf" and shows "124".
    const char* format = (v < 100.0) ? f.below100 : f.otherwise;
    // A huge value can print hundreds of digits: size the text first.
    const int n = std::snprintf(nullptr, 0, format, v);
    if (n < 0) return std::string();
    // One byte more than n for the terminating NUL that snprintf writes, cut off again by the
    // resize.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, v);
    text.resize(static_cast<size_t>(n));
    return text;
}
