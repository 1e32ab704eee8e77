#include <cstdlib>
#include <cstring>
#include <sstream>

#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
constexpr int64_t kNsPerSecond = 1000000000;

inline void FlipFlag(uint32_t* table, int64_t n) { table[n >> 5] ^= uint32_t{1} << (n & 31); }
inline void ClearFlag(uint32_t* table, int64_t n) { table[n >> 5] &= ~(uint32_t{1} << (n & 31)); }
}  // namespace

void SieveOfAtkinPass(uint32_t* table) {
    std::memset(table, 0, kSieveWords * sizeof(uint32_t));

    // Every pair is evaluated, also those whose forms exceed the limit, so a
    // pass always does the same work.
    for (int64_t x = kSieveRoot; x >= 1; --x) {
        const int64_t xx = x * x;
        for (int64_t y = kSieveRoot; y >= 1; --y) {
            const int64_t yy = y * y;
            int64_t n = 4 * xx + yy;
            if (n <= kSieveLimit && (n % 12 == 1 || n % 12 == 5)) FlipFlag(table, n);
            n = 3 * xx + yy;
            if (n <= kSieveLimit && n % 12 == 7) FlipFlag(table, n);
            n = 3 * xx - yy;
            if (n <= kSieveLimit && y < x && n % 12 == 11) FlipFlag(table, n);
        }
    }

    for (int64_t r = 5; r <= kSieveRoot; ++r) {
        if (!SieveFlag(table, static_cast<int32_t>(r))) continue;
        const int64_t square = r * r;
        for (int64_t m = square; m <= kSieveLimit; m += square) ClearFlag(table, m);
    }

    table[0] |= (uint32_t{1} << 2) | (uint32_t{1} << 3);
}

int32_t CountSieveFlags(const uint32_t* table) {
    int32_t count = 0;
    for (int32_t w = 0; w < kSieveWords; ++w) count += __builtin_popcount(table[w]);
    return count;
}

double SieveOfAtkin(int seconds) {
    auto* table = static_cast<uint32_t*>(std::calloc(kSieveWords, sizeof(uint32_t)));
    // Without its table the worker has nothing to report: it ends without a
    // result, and the runner scores the run 0 as soon as it sees the worker gone.
    if (table == nullptr) std::exit(EXIT_FAILURE);

    int passes = 0;
    const int64_t start = getTimeNSec();
    const int64_t end = start + static_cast<int64_t>(seconds) * kNsPerSecond;
    int64_t now = start;
    do {
        SieveOfAtkinPass(table);
        ++passes;
        now = getTimeNSec();
    } while (now < end);

    const double elapsed = static_cast<double>(now - start) / 1000000000.0;
    // Counted once, after the clock has stopped: every pass leaves the same table.
    const int32_t count = CountSieveFlags(table);
    const double rate = static_cast<double>(static_cast<int64_t>(count) * passes) / elapsed;

    if (DEBUG_MODE) {
        std::ostringstream line;
        line << "PRIME TEST: Time Elapsed = " << elapsed << ", Loops = " << passes << ", Primes/loop = " << count;
        Logger(line.str());
    }

    std::free(table);
    return rate;
}
