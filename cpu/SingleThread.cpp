#include "cpu/TestCPUNative.h"

// Placeholder until the kernel is in.
double SingleThread(int) { return 0.0; }
