// Kernels of CPU tests 0 to 6: each runs for the given time and returns its rate.
#pragma once

#include <cstdint>

#include "record/MinStdRand.h"

// Test data builders: new buffers of 20000 elements owned by the caller
// (release with free), or nullptr when memory is short. The integer arrays
// are the same in every process; the floating-point arrays also take two
// values of rand() per element, continuing whatever state the process has.
uint32_t* SetUpRandomIntArray();
uint64_t* SetUpRandomInt64Array();
float* SetUpRandomflArray();
double* SetUpRandomdArray();

double NEWIntegerMathTest(int seconds);
double FloatingPointMathTest(int seconds);
// Ends its worker process without a result when its table cannot be had.
double SieveOfAtkin(int seconds);
// Ends its worker process without a result when its buffers cannot be had.
double SortStrings(int seconds);
int compare(const void* a, const void* b);
double NEWEncryptData(int seconds, int procIndex);
double NEWCompressData(int seconds);
void NEWFillRandomData(unsigned char* buffer, int length);
double SingleThread(int seconds);

// ---------------------------------------------------------------------------
// Building blocks of the kernels above, shared with their tests so the known
// answers (check counts, prime count, sorted order) are checked on the very
// code that is measured.

constexpr int kTestDataElements = 20000;

constexpr int32_t kTestDataSeed = 777;

// Integer kernel. One cycle reloads a window of six elements from each array,
// runs the mixing and multiply-divide chains and counts its operations.
constexpr uint64_t kIntegerOpsPerCycle = 142000;
constexpr int kIntegerWindowWrap = 19994;

inline int NextIntegerWindow(int idx) { return (idx + 6) % kIntegerWindowWrap; }

// Signed division that truncates toward zero; the most negative value divided
// by -1 wraps to itself instead of trapping.
inline uint32_t SignedDiv32(uint32_t n, uint32_t d) {
    if (d == 0xFFFFFFFFu) return 0u - n;
    return static_cast<uint32_t>(static_cast<int32_t>(n) / static_cast<int32_t>(d));
}
inline uint64_t SignedDiv64(uint64_t n, uint64_t d) {
    if (d == ~uint64_t{0}) return uint64_t{0} - n;
    return static_cast<uint64_t>(static_cast<int64_t>(n) / static_cast<int64_t>(d));
}

// c = ((a * c) * (a * c) * b / a) | b with wrapping products.
inline uint32_t ComplexStep32(uint32_t a, uint32_t c, uint32_t b) {
    const uint32_t ac = a * c;
    return SignedDiv32(ac * ac * b, a) | b;
}
inline uint64_t ComplexStep64(uint64_t a, uint64_t c, uint64_t b) {
    const uint64_t ac = a * c;
    return SignedDiv64(ac * ac * b, a) | b;
}

// Runs one cycle on the window at idx, moves idx to the next window, adds the
// cycle's checks to checks and returns the operations it counted.
uint64_t IntegerMathCycle(const uint32_t* I, const uint64_t* L, int& idx, int32_t& checks);

// Floating-point kernel: twenty operations on x with the operand y, each
// rounded to the working precision.
template <typename T>
inline T FloatChain(T x, T y) {
    x = x + y; x = x - y; x = x * y; x = x + y; x = x - y;
    x = x * y; x = x + y; x = x - y; x = x * y; x = x / y;
    x = x + y; x = x - y; x = x * y; x = x + y; x = x - y;
    x = x * y; x = x + y; x = x - y; x = x * y; x = x / y;
    return x;
}
constexpr int kFloatOpsPerStep = 40;
constexpr int kFloatStepsPerClockRead = 300;

// Prime kernel: one bit per number from 0 to 2^25.
constexpr int32_t kSieveLimit = 33554432;
constexpr int32_t kSieveRoot = 5792;
constexpr int32_t kSieveWords = kSieveLimit / 32 + 1;
constexpr int32_t kPrimesUpToLimit = 2063689;

// One whole pass: clears the table, then leaves exactly the primes set.
void SieveOfAtkinPass(uint32_t* table);
int32_t CountSieveFlags(const uint32_t* table);
inline bool SieveFlag(const uint32_t* table, int32_t n) { return (table[n >> 5] >> (n & 31)) & 1u; }

// Sorting kernel: records of 24 letters A to C and a NUL.
constexpr int kSortRecordSize = 25;
constexpr int kSortRecordCount = 500000;
constexpr int kSortBufferSize = kSortRecordSize * kSortRecordCount;

// Fills count records from one generator seeded with 777.
void FillSortRecords(char* buffer, int count);
// Copies the source records into the work buffer and sorts them there.
void SortRecords(char* work, const char* source, int count);
