#include "memory/TestMemNative.h"

// Placeholders until the kernels are in.
double test_mem_block_linear_access(int, float, bool, int) { return 0.0; }
double test_mem_read_c(int) { return 0.0; }
double test_mem_read_l(int) { return 0.0; }
double test_mem_write(int) { return 0.0; }
double test_mem_latency(int, int) { return 0.0; }
double test_mem_large(int) { return 0.0; }
double test_mem_threaded(int, int) { return 0.0; }
void test_mem_thread(int, float, int) {}
