#include "cpu/TestCPUNative.h"

// Placeholder until the kernel is in.
double FloatingPointMathTest(int) { return 0.0; }
