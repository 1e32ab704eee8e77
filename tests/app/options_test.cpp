// The option parser: every row of the option table, the number rules, the
// "-p" raise rule and the limits of the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Main.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {

// Expected record fields and autorun value after one parse. The defaults (6, 1, 4, 0) are what a
// parse with no options leaves, as the empty row of the option table shows, so `{}` in a case
// means nothing was changed.
struct Settings {
    int duration = 6;
    int iterations = 1;
    int processes = 4;
    int autorun = 0;
};

// The args leave out the program name. `want` is compared even when the parse fails, which pins
// down what earlier words wrote before the failing one. `background` goes into BACKGROUND_MODE
// before the call, as ScanModeFlags would have set it.
struct Case {
    std::vector<std::string> args;
    bool valid;
    Settings want;               // what the record holds afterwards, valid or not
    bool background = false;     // "-bg" seen by the pre-scan
};

// The flags are process-wide; each case starts from a record of a machine
// with four logical processors.
class SetParametersTest : public ::testing::Test {
protected:
    // DEBUG_MODE and BACKGROUND_MODE are process-wide globals, so each test resets them on entry
    // and on exit; otherwise a case that sets them would leak into the next test.
    void SetUp() override {
        DEBUG_MODE = false;
        BACKGROUND_MODE = false;
    }
    void TearDown() override {
        DEBUG_MODE = false;
        BACKGROUND_MODE = false;
    }

    // Builds argv as main receives it: program name first and a trailing null that argc does not
    // count. `words` must outlive `argv`, because each pointer is taken from a string's own buffer
    // through data().
    static void Check(const Case& c) {
        std::vector<std::string> words = {"ib_linux_arm32"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);

        // The trace joins the words in brackets, for example ["-d","1"] gives "[-d][1]", so an
        // empty word shows as "[]" in a failure message.
        std::string name;
        for (const std::string& a : c.args) name += "[" + a + "]";
        SCOPED_TRACE(name);

        BACKGROUND_MODE = c.background;
        Baseline record;
        // Four processes is the value every "-p" is first compared with; "-p 5" is more than 4 and
        // forces the longest duration.
        record.m_numTestProcesses = 4;
        int autorun = 0;
        EXPECT_EQ(SetParameters(static_cast<int>(words.size()), argv.data(), record, autorun), c.valid);
        EXPECT_EQ(record.m_testDuration, c.want.duration);
        EXPECT_EQ(record.m_testIterations, c.want.iterations);
        EXPECT_EQ(record.m_numTestProcesses, c.want.processes);
        EXPECT_EQ(autorun, c.want.autorun);
        BACKGROUND_MODE = false;
    }
};

// "-d" 1 to 4 selects 3, 6, 10 or 20 seconds, and option letters are accepted in either case. A
// repeated option keeps its last value, and "-debug" takes no value and changes no field.
TEST_F(SetParametersTest, OptionTable) {
    const Case cases[] = {
        {{}, true, {}},
        {{"-d", "1"}, true, {3, 1, 4, 0}},
        {{"-d", "2"}, true, {6, 1, 4, 0}},
        {{"-D", "3"}, true, {10, 1, 4, 0}},
        {{"-d", "4"}, true, {20, 1, 4, 0}},
        {{"-i", "1"}, true, {6, 1, 4, 0}},
        {{"-I", "100"}, true, {6, 100, 4, 0}},
        {{"-p", "1"}, true, {6, 1, 1, 0}},
        {{"-P", "4"}, true, {6, 1, 4, 0}},
        {{"-r", "1"}, true, {6, 1, 4, 1}},
        {{"-r", "2"}, true, {6, 1, 4, 2}},
        {{"-R", "3"}, true, {6, 1, 4, 3}},
        {{"-r", "1", "-r", "2"}, true, {6, 1, 4, 2}},
        {{"-i", "7", "-d", "3", "-i", "9"}, true, {10, 9, 4, 0}},
        {{"-debug"}, true, {}},
        {{"-debug", "-d", "1", "-debug"}, true, {3, 1, 4, 0}},
        {{"-bg", "-r", "2", "-d", "1"}, true, {3, 1, 4, 2}, true},
    };
    for (const Case& c : cases) Check(c);
}

// Accepted ranges, read from the boundary rows: "-p" 1..1024, "-i" 1..100, "-d" 1..4, "-r" 1..3.
// In "-i 5 -d 9 -i 7" the 5 is kept, then 9 fails, so the final "-i 7" is never read.
TEST_F(SetParametersTest, InvalidArgumentsStopAtTheFirstAndKeepWhatCameBefore) {
    const Case cases[] = {
        {{"-p"}, false, {}},
        {{"-h"}, false, {}},
        {{"-x", "1"}, false, {}},
        {{"--p", "4"}, false, {}},
        {{"-pp", "4"}, false, {}},
        {{"p", "4"}, false, {}},
        {{"-", "4"}, false, {}},
        {{"-p", "0"}, false, {}},
        {{"-p", "1025"}, false, {}},
        {{"-i", "0"}, false, {}},
        {{"-i", "101"}, false, {}},
        {{"-d", "0"}, false, {}},
        {{"-d", "5"}, false, {}},
        {{"-r", "0"}, false, {}},
        {{"-r", "4"}, false, {}},
        {{"-i", "abc"}, false, {}},
        {{"-i", ""}, false, {}},
        {{"-i", "-debug", "3"}, false, {}},
        {{"-i", "5", "-d", "9", "-i", "7"}, false, {6, 5, 4, 0}},
        {{"-r", "2", "-x"}, false, {6, 1, 4, 2}},
        // A value missing after a valid option: the value is checked first.
        {{"-d", "1", "-x"}, false, {3, 1, 4, 0}},
    };
    for (const Case& c : cases) Check(c);
}

// Values are read in base 10 the way strtol reads them: leading blanks and '+' are skipped and
// reading stops at the first non-digit. So "0x10" reads as 0 and is out of range, "1e3" reads as 1
// and gives 3 seconds, and values past int or past the range fail.
TEST_F(SetParametersTest, NumbersFollowStrtol) {
    const Case cases[] = {
        {{"-i", " 4"}, true, {6, 4, 4, 0}},
        {{"-i", "\t\n4"}, true, {6, 4, 4, 0}},
        {{"-i", "+4"}, true, {6, 4, 4, 0}},
        {{"-i", "4x"}, true, {6, 4, 4, 0}},
        {{"-i", "4.9"}, true, {6, 4, 4, 0}},
        {{"-i", "0004"}, true, {6, 4, 4, 0}},
        {{"-d", "1e3"}, true, {3, 1, 4, 0}},
        {{"-i", "0x10"}, false, {}},
        {{"-i", "-4"}, false, {}},
        {{"-i", "+"}, false, {}},
        {{"-i", "x4"}, false, {}},
        {{"-i", "4 "}, true, {6, 4, 4, 0}},
        {{"-i", "2147483647"}, false, {}},
        {{"-i", "2147483648"}, false, {}},
        {{"-i", "-2147483649"}, false, {}},
        {{"-i", "99999999999999999999"}, false, {}},
    };
    for (const Case& c : cases) Check(c);
}

// Once any "-p" exceeds the value before it, the duration ends at 20 whatever "-d" says and in
// whichever order. The raise stays set: "-p 8 -p 1" ends with 1 process yet still forces 20, while
// "-p 2 -p 2" never raises and keeps "-d 3".
TEST_F(SetParametersTest, MoreProcessesThanBeforeForceTheLongestDuration) {
    const Case cases[] = {
        {{"-d", "1", "-p", "8"}, true, {20, 1, 8, 0}},
        {{"-p", "8", "-d", "1"}, true, {20, 1, 8, 0}},
        {{"-p", "5"}, true, {20, 1, 5, 0}},
        {{"-d", "1", "-p", "4"}, true, {3, 1, 4, 0}},
        {{"-d", "1", "-p", "2"}, true, {3, 1, 2, 0}},
        // Each "-p" compares with the one before it: 3 is more than 2.
        {{"-p", "2", "-p", "3", "-d", "1"}, true, {20, 1, 3, 0}},
        {{"-p", "8", "-p", "1", "-d", "2"}, true, {20, 1, 1, 0}},
        {{"-p", "2", "-p", "2", "-d", "3"}, true, {10, 1, 2, 0}},
        // The raise applies only once everything was read; an invalid
        // argument after it ends the parse first.
        {{"-p", "8", "-d", "1", "-d", "7"}, false, {3, 1, 8, 0}},
    };
    for (const Case& c : cases) Check(c);
}

// Ten words after the program name is the limit. With eleven the call fails and the record stays
// at `{}` even though the words are valid, so the count is checked before any word is applied. In
// the ten-word row the last "-d 2" gives 6, and "-p 3" is not more than 4.
TEST_F(SetParametersTest, AtMostTenArguments) {
    Check({std::vector<std::string>(10, "-debug"), true, {}});
    Check({std::vector<std::string>(11, "-debug"), false, {}});
    Check({{"-d", "1", "-i", "2", "-p", "3", "-r", "1", "-d", "2", "-debug"}, false, {}});
    Check({{"-d", "1", "-i", "2", "-p", "3", "-r", "1", "-d", "2"}, true, {6, 2, 3, 1}});
}

// "-bg" without "-r" fails only after the parse, since "-d 1" in the second row is still applied.
// The position of "-bg" on the line does not matter.
TEST_F(SetParametersTest, BackgroundModeNeedsAutorun) {
    Check({{"-bg"}, false, {}, true});
    Check({{"-bg", "-d", "1"}, false, {3, 1, 4, 0}, true});
    Check({{"-d", "1", "-bg", "-r", "3"}, true, {3, 1, 4, 3}, true});
}

// "-help", or "-h"/"-H" followed by any word (even "-7"), ends the process with status 0 as soon
// as it is reached. A later invalid word such as "-x" is never checked. EXPECT_EXIT runs the block
// in a child process, and stdout goes to /dev/null so the usage text stays out of the test log.
TEST_F(SetParametersTest, HelpOptionsPrintTheUsageAndEndWithStatus0) {
    const std::vector<std::vector<std::string>> lines = {
        {"-help"}, {"-h", "1"}, {"-H", "-7"}, {"-d", "2", "-help", "-x"}, {"-debug", "-h", "0"}};
    for (std::vector<std::string> words : lines) {
        words.insert(words.begin(), "ib_linux_arm32");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        Baseline record;
        int autorun = 0;
        // The text itself is checked against the real program's output.
        EXPECT_EXIT(
            {
                std::freopen("/dev/null", "w", stdout);
                SetParameters(static_cast<int>(words.size()), argv.data(), record, autorun);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// Only the exact, case-sensitive words "-debug" and "-bg" set the flags, wherever they stand,
// including in a value position as in "-i -debug 3"; repeats change nothing. This argv has no
// trailing null, and argc is its full size.
TEST(ModeFlagsTest, PreScanSeesEveryArgumentExactly) {
    struct Case {
        std::vector<std::string> args;
        bool debug;
        bool background;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"-debug"}, true, false},
        {{"-bg"}, false, true},
        {{"-i", "-debug", "3"}, true, false},
        {{"-r", "1", "-bg", "-debug", "-bg"}, true, true},
        {{"-DEBUG", "-Bg", "--bg", "-debug2", "debug"}, false, false},
    };
    for (const Case& c : cases) {
        DEBUG_MODE = false;
        BACKGROUND_MODE = false;
        std::vector<std::string> words = {"ib_linux_arm32"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        ScanModeFlags(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(DEBUG_MODE, c.debug);
        EXPECT_EQ(BACKGROUND_MODE, c.background);
    }
    DEBUG_MODE = false;
    BACKGROUND_MODE = false;
}

// Autorun values 1 to 3 each name a results file; any other value gives nullptr.
TEST(AutorunTest, ResultsFileByAutorunValue) {
    EXPECT_STREQ(AutorunFileName(1), "results_cpu.yml");
    EXPECT_STREQ(AutorunFileName(2), "results_memory.yml");
    EXPECT_STREQ(AutorunFileName(3), "results_all.yml");
    EXPECT_EQ(AutorunFileName(0), nullptr);
    EXPECT_EQ(AutorunFileName(4), nullptr);
}

}  // namespace
