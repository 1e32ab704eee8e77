// Kernel of CPU test 8: batches of 4x4 matrix-vector products, scalar and NEON.
#pragma once

// Million vectors per second of this worker; stores the scalar, NEON and
// NEON fused multiply-add rates in its extendedResult record.
double ExtendedInstructionsTest(double seconds, int procIndex);
