// The memory kernels at the sizes the program uses, each once and one after
// another, so that no more than one large buffer is held at a time.
#include <gtest/gtest.h>

#include <cmath>

#include "memory/TestMemNative.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {

TEST(MemRealSizesTest, EveryKernelYieldsARealScore) {
    Baseline record;
    struct Case {
        const char* name;
        double (*run)();
    };
    const Case cases[] = {
        {"Memory Read Uncached", [] { return test_mem_read_l(1); }},
        {"Memory Write", [] { return test_mem_write(1); }},
        {"Memory Latency", [] { return test_mem_latency(1, 16); }},
        {"Memory Threaded", [] { return test_mem_threaded(1, 2); }},
    };
    for (const Case& c : cases) {
        const int64_t t0 = getTimeNSec();
        const double value = c.run();
        const int64_t elapsed = getTimeNSec() - t0;
        EXPECT_GT(value, 0.0) << c.name;
        EXPECT_TRUE(std::isfinite(value)) << c.name;
        EXPECT_GE(elapsed, 1000000000) << c.name << " runs for its run time";
        std::printf("%s: %g in %.2f s\n", c.name, value, double(elapsed) / 1e9);
    }
}

}  // namespace
