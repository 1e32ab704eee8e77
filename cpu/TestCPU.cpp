#include "cpu/TestCPU.h"

#include "record/Baseline.h"

// Placeholder runner: every CPU test scores 0 until the workers are in.
void RunCpuTest(int, Baseline&) {}
double CPUMultiProcCaller(int, Baseline&, int) { return 0.0; }
double CpuTestThread(int, int, int) { return 0.0; }
double CalcCPUMark(Baseline&) { return 0.0; }
void UpdateCPUMark(Baseline&) {}
