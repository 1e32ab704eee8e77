#include <cstdlib>

#include "cpu/TestCPUNative.h"

namespace {
// Three of the buffers carry 32 spare bytes past their last element; nothing
// writes or reads them.
constexpr std::size_t kSpareBytes = 32;
}  // namespace

uint32_t* SetUpRandomIntArray() {
    auto* values = static_cast<uint32_t*>(std::malloc(kTestDataElements * sizeof(uint32_t)));
    if (values == nullptr) return nullptr;
    MinStdRand gen(kTestDataSeed);
    for (int k = 0; k < kTestDataElements; ++k) {
        const auto g1 = static_cast<uint32_t>(gen.Next());
        const auto g2 = static_cast<uint32_t>(gen.Next());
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
        const uint64_t value = (((((g1 << 15) + g2) << 15) + g3) << 15) + g4;
        values[k] = value == 0 ? 1 : value;
    }
    return values;
}

float* SetUpRandomflArray() {
    auto* values = static_cast<float*>(std::malloc(kTestDataElements * sizeof(float) + kSpareBytes));
    if (values == nullptr) return nullptr;
    MinStdRand gen(kTestDataSeed);
    for (int k = 0; k < kTestDataElements; ++k) {
        const int r1 = std::rand();
        const int r2 = std::rand();
        const int g = gen.Next();
        const float value = (static_cast<float>(r2) + static_cast<float>(r1) * 1000.0f) +
                            static_cast<float>(g) / 10000.0f;
        values[k] = value == 0.0f ? 1.0f : value;
    }
    return values;
}

double* SetUpRandomdArray() {
    auto* values = static_cast<double*>(std::malloc(kTestDataElements * sizeof(double) + kSpareBytes));
    if (values == nullptr) return nullptr;
    MinStdRand gen(kTestDataSeed);
    for (int k = 0; k < kTestDataElements; ++k) {
        const int r1 = std::rand();
        const int r2 = std::rand();
        const int g = gen.Next();
        const double value = (static_cast<double>(r2) + static_cast<double>(r1) * 1000.0) +
                             static_cast<double>(g) / 10000.0;
        values[k] = value == 0.0 ? 1.0 : value;
    }
    return values;
}
