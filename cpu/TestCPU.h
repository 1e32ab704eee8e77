// The CPU suite: runner of tests 0 to 8 in forked workers, and the CPU Mark.
#pragma once

#include <cstdint>

class Baseline;

// Runs one iteration of CPU test id and adds its value to the test's slot.
void RunCpuTest(int id, Baseline& record);
// Runs the test's kernel in n forked workers at once; the sum of their scores,
// or 0.0 when a worker could not be created, ended without its score, or the
// deadline passed.
double CPUMultiProcCaller(int id, Baseline& record, int n);
// Inside a worker: the test's kernel, its return scaled into the test's unit.
double CpuTestThread(int id, int seconds, int procIndex);
double CalcCPUMark(Baseline& record);
// Sets the mark only when all nine CPU scores are present.
void UpdateCPUMark(Baseline& record);

// Weights of the nine CPU scores in the mark, by test id. All but the physics
// weight are single-precision values widened to double.
inline constexpr double kCpuMarkWeights[9] = {
    0.14900199f,   // Integer Math
    0.271312f,     // Floating Point Math
    296.1871f,     // Prime Numbers
    0.3923107f,    // Sorting
    0.8766779f,    // Encryption
    0.034970332f,  // Compression
    4.908772f,     // CPU Single Threaded
    17.81818182,   // Physics
    0.7584847f,    // Extended Instructions (NEON)
};
inline constexpr double kCpuMarkScale = 1.65;

// Workers of one run: one for the single-threaded test, otherwise the
// test-process setting, at most 1024.
int CpuWorkerCount(int id, int numTestProcesses);
// A kernel's return in the unit its test is shown in.
double ScaleCpuScore(int id, double raw);
// How long after the end of its sleep the parent waits for the done flags.
int64_t CpuTestDeadlineNs(int n, int seconds);

// What a worker runs once released, with CpuTestThread's arguments.
using CpuWorkerKernel = double (*)(int id, int seconds, int procIndex);
// The worker protocol with the kernel handed in: CPUMultiProcCaller passes
// CpuTestThread; tests pass kernels of their own (slow, fixed, endless).
double RunCpuWorkers(int id, Baseline& record, int n, CpuWorkerKernel kernel);
