// Test ids, their states and the score slots of the record.
#pragma once

#include <string>

class Baseline;

constexpr int kNumTests = 16;
constexpr int kFirstCpuTest = 0;
constexpr int kLastCpuTest = 8;
constexpr int kFirstMemTest = 9;
constexpr int kLastMemTest = 15;

enum TestId {
    CPU_INTEGER_MATH = 0,
    CPU_FLOATINGPOINT_MATH = 1,
    CPU_PRIME = 2,
    CPU_SORTING = 3,
    CPU_ENCRYPTION = 4,
    CPU_COMPRESSION = 5,
    CPU_SINGLETHREAD = 6,
    CPU_PHYSICS = 7,
    CPU_MATRIX_MULT_SSE = 8,
    ME_ALLOC_S = 9,
    ME_READ_S = 10,
    ME_READ_L = 11,
    ME_WRITE = 12,
    ME_LARGE = 13,
    ME_LATENCY = 14,
    ME_THREADED = 15,
};

enum TestState {
    STATUS_NOT_RUN = 0,
    STATUS_QUEUED = 1,
    STATUS_RUNNING = 2,
    STATUS_DONE = 3,
};

// Screen label of each test id.
extern const char* const kTestLabels[kNumTests];

// Clears the slot of test id (and its sub-results for tests 4 and 8).
void ResetTestScore(int id, Baseline& record);
// Turns the sum of the iterations' values into their mean.
void AverageTestScore(int id, Baseline& record);
// The slot as the status column shows it: the number, a blank and the unit.
std::string GetFormattedResult(int id, Baseline& record);
