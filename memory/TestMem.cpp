#include "memory/TestMem.h"

#include "record/Baseline.h"

// Placeholder runner: every memory test scores 0 until the kernels are in.
void RunMemTest(int, Baseline&) {}
double CalcMemMark(Baseline&) { return 0.0; }
void UpdateMemMark(Baseline&) {}
