// The threaded memory test: n threads read their own blocks at the same
// time, started together through the shared worker table.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

#include "memory/TestMemKernels.h"
#include "memory/TestMemNative.h"
#include "record/Baseline.h"

namespace {

constexpr int64_t kSmallTotal = int64_t(512) * kMiB;   // up to 31 threads
constexpr int64_t kMediumTotal = int64_t(1024) * kMiB;  // 32 to 64 threads
constexpr int64_t kLargeTotal = int64_t(2048) * kMiB;   // more than 64

std::thread StartStdThread(std::function<void()> body) { return std::thread(std::move(body)); }

std::atomic<MemThreadStarter> g_starter{&StartStdThread};

}  // namespace

void SetMemThreadStarter(MemThreadStarter starter) {
    g_starter.store(starter ? starter : &StartStdThread, std::memory_order_relaxed);
}

int ThreadedBlockSize(int n) {
    const int64_t total = n < 32 ? kSmallTotal : n <= 64 ? kMediumTotal : kLargeTotal;
    return static_cast<int>(total / n);
}

void test_mem_thread(int size, float seconds, int index) {
    StoreResult(mTable->result[index], test_mem_block_linear_access(size, seconds, true, index));
}

double RunMemThreads(int seconds, int n, int blockSize) {
    n = std::min(n, kMaxWorkers);
    if (n <= 0) return 0.0;

    StoreFlag(mTable->start, 0);
    StoreFlag(mTable->abort, 0);
    for (int i = 0; i < n; ++i) {
        StoreFlag(mTable->ready[i], 0);
        StoreResult(mTable->result[i], 0.0);
    }

    // A thread that cannot get its block returns without ever reporting
    // ready, and one that cannot be started never runs: each leaves its mark
    // here so the wait below does not spin on it forever.
    std::vector<std::atomic<bool>> finished(static_cast<std::size_t>(n));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(n));
    const MemThreadStarter start = g_starter.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        try {
            threads.push_back(start([blockSize, seconds, i, &finished] {
                test_mem_thread(blockSize, static_cast<float>(seconds), i);
                finished[i].store(true, std::memory_order_release);
            }));
        } catch (const std::system_error&) {
            finished[i].store(true, std::memory_order_release);
        }
    }

    for (bool waiting = true; waiting;) {
        waiting = false;
        for (int i = 0; i < n; ++i) {
            if (LoadFlag(mTable->ready[i]) == 0 && !finished[i].load(std::memory_order_acquire)) {
                waiting = true;
            }
        }
    }

    StoreFlag(mTable->start, 1);
    if (seconds > 0) sleep(static_cast<unsigned>(seconds));
    for (std::thread& thread : threads) thread.join();

    // The joins order every thread's store before these reads.
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += LoadResult(mTable->result[i]);
    return sum;
}

double test_mem_threaded(int seconds, int n) {
    n = std::min(n, kMaxWorkers);
    if (n <= 0) return 0.0;
    return RunMemThreads(seconds, n, ThreadedBlockSize(n));
}
