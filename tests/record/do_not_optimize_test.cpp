// The sinks that keep measured work alive must hand every value back as it
// was, for each kind of value a kernel keeps alive, in every build.
#include "record/DoNotOptimize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Block {
    int32_t words[5];
};

// Computes a value the compiler cannot know in advance and passes it through
// the sink, so the value is in a register when the sink sees it.
template <typename T>
__attribute__((noinline)) T ThroughSink(T value) {
    T kept = value;
    DoNotOptimize(kept);
    return kept;
}

template <typename T>
__attribute__((noinline)) T ThroughConstSink(T value) {
    const T kept = value;
    DoNotOptimize(kept);
    return kept;
}

TEST(DoNotOptimizeTest, HandsEveryKindOfValueBackUnchanged) {
    volatile int seed = 3;  // unknown to the compiler
    const int s = seed;

    EXPECT_EQ(ThroughSink<int>(s * 1000 + 7), 3007);
    EXPECT_EQ(ThroughSink<long>(s * 100000L + 5), 300005L);
    EXPECT_EQ(ThroughSink<int64_t>(int64_t{s} << 40), int64_t{3} << 40);
    EXPECT_EQ(ThroughSink<uint8_t>(static_cast<uint8_t>(s * 80)), 240);
    EXPECT_EQ(ThroughSink<double>(s * 0.5), 1.5);
    EXPECT_EQ(ThroughSink<float>(static_cast<float>(s) * 1.25f), 3.75f);
    EXPECT_EQ(ThroughConstSink<double>(s * 0.25), 0.75);
    EXPECT_EQ(ThroughConstSink<long>(s * 11L), 33L);

    void* allocated = std::malloc(static_cast<std::size_t>(s) * 16);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(ThroughSink<void*>(allocated), allocated);
    EXPECT_EQ(ThroughConstSink<void*>(allocated), allocated);
    std::free(allocated);
    EXPECT_EQ(ThroughSink<void*>(nullptr), nullptr);

    Block block{{s, s + 1, s + 2, s + 3, s + 4}};
    const Block back = ThroughSink<Block>(block);
    EXPECT_EQ(std::memcmp(&back, &block, sizeof block), 0);
}

// Values the compiler knows, as a kernel's starting sums and counters are.
TEST(DoNotOptimizeTest, HandsKnownConstantsBackUnchanged) {
    int i = 3007;
    long l = 300005L;
    double d = 1.5;
    float f = 3.25f;
    Block block{{1, 2, 3, 4, 5}};
    void* p = &block;
    DoNotOptimize(i);
    DoNotOptimize(l);
    DoNotOptimize(d);
    DoNotOptimize(f);
    DoNotOptimize(block);
    DoNotOptimize(p);
    EXPECT_EQ(i, 3007);
    EXPECT_EQ(l, 300005L);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(f, 3.25f);
    EXPECT_EQ(block.words[4], 5);
    EXPECT_EQ(p, static_cast<void*>(&block));
}

}  // namespace
