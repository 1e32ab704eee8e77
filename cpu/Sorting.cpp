#include "cpu/TestCPUNative.h"

// Placeholder until the kernel is in.
double SortStrings(int) { return 0.0; }
int compare(const void*, const void*) { return 0; }
