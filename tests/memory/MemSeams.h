// Allocators for the kernels' allocation seam: they record every request and
// fail by plan, so the tests reach the fallbacks without exhausting memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "memory/TestMemKernels.h"

struct AllocationPlan {
    int failFirst = 0;                     // the first requests fail
    std::size_t failFrom = SIZE_MAX;       // requests of this many bytes or more fail
    int successes = -1;                    // at most this many succeed (-1: no limit)
};

class RecordingAllocator {
public:
    explicit RecordingAllocator(AllocationPlan plan = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        plan_ = plan;
        requests_.clear();
        SetMemAllocator(&Allocate);
    }
    ~RecordingAllocator() { SetMemAllocator(nullptr); }
    RecordingAllocator(const RecordingAllocator&) = delete;
    RecordingAllocator& operator=(const RecordingAllocator&) = delete;

    std::vector<std::size_t> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    static void* Allocate(std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int ordinal = static_cast<int>(requests_.size());
        requests_.push_back(bytes);
        if (ordinal < plan_.failFirst || bytes >= plan_.failFrom || plan_.successes == 0) return nullptr;
        if (plan_.successes > 0) --plan_.successes;
        return std::malloc(bytes);
    }

    static inline std::mutex mutex_;
    static inline AllocationPlan plan_;
    static inline std::vector<std::size_t> requests_;
};
