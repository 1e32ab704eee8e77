// The input arrays of the integer and floating-point kernels.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cpu/TestCPUNative.h"

namespace {
// Unique-pointer deleter that releases the setup arrays with std::free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// Owning buffer for any element type, freed with std::free.
template <typename T>
using Buffer = std::unique_ptr<T[], FreeDeleter>;

// The same generator without Schrage's trick, in 64-bit arithmetic.
int32_t NextPlain(uint64_t& state) {
    // This is the MINSTD step: multiplier 48271, modulus 2^31 - 1. The state is below 2^31 and the
    // multiplier is below 2^16, so the product fits easily in 64 bits and no splitting is needed.
    state = state * 48271u % 2147483647u;
    return static_cast<int32_t>(state);
}
}  // namespace

TEST(MinStdRandTest, FirstDrawsFromSeed777) {
    MinStdRand gen(kTestDataSeed);
    const int32_t want[] = {37506567, 150781236, 538963273, 1679251225};
    for (int32_t w : want) EXPECT_EQ(gen.Next(), w);
}

TEST(MinStdRandTest, SchragesMethodMatchesWideArithmetic) {
    // Seeds 1 and 2147483646 are the two ends of the valid range 1..2^31 - 2.
    for (int32_t seed : {777, 1, 2147483646}) {
        MinStdRand gen(seed);
        uint64_t state = static_cast<uint64_t>(seed);
        for (int k = 0; k < 200000; ++k) {
            const int32_t got = gen.Next();
            ASSERT_EQ(got, NextPlain(state)) << "seed " << seed << " draw " << k;
            // The modulus is prime and the seed is nonzero, so every draw stays in 1..2^31 - 2.
            ASSERT_GE(got, 1);
            ASSERT_LE(got, 2147483646);
        }
    }
}

TEST(TestDataTest, IntegerArraysStartWithTheKnownElements) {
    Buffer<uint32_t> i32(SetUpRandomIntArray());
    Buffer<uint64_t> i64(SetUpRandomInt64Array());
    ASSERT_TRUE(i32 && i64);
    EXPECT_EQ(i32[0], 2768944436u);
    EXPECT_EQ(i32[1], 1051285273u);
    EXPECT_EQ(i32[2], 1587229646u);
    EXPECT_EQ(i64[0], 10088097651124590361ull);
    EXPECT_EQ(i64[1], 2251647717636243286ull);
    EXPECT_EQ(i64[2], 2722026260491666842ull);
}

TEST(TestDataTest, IntegerArraysFollowTheirRecipeAndHaveNoZero) {
    Buffer<uint32_t> i32(SetUpRandomIntArray());
    Buffer<uint64_t> i64(SetUpRandomInt64Array());
    ASSERT_TRUE(i32 && i64);
    // Each array has its own generator started from the same seed, so the two arrays do not share
    // draws.
    uint64_t s32 = kTestDataSeed, s64 = kTestDataSeed;
    for (int k = 0; k < kTestDataElements; ++k) {
        const uint64_t g1 = static_cast<uint64_t>(NextPlain(s32));
        const uint64_t g2 = static_cast<uint64_t>(NextPlain(s32));
        // A 32-bit element is g1 * 131072 + g2 cut to 32 bits. A zero result is stored as 1.
        const uint32_t want32 = static_cast<uint32_t>((g1 * 131072u + g2) & 0xFFFFFFFFu);
        ASSERT_EQ(i32[k], want32 == 0 ? 1u : want32) << k;
        uint64_t v = static_cast<uint64_t>(NextPlain(s64));
        // A 64-bit element packs four draws in base 32768 and wraps modulo 2^64. A zero result is
        // stored as 1.
        for (int d = 0; d < 3; ++d) v = v * 32768u + static_cast<uint64_t>(NextPlain(s64));
        ASSERT_EQ(i64[k], v == 0 ? 1u : v) << k;
        ASSERT_NE(i32[k], 0u);
        ASSERT_NE(i64[k], 0u);
    }
}

// The integer arrays depend only on the fixed seed: two calls match, and a forked child that sends
// its array through the pipe matches too.
TEST(TestDataTest, IntegerArraysAreTheSameInEveryProcess) {
    Buffer<uint32_t> first(SetUpRandomIntArray());
    Buffer<uint32_t> second(SetUpRandomIntArray());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::memcmp(first.get(), second.get(), kTestDataElements * sizeof(uint32_t)), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        uint64_t* mine = SetUpRandomInt64Array();
        // A failed allocation skips the write, so the child exits with 1.
        const ssize_t n = mine ? write(fds[1], mine, kTestDataElements * sizeof(uint64_t)) : -1;
        _exit(n == static_cast<ssize_t>(kTestDataElements * sizeof(uint64_t)) ? 0 : 1);
    }
    close(fds[1]);
    Buffer<uint64_t> theirs(static_cast<uint64_t*>(std::calloc(kTestDataElements, sizeof(uint64_t))));
    auto* bytes = reinterpret_cast<char*>(theirs.get());
    std::size_t got = 0;
    // Pipe reads may return only part of the data, so the loop keeps reading until every byte has
    // arrived.
    while (got < kTestDataElements * sizeof(uint64_t)) {
        const ssize_t n = read(fds[0], bytes + got, kTestDataElements * sizeof(uint64_t) - got);
        // End of data or an error stops the loop. Unread bytes keep their calloc zeros, so the
        // comparison below fails.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Buffer<uint64_t> ours(SetUpRandomInt64Array());
    EXPECT_EQ(std::memcmp(ours.get(), theirs.get(), kTestDataElements * sizeof(uint64_t)), 0);
}

TEST(TestDataTest, FloatArraysMixTwoRandValuesAndTheGenerator) {
    std::srand(1);
    int r[6];
    // Records the first six rand() values after srand(1). The generator is reseeded before each
    // setup call so that both arrays see those same values.
    for (int& v : r) v = std::rand();
    std::srand(1);
    Buffer<float> fl(SetUpRandomflArray());
    std::srand(1);
    Buffer<double> db(SetUpRandomdArray());
    ASSERT_TRUE(fl && db);

    MinStdRand gen(kTestDataSeed);
    for (int k = 0; k < 3; ++k) {
        const int g = gen.Next();
        // Rounded step by step: the product is a float before it is added.
        volatile float product = static_cast<float>(r[2 * k]) * 1000.0f;
        // Element k uses rand() values 2k and 2k + 1. The even-indexed value times 1000 is added
        // to the odd one, then the generator draw divided by 10000 is added.
        volatile float head = static_cast<float>(r[2 * k + 1]) + product;
        volatile float tail = static_cast<float>(g) / 10000.0f;
        EXPECT_EQ(fl[k], head + tail) << k;
        // The double array follows the same recipe in double precision, with the same order of
        // additions.
        const double want = (static_cast<double>(r[2 * k + 1]) + static_cast<double>(r[2 * k]) * 1000.0) +
                            static_cast<double>(g) / 10000.0;
        EXPECT_EQ(db[k], want) << k;
    }
}

TEST(TestDataTest, FloatArraysConsume40000RandValuesEach) {
    std::srand(5);
    // Two rand() calls per element. After that many calls on a seed-5 stream, the next value is
    // the one the setup must leave next.
    for (int k = 0; k < 2 * kTestDataElements; ++k) std::rand();
    const int after = std::rand();

    std::srand(5);
    Buffer<float> fl(SetUpRandomflArray());
    ASSERT_TRUE(fl);
    EXPECT_EQ(std::rand(), after);
}

TEST(TestDataTest, WorkersFromOneStateGetTheSameFloatArrays) {
    // A forked child inherits this rand() state, so it builds the same double array.
    std::srand(1234);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        double* mine = SetUpRandomdArray();
        const ssize_t n = mine ? write(fds[1], mine, sizeof(double)) : -1;
        _exit(n == static_cast<ssize_t>(sizeof(double)) ? 0 : 1);
    }
    close(fds[1]);
    double theirs = 0.0;
    ASSERT_EQ(read(fds[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    Buffer<double> ours(SetUpRandomdArray());
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours[0], theirs);

    // The double array keeps the generator's part whole; single precision
    // loses most of it against the rand() value times 1000.
    std::srand(1234);
    Buffer<float> fl(SetUpRandomflArray());
    ASSERT_TRUE(fl);
    // The float element differs from the double one, but by no more than one part in a million.
    EXPECT_NE(static_cast<double>(fl[0]), ours[0]);
    EXPECT_NEAR(static_cast<double>(fl[0]), ours[0], ours[0] * 1e-6);
}
