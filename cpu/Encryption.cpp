#include "cpu/TestCPUNative.h"

// Placeholder until the kernel is in.
double NEWEncryptData(int, int) { return 0.0; }
