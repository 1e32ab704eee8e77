#include "cpu/TestCPUNative.h"

// Placeholder until the kernel is in.
double SieveOfAtkin(int) { return 0.0; }
