#include "cpu/TestCPUNative.h"

// Placeholder until the kernel is in.
double NEWIntegerMathTest(int) { return 0.0; }
