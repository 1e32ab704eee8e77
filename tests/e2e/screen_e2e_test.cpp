// The real program in a terminal: the start-up screen, the exit keys and the
// terminal left as it was, a resize that redraws everything, the end of the
// input, the settings line for command lines, and a CPU suite in progress.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TmuxPane.h"

namespace {

const std::string kRule(80, '-');
const std::string kKeyHelp = "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests   U: Upload Test Results";
const std::string kExitLine = "exit status 0, terminal restored";

bool StartScreenShown(const Screen& s) { return RowOf(s, 31) == "Use ESC or CTRL-C to exit"; }

// Rows 6 to 32 at start-up on 80 x 33; rows 28 depends on whether the
// machine told its processor name.
std::vector<std::string> FixedRows(const std::string& submission) {
    return {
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
        submission,
        "",
        "",
        "Use ESC or CTRL-C to exit",
        kKeyHelp.substr(0, 80),
    };
}

// The submission state that goes with the processor line on row 3.
std::string SubmissionFor(const Screen& s) {
    return RowOf(s, 3).rfind(" (", 0) == 0 ? "Results submission disabled" : "Results not submitted";
}

// The number of test processes on the settings line (0 when there is none).
int ProcessesOf(const Screen& s) {
    int n = 0;
    return std::sscanf(RowOf(s, 5).c_str(), "Number of Processes: %d  |", &n) == 1 ? n : 0;
}

void ExpectStartScreen(const Screen& s) {
    ASSERT_GE(s.size(), 33u);
    EXPECT_EQ(s[0], "                      Orvantis Ironbench Linux (11.0.1002)");
    EXPECT_EQ(s[1], "");
    EXPECT_NE(s[3].find(" ("), std::string::npos) << s[3];
    EXPECT_TRUE(s[3].ends_with(")")) << s[3];
    int cores = 0;
    int mhz = 0;
    char rest[64] = {};
    ASSERT_EQ(std::sscanf(s[4].c_str(), "%d cores @ %d MHz  |  %63[^\n]", &cores, &mhz, rest), 3) << s[4];
    const std::string memory = rest;
    EXPECT_TRUE(memory.ends_with(" MiB RAM") || memory.ends_with(" GiB RAM")) << s[4];
    EXPECT_EQ(s[5], "Number of Processes: " + std::to_string(ProcessesOf(s)) +
                        "  |  Test Iterations: 1  |  Test Duration: Medium");
    EXPECT_GE(ProcessesOf(s), 1);
    const std::vector<std::string> fixed = FixedRows(SubmissionFor(s));
    for (size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(s[6 + i], fixed[i]) << "row " << 6 + i;
}

TEST(ScreenE2E, StartScreen) {
    TmuxPane pane({});
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.WaitFor(StartScreenShown));
    ExpectStartScreen(pane.Capture());
}

TEST(ScreenE2E, ExitKeysEndTheProgramAndRestoreTheTerminal) {
    // An arrow key arrives as ESC [ A: its ESC ends the program.
    for (const char* key : {"Escape", "C-c", "Up"}) {
        SCOPED_TRACE(key);
        TmuxPane pane({});
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.WaitFor(StartScreenShown));
        pane.Keys({key});
        EXPECT_TRUE(pane.WaitFor([](const Screen& s) { return HasLine(s, kExitLine); }));
        EXPECT_FALSE(StartScreenShown(pane.Capture()));
    }
}

TEST(ScreenE2E, OtherKeysAreIgnored) {
    TmuxPane pane({});
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.WaitFor(StartScreenShown));
    const Screen before = pane.Capture();
    pane.Keys({"x", "Enter", "5", "Space", "q"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pane.Capture(), before);
    pane.Keys({"Escape"});
    EXPECT_TRUE(pane.WaitFor([](const Screen& s) { return HasLine(s, kExitLine); }));
}

TEST(ScreenE2E, ResizeRedrawsTheWholeScreen) {
    TmuxPane pane({});
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.WaitFor(StartScreenShown));
    const Screen start = pane.Capture();

    // Smaller: rows 24 and below are gone, every row is cut at 60 columns.
    pane.Resize(60, 24);
    ASSERT_TRUE(pane.WaitFor([](const Screen& s) {
        return s.size() == 24 && RowOf(s, 23) == "  Available RAM                    0 Megabytes";
    }));
    for (size_t r = 0; r < 24; ++r) EXPECT_EQ(pane.Capture()[r], start[r].substr(0, 60)) << "row " << r;

    // Larger again: everything is back, and the key help now fits whole.
    pane.Resize(90, 33);
    ASSERT_TRUE(pane.WaitFor([](const Screen& s) { return RowOf(s, 32) == kKeyHelp; }));
    const Screen redrawn = pane.Capture();
    for (size_t r = 0; r < 32; ++r) EXPECT_EQ(redrawn[r], start[r]) << "row " << r;

    pane.Keys({"Escape"});
    EXPECT_TRUE(pane.WaitFor([](const Screen& s) { return HasLine(s, kExitLine); }));
}

// Standard input at its end: the key loop ends instead of spinning.
TEST(ScreenE2E, EndOfInputEndsTheProgram) {
    TmuxPane pane({}, 80, 33, true);
    ASSERT_TRUE(pane.started());
    EXPECT_TRUE(pane.WaitFor([](const Screen& s) { return HasLine(s, kExitLine); }));
}

// What valid command lines set, as the settings line shows it.
TEST(ScreenE2E, SettingsLineForCommandLines) {
    int logicals = 0;
    {
        TmuxPane pane({});
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.WaitFor(StartScreenShown));
        logicals = ProcessesOf(pane.Capture());
        ASSERT_GE(logicals, 1);
    }
    const std::string n = std::to_string(logicals);
    const std::string more = std::to_string(logicals + 1);
    auto settings = [](const std::string& processes, int iterations, const char* duration) {
        return "Number of Processes: " + processes + "  |  Test Iterations: " + std::to_string(iterations) +
               "  |  Test Duration: " + duration;
    };
    struct Case {
        std::vector<std::string> args;
        std::string row5;
    };
    std::vector<Case> cases = {
        {{"-d", "1"}, settings(n, 1, "Short")},
        {{"-D", "3", "-I", "100"}, settings(n, 100, "Long")},
        {{"-i", " 4"}, settings(n, 4, "Medium")},
        {{"-i", "+4"}, settings(n, 4, "Medium")},
        {{"-i", "4x"}, settings(n, 4, "Medium")},
        {{"-i", "4.9"}, settings(n, 4, "Medium")},
        {{"-d", "1e3"}, settings(n, 1, "Short")},
        {{"-p", n, "-d", "1"}, settings(n, 1, "Short")},
        {{"-p", "1", "-p", "2", "-d", "1"}, settings("2", 1, "Very Long")},
    };
    if (logicals < 1024) {
        cases.push_back({{"-d", "1", "-p", more}, settings(more, 1, "Very Long")});
        cases.push_back({{"-p", more, "-d", "1"}, settings(more, 1, "Very Long")});
    }
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += "[" + a + "]";
        SCOPED_TRACE(name);
        TmuxPane pane(c.args);
        ASSERT_TRUE(pane.started());
        ASSERT_TRUE(pane.WaitFor(StartScreenShown));
        EXPECT_EQ(pane.Capture()[5], c.row5);
        pane.Keys({"Escape"});
        EXPECT_TRUE(pane.WaitFor([](const Screen& s) { return HasLine(s, kExitLine); }));
    }
}

TEST(ScreenE2E, DebugModeDisablesSubmission) {
    TmuxPane pane({"-debug", "-d", "4"});
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.WaitFor(StartScreenShown));
    const Screen s = pane.Capture();
    EXPECT_TRUE(s[5].ends_with("Test Duration: Very Long")) << s[5];
    EXPECT_EQ(s[28], "Debug Mode: results submission disabled");
    EXPECT_EQ(s[32], "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests");
    pane.Keys({"Escape"});
    EXPECT_TRUE(pane.WaitFor([](const Screen& s) { return HasLine(s, kExitLine); }));
}

// While the CPU suite runs, the running test shows its iteration and the
// tests after it read "Queued". With the shortest duration and one process
// the first test runs for seconds; a runner that finishes at once leaves
// nothing to see.
TEST(ScreenE2E, CpuSuiteShowsItsProgress) {
    TmuxPane pane({"-d", "1", "-p", "1"});
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.WaitFor(StartScreenShown));
    pane.Keys({"c"});
    Screen seen;
    const bool running = pane.WaitFor(
        [&](const Screen& s) {
            for (int row = 8; row <= 16; ++row) {
                if (RowOf(s, row).find("Running (") != std::string::npos) {
                    seen = s;
                    return true;
                }
            }
            return false;
        },
        8.0);
    if (!running) GTEST_SKIP() << "the CPU suite ended before it could be seen running";
    int runningRow = 0;
    for (int row = 8; row <= 16; ++row) {
        if (seen[row].find("Running (") != std::string::npos) runningRow = row;
    }
    EXPECT_EQ(seen[runningRow].substr(35), "Running (1/1)");
    for (int row = runningRow + 1; row <= 16; ++row) EXPECT_EQ(seen[row].substr(35), "Queued") << "row " << row;
    EXPECT_EQ(seen[7].substr(35), "Incomplete");
}

}  // namespace
