// Kernels of the memory tests 10 to 15. Each takes the run time, builds its
// own buffers, times itself and returns its value in the test's unit; 0.0
// when it could not get its memory.
#pragma once

// Read bandwidth of one buffer of size bytes in MiB/s. With sync the thread
// first reports ready as worker index of mTable and waits for its start flag.
double test_mem_block_linear_access(int size, float seconds, bool sync, int index);
// Memory Read Cached: mean read bandwidth of ten buffers from 16 KiB to 8 MiB.
double test_mem_read_c(int seconds);
// Memory Read Uncached: read bandwidth of 512 MiB (256 MiB when short).
double test_mem_read_l(int seconds);
// Memory Write: write bandwidth of 512 MiB (256 MiB when short).
double test_mem_write(int seconds);
// Memory Latency: nanoseconds per dependent load with the chain shuffled
// inside windows of windowKiB.
double test_mem_latency(int seconds, int windowKiB);
// Available RAM: mean free RAM in MiB over the run time.
double test_mem_large(int seconds);
// Memory Threaded: summed read bandwidth of n threads reading at once.
double test_mem_threaded(int seconds, int n);
// Body of thread index of test_mem_threaded: its bandwidth into result[index].
void test_mem_thread(int size, float seconds, int index);
