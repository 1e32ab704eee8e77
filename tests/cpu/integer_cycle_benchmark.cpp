// Run by hand: the integer kernel's cycle on the benchmark's own data, in
// operations per second. A cycle that lost its work to the optimiser, or one
// that a change slowed down, shows here at once; the check count is reported
// so that a cycle which stopped doing its checks shows too.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "cpu/TestCPUNative.h"
#include "record/DoNotOptimize.h"

namespace {

void BM_IntegerMathCycle(benchmark::State& state) {
    uint32_t* ints = SetUpRandomIntArray();
    uint64_t* longs = SetUpRandomInt64Array();
    if (ints == nullptr || longs == nullptr) {
        state.SkipWithError("test data could not be allocated");
        std::free(ints);
        std::free(longs);
        return;
    }
    int idx = 0;
    int32_t checks = 0;
    uint64_t ops = 0;
    for (auto _ : state) {
        ops += IntegerMathCycle(ints, longs, idx, checks);
        DoNotOptimize(checks);
    }
    state.counters["ops/s"] = benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate);
    state.counters["checks"] = static_cast<double>(checks);
    std::free(ints);
    std::free(longs);
}
BENCHMARK(BM_IntegerMathCycle);

}  // namespace

BENCHMARK_MAIN();
