// The parts of the memory kernels below their entry points: the buffer and
// thread seams, the sizes, the timing loop and the score formulas. The
// kernels of TestMemNative.h are built from these; the tests drive them with
// small sizes and failing allocators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "record/PerformanceTimer.h"

constexpr int kMiB = 1 << 20;

// ---- Seams ---------------------------------------------------------------

// Where every kernel takes its buffers from: malloc in the program. A test
// installs an allocator that fails or records to reach the fallbacks; what it
// returns is released with free(). nullptr restores malloc. Installed only
// while no kernel runs; the threaded test calls it from several threads.
using MemAllocator = void* (*)(std::size_t bytes);
void SetMemAllocator(MemAllocator allocator);
void* MemAllocate(std::size_t bytes);

// How the threaded test starts a thread. Like the std::thread constructor
// it reports a thread the platform cannot start by throwing
// std::system_error. nullptr restores the std::thread constructor.
using MemThreadStarter = std::thread (*)(std::function<void()> body);
void SetMemThreadStarter(MemThreadStarter starter);

// ---- Bandwidth -----------------------------------------------------------

// Fills the buffer byte by byte, in address order, with the low 8 bits of the
// minimal standard generator started afresh from the seed 17.
void FillTestBuffer(void* buffer, std::size_t size);

// Whole-buffer passes between two clock readings: about 1 GiB of traffic.
int32_t PassesPerReading(int size);

// t0 plus the run time, formed in single precision and truncated.
int64_t SinglePrecisionDeadline(int64_t t0, float seconds);

// The timed loop of the bandwidth kernels: batches of `passes` calls of
// pass(), one clock reading after each batch, until a reading is at or past
// the deadline. The first batch always runs. Returns the passes made; `now`
// holds the reading that ended the loop.
template <typename Pass>
int32_t TimedBatches(int32_t passes, int64_t deadline, int64_t& now, Pass&& pass) {
    int32_t count = 0;
    do {
        for (int32_t i = 0; i < passes; ++i) pass();
        now = getTimeNSec();
        count += passes;
    } while (now < deadline);
    return count;
}

// MiB/s of count passes over size bytes in elapsedNs, in the single-precision
// steps the scores have always been computed with.
double BandwidthRate(int32_t count, int size, int64_t elapsedNs);

// ---- Latency -------------------------------------------------------------

constexpr std::size_t kLatencyLineBytes = 64;

struct LatencyLayout {
    uint32_t lines;        // 64-byte lines in the buffer
    uint32_t windowLines;  // lines per shuffle window, at least 1
};

// The buffer and window of test_mem_latency: 512 MiB with the window asked
// for, or on the fallback 128 MiB with 64 KiB windows whatever was asked.
LatencyLayout LatencyLayoutFor(int windowKiB, bool fallback);

// Numbers the lines, re-seeds the C library generator with 37, shuffles the
// numbers inside each window (one rand() per line, in line order) and links
// the lines into one cycle in that order. Returns line 0, where every walk
// starts. lines and windowLines at least 1.
void* BuildLatencyChain(void* buffer, uint32_t lines, uint32_t windowLines);

// Nanoseconds per load of `walks` walks over `lines` lines in elapsedNs.
double LatencyNanoseconds(int64_t elapsedNs, int64_t walks, uint32_t lines);

// test_mem_latency for given layouts: the first, else the fallback, else 0.0.
double MeasureLatency(int seconds, LatencyLayout first, LatencyLayout fallback);

// ---- Available RAM -------------------------------------------------------

// Free RAM in bytes, sampled at once and then every half second until the
// run time is over; a failed sysinfo call loses its sample only.
std::vector<uint64_t> SampleFreeRam(int seconds);

// Mean of the samples in whole MiB; 0.0 without samples.
double MeanMiB(const std::vector<uint64_t>& samples);

// ---- Threaded ------------------------------------------------------------

// Bytes per thread for n threads (1 to 1024): 512 MiB, 1 GiB or 2 GiB in all.
int ThreadedBlockSize(int n);

// test_mem_threaded with a given block size per thread.
double RunMemThreads(int seconds, int n, int blockSize);
