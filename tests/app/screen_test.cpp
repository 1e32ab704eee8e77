// The main screen and the status column drawn into a real curses screen of a
// chosen size and read back row by row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CursesScreen.h"
#include "app/Main.h"
#include "app/Screen.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"
#include "record/ib.h"

namespace {

// A rule line spans the full 80 columns of the layout.
const std::string kRule(80, '-');
const std::string kTitle = "Orvantis Ironbench Linux (11.0.1002)";
// The key help is longer than 80 characters, so on an 80-column screen its last row is cut
// mid-word; the debug form has no upload key and fits.
const std::string kKeyHelp = "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests   U: Upload Test Results";
const std::string kKeyHelpDebug = "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests";

// The screen at start-up on 80 x 33 for the record of the fixture.
const std::vector<std::string> kStartScreen = {
    "                      Orvantis Ironbench Linux (11.0.1002)",
    "",
    "Raspberry Pi 3 Model B Rev 1.2",
    "ARMv7 Processor rev 4 (v7l) (armv7l)",
    "4 cores @ 1200 MHz  |  924 MiB RAM",
    "Number of Processes: 4  |  Test Iterations: 1  |  Test Duration: Medium",
    kRule,
    "CPU Mark:                          Incomplete",
    "  Integer Math                     0.0 Million Operations/s",
    "  Floating Point Math              0.0 Million Operations/s",
    "  Prime Numbers                    0.0 Million Primes/s",
    "  Sorting                          0.0 Thousand Strings/s",
    "  Encryption                       0.0 MB/s",
    "  Compression                      0.0 KB/s",
    "  CPU Single Threaded              0.0 Million Operations/s",
    "  Physics                          0.0 Frames/s",
    "  Extended Instructions (NEON)     0.0 Million Matrices/s",
    "",
    "Memory Mark:                       Incomplete",
    "  Database Operations              0.0 Thousand Operations/s",
    "  Memory Read Cached               0.0 MB/s",
    "  Memory Read Uncached             0.0 MB/s",
    "  Memory Write                     0.0 MB/s",
    "  Available RAM                    0 Megabytes",
    "  Memory Latency                   0 Nanoseconds",
    "  Memory Threaded                  0.0 MB/s",
    kRule,
    "",
    "Results not submitted",
    "",
    "",
    "Use ESC or CTRL-C to exit",
    "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests   U: Upload Test Resul",
};

// Models what a narrower screen shows: it keeps the first `width` characters and drops trailing
// spaces, because rows read back carry no trailing blanks. For example, "CPU Mark:" padded to
// column 35 and cut at 30 becomes "CPU Mark:".
std::string Cut(const std::string& text, size_t width) {
    std::string cut = text.substr(0, std::min(width, text.size()));
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut;
}

// A label row with its status text at column 35.
std::string StatusRow(const std::string& left, const std::string& status) {
    // Pads the label out to column 35, so `left` must be at most 35 characters; "CPU Mark:" (9)
    // gets 26 spaces.
    return left + std::string(35 - left.size(), ' ') + status;
}

class ScreenTest : public ::testing::Test {
protected:
    // The draw routines read TestStatus, TestIteration and DEBUG_MODE as globals, so each test
    // resets them and fills the record with the values kStartScreen shows.
    void SetUp() override {
        DEBUG_MODE = false;
        for (int& state : TestStatus) state = STATUS_NOT_RUN;
        TestIteration = 1;
        record.m_device = "Raspberry Pi 3 Model B Rev 1.2";
        record.m_cpuName = "ARMv7 Processor rev 4 (v7l)";
        record.m_architecture = "armv7l";
        record.m_numCores = 4;
        record.m_cpuFrequency = 1200;
        record.m_memory = 924;
        record.m_numTestProcesses = 4;
        record.m_testIterations = 1;
        record.m_testDuration = 6;
    }
    void TearDown() override { DEBUG_MODE = false; }

    // Draws as start-up does (main screen, then status column) on a blank
    // screen of the given size and reads every row back.
    std::vector<std::string> Draw(int rows, int cols) {
        // If no screen of this size can be made, an empty result is returned so the comparisons
        // fail instead of drawing with no screen.
        CursesScreen screen(rows, cols);
        EXPECT_TRUE(screen.ok());
        if (!screen.ok()) return {};
        // Drawing order matches start-up: the main screen first, then the status column over it.
        PrintMainScreen(record);
        PrintTestStatus(record);
        return screen.Rows();
    }

    Baseline record;
};

TEST_F(ScreenTest, StartScreenOn80x33) {
    EXPECT_EQ(Draw(33, 80), kStartScreen);
}

// At 100 columns, rows 0 to 31 match the 80-column layout exactly, the key help on row 32 now fits
// whole, and the extra rows stay blank.
TEST_F(ScreenTest, LargerTerminalKeepsTheLayoutAndShowsTheWholeKeyHelp) {
    const std::vector<std::string> rows = Draw(40, 100);
    ASSERT_EQ(rows.size(), 40u);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(rows[r], kStartScreen[r]) << "row " << r;
    EXPECT_EQ(rows[32], kKeyHelp);
    for (int r = 33; r < 40; ++r) EXPECT_EQ(rows[r], "") << "row " << r;
}

// Rows past the bottom of a 24-row screen are simply not drawn.
TEST_F(ScreenTest, ShortTerminalShowsTheRowsThatExist) {
    const std::vector<std::string> rows = Draw(24, 80);
    EXPECT_EQ(rows, std::vector<std::string>(kStartScreen.begin(), kStartScreen.begin() + 24));
}

TEST_F(ScreenTest, NarrowTerminalCutsEveryTextButTheTitle) {
    // 36 columns: one character of each status text; the title runs on to row 1.
    std::vector<std::string> want;
    for (const std::string& row : kStartScreen) want.push_back(Cut(row, 36));
    // The title keeps its indent of 22 whatever the width, so 22 + 14 = 36 puts 14 characters on
    // row 0, and the rest wraps onto row 1, which the layout leaves blank.
    want[0] = std::string(22, ' ') + kTitle.substr(0, 14);
    want[1] = kTitle.substr(14);
    EXPECT_EQ(Draw(33, 36), want);
}

// The status column starts at 35, past the right edge of 30 columns, so mark and test rows show
// their labels only. The title's first 8 characters fill row 0 exactly.
TEST_F(ScreenTest, TerminalOf30ColumnsHasNoStatusColumn) {
    std::vector<std::string> want;
    for (const std::string& row : kStartScreen) want.push_back(Cut(row, 30));
    want[0] = std::string(22, ' ') + "Orvantis";
    want[1] = " Ironbench Linux (11.0.1002)";
    // The memory text continues the cores line from the cursor; its rest on
    // row 5 is drawn over by the settings line.
    want[4] = "4 cores @ 1200 MHz  |  924 MiB";
    want[7] = "CPU Mark:";
    want[18] = "Memory Mark:";
    // Each test row is two spaces plus its label, placed on the row TestRow gives for its id.
    for (int id = 0; id < kNumTests; ++id) want[TestRow(id)] = Cut(std::string("  ") + kTestLabels[id], 30);
    EXPECT_EQ(Draw(33, 30), want);
}

// With 4 rows the cores line has no row to go on, and the memory text is written where the cursor
// stands, at the end of row 3.
TEST_F(ScreenTest, TerminalOfFourRowsWritesTheMemoryTextAtTheCursor) {
    const std::vector<std::string> rows = Draw(4, 80);
    const std::vector<std::string> want = {
        kStartScreen[0], "", "Raspberry Pi 3 Model B Rev 1.2", "ARMv7 Processor rev 4 (v7l) (armv7l)924 MiB RAM"};
    EXPECT_EQ(rows, want);
}

// Row 28 checks: debug mode overrides both an upload and an empty processor name, and removes the
// upload key. Without debug, an empty name disables submission even after an upload. An empty name
// also leaves row 3 starting with the space before the architecture.
TEST_F(ScreenTest, SubmissionStateAndKeyHelpFollowTheMode) {
    struct Case {
        const char* name;
        bool debug;
        const char* cpuName;
        bool uploaded;
        std::string row3;
        std::string row28;
        std::string row32;
    };
    const std::string url = record.GetBaselineURL();
    const Case cases[] = {
        {"plain", false, "Cortex-A7", false, "Cortex-A7 (armv7l)", "Results not submitted", Cut(kKeyHelp, 80)},
        {"debug", true, "Cortex-A7", false, "Cortex-A7 (armv7l)", "Debug Mode: results submission disabled",
         kKeyHelpDebug},
        {"debug wins over upload and empty name", true, "", true, " (armv7l)",
         "Debug Mode: results submission disabled", kKeyHelpDebug},
        {"empty processor name", false, "", false, " (armv7l)", "Results submission disabled", Cut(kKeyHelp, 80)},
        {"empty name wins over upload", false, "", true, " (armv7l)", "Results submission disabled",
         Cut(kKeyHelp, 80)},
        {"uploaded", false, "Cortex-A7", true, "Cortex-A7 (armv7l)", Cut("Results submitted: " + url, 80),
         Cut(kKeyHelp, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEBUG_MODE = c.debug;
        record.m_cpuName = c.cpuName;
        record.m_uploaded = c.uploaded;
        const std::vector<std::string> rows = Draw(33, 80);
        ASSERT_EQ(rows.size(), 33u);
        EXPECT_EQ(rows[3], c.row3);
        EXPECT_EQ(rows[28], c.row28);
        EXPECT_EQ(rows[32], c.row32);
    }
}

// A device name of 100 characters is cut at 80 rather than wrapped onto row 3; a frequency of 0 is
// printed as is.
TEST_F(ScreenTest, RecordTextsAreCutAtTheWidth) {
    record.m_device = std::string(100, 'd');
    record.m_cpuFrequency = 0;
    const std::vector<std::string> rows = Draw(33, 80);
    EXPECT_EQ(rows[2], std::string(80, 'd'));
    EXPECT_EQ(rows[4], "4 cores @ 0 MHz  |  924 MiB RAM");

    record.m_device.clear();
    EXPECT_EQ(Draw(33, 80)[2], "");
}

// Below 1024 the value is shown in whole MiB, negatives included. From 1024 it is divided by 1024
// and shown with one decimal: 1536 gives 1.5, 24049 gives 23.48 shown as 23.5, and INT32_MAX gives
// 2097151.999 shown as 2097152.0.
TEST_F(ScreenTest, MemoryIsShownInMiBBelow1024AndInGiBFromThere) {
    struct Case {
        int32_t memory;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 MiB RAM"},           {1023, "1023 MiB RAM"},       {1024, "1.0 GiB RAM"},
        {1536, "1.5 GiB RAM"},      {-1, "-1 MiB RAM"},           {24049, "23.5 GiB RAM"},
        {INT32_MAX, "2097152.0 GiB RAM"},
    };
    for (const Case& c : cases) {
        record.m_memory = c.memory;
        EXPECT_EQ(Draw(33, 80)[4], std::string("4 cores @ 1200 MHz  |  ") + c.text) << c.memory;
    }
}

TEST_F(ScreenTest, SettingsLineNamesTheDuration) {
    struct Case {
        int seconds;
        const char* name;
    };
    // Each case uses the widest settings, 1024 processes and 100 iterations. With "Very Long" the
    // line is 79 characters and still fits in 80.
    for (const Case& c : {Case{3, "Short"}, Case{6, "Medium"}, Case{10, "Long"}, Case{20, "Very Long"}}) {
        record.m_testDuration = c.seconds;
        record.m_testIterations = 100;
        record.m_numTestProcesses = 1024;
        EXPECT_EQ(Draw(33, 80)[5],
                  std::string("Number of Processes: 1024  |  Test Iterations: 100  |  Test Duration: ") + c.name);
    }
}

// The decimal is chosen on the unrounded value: 99.96 is below 100 and so prints "100.0", while
// 100.0 prints "100". A value of 0.04 is still above zero and prints "0.0"; zero, negative and NaN
// marks show "Incomplete".
TEST_F(ScreenTest, MarksShowOneDecimalBelow100AndNoneFromThere) {
    struct Case {
        double mark;
        const char* text;
    };
    const Case cases[] = {
        {99.94, "99.9"},       {99.96, "100.0"},        {100.0, "100"},          {2345.4, "2345"},
        {0.04, "0.0"},         {0.0, "Incomplete"},     {-5.0, "Incomplete"},    {std::nan(""), "Incomplete"},
    };
    for (const Case& c : cases) {
        record.m_cpuMark = c.mark;
        record.m_memMark = c.mark;
        const std::vector<std::string> rows = Draw(33, 80);
        EXPECT_EQ(rows[7], StatusRow("CPU Mark:", c.text)) << c.mark;
        EXPECT_EQ(rows[18], StatusRow("Memory Mark:", c.text)) << c.mark;
    }
}

// Done and not-run tests both show their stored result (1234.56 as 1235, 7.25 as 7.2). A running
// test shows TestIteration over m_testIterations, here "2/3". Available RAM drops the decimal:
// 512.4 shows as 512.
TEST_F(ScreenTest, TestRowsShowTheirStates) {
    record.m_testIterations = 3;
    TestIteration = 2;
    record.m_results[0] = 1234.56;
    record.m_results[1] = 7.25;
    record.m_results[13] = 512.4;
    TestStatus[0] = STATUS_DONE;
    TestStatus[1] = STATUS_NOT_RUN;
    TestStatus[2] = STATUS_RUNNING;
    TestStatus[3] = STATUS_QUEUED;
    TestStatus[13] = STATUS_DONE;
    TestStatus[14] = STATUS_QUEUED;
    const std::vector<std::string> rows = Draw(33, 80);
    EXPECT_EQ(rows[8], StatusRow("  Integer Math", "1235 Million Operations/s"));
    EXPECT_EQ(rows[9], StatusRow("  Floating Point Math", "7.2 Million Operations/s"));
    EXPECT_EQ(rows[10], StatusRow("  Prime Numbers", "Running (2/3)"));
    EXPECT_EQ(rows[11], StatusRow("  Sorting", "Queued"));
    EXPECT_EQ(rows[23], StatusRow("  Available RAM", "512 Megabytes"));
    EXPECT_EQ(rows[24], StatusRow("  Memory Latency", "Queued"));
}

// From column 35 to 80 there is room for 45 characters, so a 1e60 result is cut to its first 45.
TEST_F(ScreenTest, StatusTextsAreCutAtTheRightEdge) {
    record.m_results[0] = 1e60;
    const std::string text = GetFormattedResult(0, record);
    ASSERT_GT(text.size(), 45u);
    EXPECT_EQ(Draw(33, 80)[8], StatusRow("  Integer Math", text.substr(0, 45)));
}

// PrintTestStatus drawn alone over an earlier screen must overwrite each whole field. "5.5"
// replaces a longer mark and "Queued" replaces the longer result text, with no leftover
// characters.
TEST_F(ScreenTest, RedrawnStatusReplacesLongerTexts) {
    CursesScreen screen(33, 80);
    ASSERT_TRUE(screen.ok());
    record.m_cpuMark = 123456.0;
    PrintMainScreen(record);
    PrintTestStatus(record);
    ASSERT_EQ(screen.Row(8), kStartScreen[8]);

    record.m_cpuMark = 5.5;
    TestStatus[0] = STATUS_QUEUED;
    PrintTestStatus(record);
    EXPECT_EQ(screen.Row(7), StatusRow("CPU Mark:", "5.5"));
    EXPECT_EQ(screen.Row(8), StatusRow("  Integer Math", "Queued"));

    record.m_cpuMark = 0.0;
    PrintTestStatus(record);
    EXPECT_EQ(screen.Row(7), StatusRow("CPU Mark:", "Incomplete"));
}

// No screen has been created, so stdscr is null; both routines must return without drawing and
// without creating one.
TEST_F(ScreenTest, WithoutAScreenTheRoutinesDrawNothingAndReturn) {
    ASSERT_EQ(stdscr, nullptr);
    PrintMainScreen(record);
    PrintTestStatus(record);
    EXPECT_EQ(stdscr, nullptr);
}

}  // namespace
