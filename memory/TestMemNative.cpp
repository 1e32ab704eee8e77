// The memory bandwidth and available-RAM kernels and the seams all memory
// kernels share.
#include "memory/TestMemNative.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <ios>

#include "memory/TestMemKernels.h"
#include "memory/tests_memASM-ARM.h"
#include "record/Baseline.h"
#include "record/MinStdRand.h"

namespace {

// Null sink of this unit; its kernels have nothing to keep alive in it, the
// inner loops being out of the compiler's reach.
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

constexpr int kUncachedBytes = 512 * kMiB;
// Ten sizes doubling from 16 KiB to 8 MiB; test_mem_read_c divides its sum by a fixed 10.0, so the
// mean holds only while there are exactly ten.
constexpr int kCachedSizes[] = {16 << 10, 32 << 10, 64 << 10, 128 << 10, 256 << 10,
                                512 << 10, 1 * kMiB,  2 * kMiB,  4 * kMiB,   8 * kMiB};
constexpr int kWriteBytes = 512 * kMiB;
constexpr int kWriteFallbackBytes = 256 * kMiB;
// Nothing reads what the write test stores; any value serves.
constexpr uint32_t kWriteValue = 0x5A5A5A5Au;

constexpr int64_t kTrafficPerReading = int64_t(1) << 30;
constexpr float kBytesToMiB = 9.5367431640625e-07f;  // 2^-20

constexpr int32_t kBufferSeed = 17;

void* DefaultAllocate(std::size_t bytes) { return std::malloc(bytes); }

// Atomic because the threaded test reaches MemAllocate from several threads; relaxed ordering
// suffices since an allocator is installed only while no kernel runs.
std::atomic<MemAllocator> g_allocator{&DefaultAllocate};

}  // namespace

void SetMemAllocator(MemAllocator allocator) {
    g_allocator.store(allocator ? allocator : &DefaultAllocate, std::memory_order_relaxed);
}

void* MemAllocate(std::size_t bytes) { return g_allocator.load(std::memory_order_relaxed)(bytes); }

void FillTestBuffer(void* buffer, std::size_t size) {
    MinStdRand generator(kBufferSeed);
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(generator.Next());
}

int32_t PassesPerReading(int size) {
    // The + 1 keeps at least one pass per batch when size exceeds 1 GiB; for 16 KiB, 2^30 / 2^14 +
    // 1 gives 65537 passes.
    return static_cast<int32_t>(kTrafficPerReading / size + 1);
}

int64_t SinglePrecisionDeadline(int64_t t0, float seconds) {
    // Both the span and t0 are rounded to single precision, so for a large t0 the deadline can
    // miss t0 plus the run time by far more than a nanosecond.
    const float span = seconds * 1.0e9f;
    const float deadline = static_cast<float>(t0) + span;
    return static_cast<int64_t>(deadline);
}

double BandwidthRate(int32_t count, int size, int64_t elapsedNs) {
    // The traffic is formed in float, e.g. 65537 passes of 16384 bytes give 1073758208 bytes,
    // about 1024.016 MiB.
    const float mib = static_cast<float>(count) * static_cast<float>(size) * kBytesToMiB;
    const double elapsed = static_cast<double>(elapsedNs) / 1e9;
    // The quotient is rounded to float and widened back, so the score carries single-precision
    // digits only.
    return static_cast<double>(static_cast<float>(static_cast<double>(mib) / elapsed));
}

double test_mem_block_linear_access(int size, float seconds, bool sync, int index) {
    // A block without a whole word has nothing to read, and a word count of
    // 0 would make the read routine run 2^32 times.
    if (size < 4) return 0.0;
    void* buffer = MemAllocate(static_cast<std::size_t>(size));
    if (buffer == nullptr) {
        // On a failed allocation the kernel retries once with half the block; a block of 4 to 7
        // bytes halves below one word and gives 0.0.
        size /= 2;
        if (size < 4) return 0.0;
        buffer = MemAllocate(static_cast<std::size_t>(size));
        if (buffer == nullptr) return 0.0;
    }
    const uint32_t words = static_cast<uint32_t>(size) / 4;
    const int32_t passes = PassesPerReading(size);
    FillTestBuffer(buffer, static_cast<std::size_t>(size));

    // Buffer allocation and filling happen before the handshake, so they stay outside every
    // thread's measured time; the spin ends on either the start or the abort flag.
    if (sync) {
        StoreFlag(mTable->ready[index], 1);
        while (LoadFlag(mTable->start) == 0 && LoadFlag(mTable->abort) == 0) {
        }
    }

    const auto* first = static_cast<const uint32_t*>(buffer);
    // Timing starts only after the fill and any wait, so t0 covers the read passes alone.
    const int64_t t0 = getTimeNSec();
    const int64_t deadline = SinglePrecisionDeadline(t0, seconds);
    int64_t now = t0;
    const int32_t count =
        TimedBatches(passes, deadline, now, [&] { tests_memASM_read_block(first, words); });
    std::free(buffer);
    return BandwidthRate(count, size, now - t0);
}

double test_mem_read_c(int seconds) {
    // Each of the ten sizes gets a tenth of the run time, computed in float.
    const float share = static_cast<float>(seconds) / 10.0f;
    double sum = 0.0;
    for (int size : kCachedSizes) sum += test_mem_block_linear_access(size, share, false, 0);
    return sum / 10.0;
}

double test_mem_read_l(int seconds) {
    return test_mem_block_linear_access(kUncachedBytes, static_cast<float>(seconds), false, 0);
}

double test_mem_write(int seconds) {
    int size = kWriteBytes;
    void* buffer = MemAllocate(static_cast<std::size_t>(size));
    if (buffer == nullptr) {
        size = kWriteFallbackBytes;
        buffer = MemAllocate(static_cast<std::size_t>(size));
        if (buffer == nullptr) return 0.0;
    }
    const uint32_t words = static_cast<uint32_t>(size) / 4;
    const int32_t passes = PassesPerReading(size);
    FillTestBuffer(buffer, static_cast<std::size_t>(size));

    auto* first = static_cast<uint32_t*>(buffer);
    const int64_t t0 = getTimeNSec();
    const int64_t deadline = SinglePrecisionDeadline(t0, static_cast<float>(seconds));
    int64_t now = t0;
    const int32_t count = TimedBatches(
        passes, deadline, now, [&] { tests_memASM_write_block(first, words, kWriteValue); });
    std::free(buffer);
    return BandwidthRate(count, size, now - t0);
}

std::vector<uint64_t> SampleFreeRam(int seconds) {
    // The deadline is fixed before the first sample, so the time for sysinfo and the sleeps counts
    // against the run time.
    const int64_t deadline = getTimeNSec() + static_cast<int64_t>(seconds) * 1000000000LL;
    std::vector<uint64_t> samples;
    for (;;) {
        struct sysinfo info {};
        if (sysinfo(&info) == 0) {
            // freeram is counted in units of mem_unit bytes, hence the product.
            samples.push_back(static_cast<uint64_t>(info.freeram) * static_cast<uint64_t>(info.mem_unit));
        }
        // Sleeping before the deadline check means the loop may overrun the run time by up to half
        // a second, and the first sample is always attempted.
        usleep(500000);
        if (getTimeNSec() >= deadline) break;
    }
    return samples;
}

double MeanMiB(const std::vector<uint64_t>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    // Each sample is truncated to whole MiB before averaging, so the mean itself can still carry a
    // fraction.
    for (uint64_t bytes : samples) sum += static_cast<double>(bytes >> 20);
    return sum / static_cast<double>(samples.size());
}

double test_mem_large(int seconds) { return MeanMiB(SampleFreeRam(seconds)); }
