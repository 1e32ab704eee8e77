#include "cpu/TestCPUNative.h"

// Placeholders until the kernel is in.
double NEWCompressData(int) { return 0.0; }
void NEWFillRandomData(unsigned char*, int) {}
