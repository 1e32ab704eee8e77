/*
 * Checks how GetFormattedResult turns one result slot into text, and how AverageTestScore and
 * ResetTestScore treat a slot together with the sub-result arrays it owns. Slot 4 owns
 * m_encryptionResults, slot 8 owns m_extendedResults and slot 2 owns none. Neither call touches
 * other slots or m_cpuMark.
 */
#include "record/ib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "record/Baseline.h"

TEST(GetFormattedResultTest, FormatsByTestAndSize) {
    struct Case {
        int id;
        double value;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values below 100 get one decimal and larger ones none, except ids 13 and 14, which never
    // show decimals. 99.96 stays on the one-decimal path because the test is on the raw value,
    // then rounds to 100.0. -5.25 is exact in binary and rounds half to even as -5.2. NaN and
    // infinity print as nan and inf.
    const Case cases[] = {
        {0, 0.0, "0.0 Million Operations/s"},
        {13, 0.0, "0 Megabytes"},
        {10, 99.94, "99.9 MB/s"},
        {10, 99.96, "100.0 MB/s"},  // still below 100, so one decimal
        {10, 100.0, "100 MB/s"},
        {10, 1234.56, "1235 MB/s"},
        {14, 87.4, "87 Nanoseconds"},
        {13, 1900.7, "1901 Megabytes"},
        {5, nan, "nan KB/s"},
        {7, std::numeric_limits<double>::infinity(), "inf Frames/s"},
        {2, -5.25, "-5.2 Million Primes/s"},
        {3, 12.0, "12.0 Thousand Strings/s"},
        {8, 250.4, "250 Million Matrices/s"},
        {9, 1.05, "1.1 Thousand Operations/s"},
        {1, 1e30, "1000000000000000019884624838656 Million Operations/s"},
    };
    for (const Case& c : cases) {
        // A fresh record per case keeps values from earlier cases out.
        Baseline b;
        b.m_results[c.id] = c.value;
        EXPECT_EQ(GetFormattedResult(c.id, b), c.text) << "id " << c.id << " value " << c.value;
    }
}

TEST(ScoreSlotTest, AverageDividesSlotAndOnlyItsSubResults) {
    Baseline b;
    b.m_testIterations = 3;
    // With 3 iterations each summed value is divided by 3: 99 gives 33 and 990 gives 330, while
    // slot 8's sub-results and slot 5 stay as they are.
    b.m_results[4] = 30.0 + 33.0 + 36.0;
    b.m_encryptionResults[0] = 300.0 + 330.0 + 360.0;
    b.m_extendedResults[0] = 90.0;
    b.m_results[5] = 9.0;
    b.m_cpuMark = 12.0;
    AverageTestScore(4, b);
    EXPECT_EQ(b.m_results[4], 33.0);
    EXPECT_EQ(b.m_encryptionResults[0], 330.0);
    EXPECT_EQ(b.m_extendedResults[0], 90.0);
    EXPECT_EQ(b.m_results[5], 9.0);
    EXPECT_EQ(b.m_cpuMark, 12.0);

    b.m_extendedResults[4] = 6.0;
    // Averaging slot 8 divides every extended result, 90 to 30 and 6 to 2, but leaves the
    // encryption results that slot 4 already averaged.
    AverageTestScore(8, b);
    EXPECT_EQ(b.m_extendedResults[0], 30.0);
    EXPECT_EQ(b.m_extendedResults[4], 2.0);
    EXPECT_EQ(b.m_encryptionResults[0], 330.0);
}

TEST(ScoreSlotTest, OneIterationLeavesValuesUnchanged) {
    Baseline b;
    b.m_results[8] = 7.25;
    b.m_extendedResults[2] = 1.5;
    // The default of one iteration divides by 1, so the values come back unchanged.
    AverageTestScore(8, b);
    EXPECT_EQ(b.m_results[8], 7.25);
    EXPECT_EQ(b.m_extendedResults[2], 1.5);
}

TEST(ScoreSlotTest, ResetClearsTheSlotAndItsOwnSubResults) {
    Baseline b;
    for (double& r : b.m_results) r = 1.0;
    for (double& r : b.m_extendedResults) r = 2.0;
    for (double& r : b.m_encryptionResults) r = 3.0;

    // Slot 2 owns no sub-results, so only its own value goes to zero.
    ResetTestScore(2, b);
    for (int id = 0; id < 16; ++id) EXPECT_EQ(b.m_results[id], id == 2 ? 0.0 : 1.0);
    for (double r : b.m_extendedResults) EXPECT_EQ(r, 2.0);
    for (double r : b.m_encryptionResults) EXPECT_EQ(r, 3.0);

    // Slot 8 clears every extended result and leaves the encryption ones for slot 4.
    ResetTestScore(8, b);
    EXPECT_EQ(b.m_results[8], 0.0);
    for (double r : b.m_extendedResults) EXPECT_EQ(r, 0.0);
    for (double r : b.m_encryptionResults) EXPECT_EQ(r, 3.0);

    ResetTestScore(4, b);
    EXPECT_EQ(b.m_results[4], 0.0);
    for (double r : b.m_encryptionResults) EXPECT_EQ(r, 0.0);
}
