// Run by hand: the read loop's bytes per cycle on a 16 KiB block, the size
// Memory Read Cached starts with. A loop that lost its loads, or one that a
// change slowed down, shows here at once (about 4 bytes per cycle for one
// 32-bit load per cycle).
//
// Cycles come from the processor's cycle counter (perf events) where the
// system allows it, else from the x86 time-stamp counter (reference cycles).
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "memory/TestMemKernels.h"
#include "memory/tests_memASM-ARM.h"

namespace {

class CycleCounter {
public:
    CycleCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_CPU_CYCLES;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~CycleCounter() {
        if (fd_ >= 0) close(fd_);
    }
    CycleCounter(const CycleCounter&) = delete;
    CycleCounter& operator=(const CycleCounter&) = delete;

    const char* Source() const {
        if (fd_ >= 0) return "core cycles";
#if defined(__x86_64__) || defined(__i386__)
        return "TSC reference cycles";
#else
        return "no cycle counter";
#endif
    }

    uint64_t Now() const {
        uint64_t cycles = 0;
        if (fd_ >= 0 && read(fd_, &cycles, sizeof cycles) == sizeof cycles) return cycles;
#if defined(__x86_64__) || defined(__i386__)
        return __rdtsc();
#else
        return 0;
#endif
    }

private:
    int fd_ = -1;
};

void ReadLoop16KiB(benchmark::State& state) {
    constexpr int kSize = 16 << 10;
    void* buffer = std::aligned_alloc(64, kSize);
    FillTestBuffer(buffer, kSize);
    const auto* words = static_cast<const uint32_t*>(buffer);

    CycleCounter counter;
    const uint64_t c0 = counter.Now();
    for (auto _ : state) tests_memASM_read_block(words, kSize / 4);
    const uint64_t cycles = counter.Now() - c0;

    const double bytes = static_cast<double>(state.iterations()) * kSize;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (cycles > 0) state.counters["bytes_per_cycle"] = bytes / static_cast<double>(cycles);
    state.SetLabel(counter.Source());
    std::free(buffer);
}
BENCHMARK(ReadLoop16KiB);

}  // namespace

BENCHMARK_MAIN();
