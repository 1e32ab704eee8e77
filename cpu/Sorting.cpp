#include <cstdlib>
#include <cstring>
#include <sstream>

#include "cpu/TestCPUNative.h"
#include "record/PerformanceTimer.h"

namespace {
constexpr int64_t kNsPerSecond = 1000000000;
constexpr int kLettersPerRecord = kSortRecordSize - 1;
}  // namespace

// Takes the difference as b minus a, so qsort leaves the records in
// descending order.
int compare(const void* a, const void* b) {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    while (*pa == *pb && *pa != 0) {
        ++pa;
        ++pb;
    }
    const int d = static_cast<int>(*pb) - static_cast<int>(*pa);
    return (d > 0) - (d < 0);
}

void FillSortRecords(char* buffer, int count) {
    MinStdRand gen(kTestDataSeed);
    for (int r = 0; r < count; ++r) {
        char* record = buffer + static_cast<std::size_t>(r) * kSortRecordSize;
        for (int k = 0; k < kLettersPerRecord; ++k) record[k] = static_cast<char>('A' + gen.Next() % 3);
        record[kLettersPerRecord] = '\0';
    }
}

void SortRecords(char* work, const char* source, int count) {
    std::memcpy(work, source, static_cast<std::size_t>(count) * kSortRecordSize);
    std::qsort(work, static_cast<std::size_t>(count), kSortRecordSize, compare);
}

double SortStrings(int seconds) {
    // Without its buffers the worker has nothing to report: it ends without a
    // result, and the runner scores the run 0 as soon as it sees the worker gone.
    auto* source = static_cast<char*>(std::malloc(kSortBufferSize));
    if (source == nullptr) std::exit(EXIT_FAILURE);
    auto* work = static_cast<char*>(std::malloc(kSortBufferSize));
    if (work == nullptr) {
        std::free(source);
        std::exit(EXIT_FAILURE);
    }
    FillSortRecords(source, kSortRecordCount);

    // Every loop sorts the same unsorted data; the copy counts as sorting time.
    uint64_t loops = 0;
    const int64_t start = getTimeNSec();
    const int64_t end = start + static_cast<int64_t>(seconds) * kNsPerSecond;
    int64_t now = start;
    do {
        ++loops;
        SortRecords(work, source, kSortRecordCount);
        now = getTimeNSec();
    } while (now <= end);

    std::free(source);
    std::free(work);

    const double elapsed = static_cast<double>(now - start) / 1000000000.0;
    const double rate = static_cast<double>(loops) * static_cast<double>(kSortRecordCount) / elapsed;

    if (DEBUG_MODE) {
        std::ostringstream line;
        line << "SORT TEST: Time Elapsed = " << elapsed << ", Loops = " << loops << "Primes/s = " << rate;
        Logger(line.str());
    }
    return rate;
}
