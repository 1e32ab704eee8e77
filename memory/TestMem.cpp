/*
 * Runs one iteration of a memory test by dispatching its id to a kernel and adding the value to
 * record.m_results[id], and derives the Memory Mark from those slots as a weighted harmonic mean.
 * The helpers above RunMemTest choose its worker count, latency mean and thread counts.
 */
#include "memory/TestMem.h"

#include <algorithm>

#include "memory/TestMemDatabase.h"
#include "memory/TestMemNative.h"
#include "record/Baseline.h"
#include "record/ib.h"

namespace {

constexpr int kMaxDatabaseWorkers = 32;
constexpr int kLatencyWindowsKiB[] = {16, 64, 8192};

// Weights of the Memory Mark, kept in the single precision they were chosen
// in and widened when used, so the mark of a given set of scores never moves.
constexpr double kWeightDatabase = 2.5;
constexpr float kWeightReadCached = 0.07781762f;
constexpr float kWeightReadUncached = 0.17157659f;
constexpr float kWeightWrite = 0.28205436f;
constexpr float kWeightAvailableRam = 0.44326615f;
constexpr float kWeightLatency = 48454.33f;
constexpr float kWeightThreaded = 0.12614945f;
constexpr double kMemMarkTerms = 7.0;

// Each term is the reciprocal of score times weight: a score of 2 with weight 0.25 gives 2.
double Weighted(double score, float weight) { return 1.0 / (score * static_cast<double>(weight)); }

}  // namespace

int DatabaseWorkerCount(const Baseline& record) {
    int logicals = record.m_numLogicals;
    // With simultaneous threads the logicals are halved: 8 logicals on 4 cores with 16 processes
    // gives min(16, 32, 4) = 4.
    if (logicals > record.m_numCores) logicals /= 2;
    return std::min({record.m_numTestProcesses, kMaxDatabaseWorkers, logicals});
}

std::optional<double> CombineLatency(double a, double b, double c) {
    if (a == 0.0 || b == 0.0 || c == 0.0) return std::nullopt;
    // Summed left to right in a fixed order, so the same three results always give the same bits.
    return ((a + b) + c) / 3.0;
}

std::vector<int> MemThreadCounts(int logicals) {
    std::vector<int> counts;
    // Halving by shift: 12 logicals gives 12, 6, 3, 1.
    for (int n = logicals; n > 0; n >>= 1) counts.push_back(n);
    return counts;
}

void RunMemTest(int id, Baseline& record) {
    const int seconds = record.m_testDuration;
    double value = 0.0;
    switch (id) {
        case ME_ALLOC_S:
            value = TestDatabaseOperations(seconds, DatabaseWorkerCount(record));
            break;
        case ME_READ_S:
            value = test_mem_read_c(seconds);
            break;
        case ME_READ_L:
            value = test_mem_read_l(seconds);
            break;
        case ME_WRITE:
            value = test_mem_write(seconds);
            break;
        case ME_LARGE:
            value = test_mem_large(seconds);
            break;
        case ME_LATENCY: {
            double results[3];
            for (int i = 0; i < 3; ++i) results[i] = test_mem_latency(seconds, kLatencyWindowsKiB[i]);
            const std::optional<double> mean = CombineLatency(results[0], results[1], results[2]);
            // Leaves the slot untouched, as does an unknown id below.
            if (!mean) return;
            value = *mean;
            break;
        }
        case ME_THREADED:
            // The best rate over all thread counts is kept; value starts at 0, so results of 0 or
            // less add nothing.
            for (int n : MemThreadCounts(record.m_numLogicals)) {
                const double v = test_mem_threaded(seconds, n);
                if (v > value) value = v;
            }
            break;
        default:
            return;
    }
    record.m_results[id] += value;
}

double CalcMemMark(Baseline& record) {
    const double* r = record.m_results;
    // Lower latency is better, so its score enters inverted. The terms are
    // summed strictly in test order.
    double sum = 1.0 / (r[ME_ALLOC_S] * kWeightDatabase) + 0.0;
    sum += Weighted(r[ME_READ_S], kWeightReadCached);
    sum += Weighted(r[ME_READ_L], kWeightReadUncached);
    sum += Weighted(r[ME_WRITE], kWeightWrite);
    sum += Weighted(r[ME_LARGE], kWeightAvailableRam);
    // The latency slot enters as 1/r, so its term is r / weight: r = 100 gives about 0.00206.
    sum += Weighted(1.0 / r[ME_LATENCY], kWeightLatency);
    sum += Weighted(r[ME_THREADED], kWeightThreaded);
    if (sum == 0.0) return 0.0;
    // A slot of 0 makes its term and the sum infinite, and the mark 0.
    return 1.0 / (sum / kMemMarkTerms);
}

void UpdateMemMark(Baseline& record) {
    // Any slot 0 or below returns before the mark is touched, leaving its previous value.
    for (int id = ME_ALLOC_S; id <= ME_LATENCY; ++id) {
        if (record.m_results[id] <= 0.0) return;
    }
    record.m_memMark = CalcMemMark(record);
}
