#include "cpu/TestCPUExtended.h"

// Placeholder until the kernel is in.
double ExtendedInstructionsTest(double, int) { return 0.0; }
