// CPU Mark: exact weights, the weighted harmonic mean and the incomplete rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cpu/TestCPU.h"
#include "record/Baseline.h"

namespace {
// Scores whose products score x weight are the given values.
void SetProducts(Baseline& record, const double (&products)[9]) {
    // Dividing each product by its weight means that score times weight, as the mark computes it,
    // gives back the product up to rounding. For example, a product of 1000 with weight 0.149
    // becomes a score of about 6711.
    for (int id = 0; id < 9; ++id) record.m_results[id] = products[id] / kCpuMarkWeights[id];
}
}  // namespace

TEST(CpuMarkTest, WeightsAreTheExactDoubles) {
    const double want[9] = {
        0.14900198578834534, 0.27131199836730957, 296.18710327148438, 0.39231070876121521, 0.87667787075042725,
        0.034970331937074661, 4.9087719917297363, 17.81818182, 0.75848472118377686,
    };
    for (int id = 0; id < 9; ++id) EXPECT_EQ(kCpuMarkWeights[id], want[id]) << "id " << id;
    // Weight 7 is the decimal literal 17.81818182 rounded to a double, which is a different double
    // from the one nearest 196/11. This check pins the shorter literal.
    EXPECT_NE(kCpuMarkWeights[7], 196.0 / 11.0);
    EXPECT_EQ(kCpuMarkScale, 1.65);
}

TEST(CpuMarkTest, MarkIsTheScaledHarmonicMeanOfTheProducts) {
    struct Case {
        double products[9];
        double want;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 1.65},
        {{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, 1650.0},
        {{1, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, 1.65 * 9.0 / 1.008},  // one low score dominates
        {{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1}, 1.65 * 9.0 / 1.008},
        {{2, 2, 2, 2, 2, 2, 2, 2, std::numeric_limits<double>::infinity()}, 1.65 * 9.0 / 4.0},  // infinity adds 0
    };
    for (const Case& c : cases) {
        Baseline record;
        SetProducts(record, c.products);
        // The tolerance is relative because rebuilding the products through a division loses a few
        // ulps.
        EXPECT_NEAR(CalcCPUMark(record), c.want, c.want * 1e-12);
        // Clearing the field first shows that UpdateCPUMark writes the new value rather than
        // keeping an old one.
        record.m_cpuMark = 0.0;
        UpdateCPUMark(record);
        EXPECT_NEAR(record.m_cpuMark, c.want, c.want * 1e-12);
    }
    Baseline record;
    SetProducts(record, {1, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
    // The reciprocals are 1 + 8 × 0.001 = 1.008, so the mark is 1.65 × 9 / 1.008 ≈ 14.732.
    EXPECT_NEAR(CalcCPUMark(record), 14.73214, 1e-5);
}

TEST(CpuMarkTest, OrderOfOperationsIsExact) {
    Baseline record;
    const double scores[9] = {123.4, 56.7, 8.9, 1011.12, 13.14, 1516.17, 18.19, 20.21, 22.23};
    double sum = 0.0;
    for (int id = 0; id < 9; ++id) {
        record.m_results[id] = scores[id];
        sum = sum + 1.0 / (scores[id] * kCpuMarkWeights[id]);
    }
    // The exact equality pins the order: sum the reciprocals by id, divide by 9, invert, then
    // scale. Any reordering changes the rounding.
    EXPECT_EQ(CalcCPUMark(record), (1.0 / (sum / 9.0)) * 1.65);
}

TEST(CpuMarkTest, MissingScoreLeavesTheMarkAsItWas) {
    struct Case {
        int id;
        double score;
    };
    // -0.0 compares equal to 0.0 even though its sign bit is set.
    const Case cases[] = {{0, 0.0}, {4, 0.0}, {8, 0.0}, {7, -1.0}, {3, -0.0}};
    for (const Case& c : cases) {
        Baseline record;
        SetProducts(record, {5, 5, 5, 5, 5, 5, 5, 5, 5});
        record.m_results[c.id] = c.score;
        record.m_cpuMark = 0.0;
        UpdateCPUMark(record);
        EXPECT_EQ(record.m_cpuMark, 0.0) << "id " << c.id;
        // A preset nonzero mark shows that an incomplete record leaves the field untouched instead
        // of resetting it.
        record.m_cpuMark = 42.0;
        UpdateCPUMark(record);
        EXPECT_EQ(record.m_cpuMark, 42.0) << "id " << c.id;
    }
}

TEST(CpuMarkTest, OnlyTheNineCpuSlotsCount) {
    Baseline record;
    SetProducts(record, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    // Zeros in slots 9 to 15 would count as missing if those slots were read.
    for (int id = 9; id < 16; ++id) record.m_results[id] = 0.0;
    UpdateCPUMark(record);
    EXPECT_NEAR(record.m_cpuMark, 1.65, 1e-12);
}

TEST(CpuMarkTest, NanScorePassesAndMakesTheMarkNan) {
    Baseline record;
    SetProducts(record, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    // NaN compares false against zero either way, so it is not taken as missing and carries
    // through the reciprocal sum.
    record.m_results[2] = std::numeric_limits<double>::quiet_NaN();
    UpdateCPUMark(record);
    EXPECT_TRUE(std::isnan(record.m_cpuMark));
}
