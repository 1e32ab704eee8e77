/*
 * Builds the kernels' test buffers from a MinStdRand seeded with kTestDataSeed, the integer arrays
 * from it alone and the real arrays from it plus std::rand(). Every builder replaces a zero
 * element by 1, and the caller frees the buffer.
 */
#include <cstdlib>

#include "cpu/TestCPUNative.h"

namespace {
// Three of the buffers carry 32 spare bytes past their last element; nothing
// writes or reads them.
constexpr std::size_t kSpareBytes = 32;

// The float and double arrays follow one recipe, each step rounded to the
// array's own precision.
template <typename T>
T* SetUpRandomRealArray() {
    auto* values = static_cast<T*>(std::malloc(kTestDataElements * sizeof(T) + kSpareBytes));
    if (values == nullptr) return nullptr;
    MinStdRand gen(kTestDataSeed);
    for (int k = 0; k < kTestDataElements; ++k) {
        // Separate statements fix the order of the two rand() draws, which one expression holding
        // both calls would leave unspecified.
        const int r1 = std::rand();
        const int r2 = std::rand();
        const int g = gen.Next();
        // Example: r1 = 2, r2 = 5, g = 30000 gives (5 + 2000) + 3 = 2008.
        const T value = (static_cast<T>(r2) + static_cast<T>(r1) * T(1000)) + static_cast<T>(g) / T(10000);
        values[k] = value == T(0) ? T(1) : value;
    }
    return values;
}
}  // namespace

uint32_t* SetUpRandomIntArray() {
    auto* values = static_cast<uint32_t*>(std::malloc(kTestDataElements * sizeof(uint32_t)));
    if (values == nullptr) return nullptr;
    MinStdRand gen(kTestDataSeed);
    for (int k = 0; k < kTestDataElements; ++k) {
        const auto g1 = static_cast<uint32_t>(gen.Next());
        const auto g2 = static_cast<uint32_t>(gen.Next());
        // The shift drops g1's bits past 32, and the sum wraps modulo 2^32.
        const uint32_t value = (g1 << 17) + g2;
        values[k] = value == 0 ? 1 : value;
    }
    return values;
}

uint64_t* SetUpRandomInt64Array() {
    auto* values = static_cast<uint64_t*>(std::malloc(kTestDataElements * sizeof(uint64_t) + kSpareBytes));
    if (values == nullptr) return nullptr;
    MinStdRand gen(kTestDataSeed);
    for (int k = 0; k < kTestDataElements; ++k) {
        const auto g1 = static_cast<uint64_t>(gen.Next());
        const auto g2 = static_cast<uint64_t>(gen.Next());
        const auto g3 = static_cast<uint64_t>(gen.Next());
        const auto g4 = static_cast<uint64_t>(gen.Next());
        // Packs four draws 15 bits apart; any bits of g1 pushed past 64 are dropped and every
        // addition wraps modulo 2^64.
        const uint64_t value = (((((g1 << 15) + g2) << 15) + g3) << 15) + g4;
        values[k] = value == 0 ? 1 : value;
    }
    return values;
}

float* SetUpRandomflArray() { return SetUpRandomRealArray<float>(); }

double* SetUpRandomdArray() { return SetUpRandomRealArray<double>(); }
