// Kernels of the memory tests that run in the main process.
#pragma once

double test_mem_block_linear_access(int size, float seconds, bool sync, int index);
double test_mem_read_c(int seconds);
double test_mem_read_l(int seconds);
double test_mem_write(int seconds);
double test_mem_latency(int seconds, int windowKiB);
double test_mem_large(int seconds);
double test_mem_threaded(int seconds, int n);
void test_mem_thread(int size, float seconds, int index);
