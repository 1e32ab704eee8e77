/*
 * Tests the system probes behind Baseline::GenerateBaseline: pure parsers for lscpu output, system
 * files and time stamps, the probes that feed them, and the full record against fixture machines.
 * Commands are steered by a fake lscpu script placed first on PATH, which serves canned output and
 * logs the locale and arguments of every run. File reads are steered by
 * SetSystemFilesRootForTesting pointing at a fixture tree. Scoped helpers set these and DEBUG_MODE
 * and undo them in their destructors, so declaring them before the Baseline keeps each test's
 * changes to itself.
 */
#include "record/SystemInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestDir.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {
namespace fs = std::filesystem;

// The fixture directory comes in as a compile-time macro; each machine folder holds lscpu.txt,
// lscpu-extended.txt and a root tree of system files.
const std::string kFixtures = IB_SYSINFO_FIXTURES;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    // Missing parent folders are created first, so a file deep under a fresh root can be written
    // in one call.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> SplitAtNewlines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Only the name pointer is kept, so the name must outlive the object; string literals do.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // getenv returned.
        if (hadOld_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool hadOld_ = false;
    std::string old_;
};

std::string CurrentPath() {
    const char* path = std::getenv("PATH");
    // Falls back to a minimal search path when PATH is unset, so the fake lscpu still sits in
    // front of the usual tools.
    return path ? path : "/usr/bin:/bin";
}

// A fake lscpu first on PATH: prints the given outputs for the summary and
// the extended table, and records the locale and arguments of every run.
class FakeLscpu {
public:
    FakeLscpu(const std::string& summary, const std::string& extended) {
        WriteFile(dir_.path() + "/summary.txt", summary);
        WriteFile(dir_.path() + "/extended.txt", extended);
        Install(dir_.path() + "/summary.txt", dir_.path() + "/extended.txt");
    }
    // A machine folder of the fixtures.
    explicit FakeLscpu(const std::string& machineDir) {
        Install(machineDir + "/lscpu.txt", machineDir + "/lscpu-extended.txt");
    }

    // One line per run: "<LC_ALL>|<arguments>".
    std::vector<std::string> Calls() const { return SplitAtNewlines(ReadFile(dir_.path() + "/calls.log")); }

private:
    void Install(const std::string& summary, const std::string& extended) {
        const std::string script = dir_.path() + "/lscpu";
        // The script appends "$LC_ALL|$*" to calls.log before anything else. It serves the summary
        // when given no arguments and the extended table when given exactly --all --extended; any
        // other arguments exit 1 with no output.
        WriteFile(script,
                  "#!/bin/sh\n"
                  "printf '%s|%s\\n' \"$LC_ALL\" \"$*\" >> '" + dir_.path() + "/calls.log'\n"
                  "case \"$*\" in\n"
                  "  '') exec cat '" + summary + "' ;;\n"
                  "  '--all --extended') exec cat '" + extended + "' ;;\n"
                  "esac\n"
                  "exit 1\n");
        // Without the execute bit the shell could not run the script as a command.
        chmod(script.c_str(), 0755);
        // Prepending the script's folder makes it win over any real lscpu; the old PATH comes back
        // when path_ is destroyed.
        path_ = std::make_unique<ScopedEnv>("PATH", dir_.path() + ":" + CurrentPath());
    }

    // dir_ is declared before path_, so path_ is destroyed first and PATH is restored before the
    // folder is removed.
    ScopedTempDir dir_;
    std::unique_ptr<ScopedEnv> path_;
};

// A PATH on which env exists but lscpu does not.
class NoLscpu {
public:
    NoLscpu() {
        // The only entry on PATH is a folder holding env, so env still resolves while any lookup
        // of lscpu fails.
        fs::create_symlink("/usr/bin/env", dir_.path() + "/env");
        path_ = std::make_unique<ScopedEnv>("PATH", dir_.path());
    }

private:
    ScopedTempDir dir_;
    std::unique_ptr<ScopedEnv> path_;
};

class ScopedFilesRoot {
public:
    explicit ScopedFilesRoot(const std::string& root) { SetSystemFilesRootForTesting(root); }
    // An empty root is the unset state, so an inner scope ends with no root rather than the outer
    // one.
    ~ScopedFilesRoot() { SetSystemFilesRootForTesting(""); }
};

class ScopedDebugMode {
public:
    // Probes log their steps to debug.log only while this global is set.
    ScopedDebugMode() { DEBUG_MODE = true; }
    ~ScopedDebugMode() { DEBUG_MODE = false; }
};

// The texts of ./debug.log without the time in front; the empty lines that
// a logged text ending in a newline leaves stay in.
std::vector<std::string> DebugLogTexts() {
    std::vector<std::string> texts;
    for (const std::string& line : SplitAtNewlines(ReadFile("debug.log"))) {
        // "<digits>.<six digits>: " in front of every logged text.
        const std::size_t dot = line.find_first_not_of("0123456789");
        // A stamp is digits, a dot, exactly six digits and ": ". In "12.345678: Detect Model" the
        // dot is at index 2, so the text starts at index 11. Lines without that shape, such as the
        // empty ones, are kept as they are.
        const bool stamped = dot != std::string::npos && dot > 0 && line.size() >= dot + 9 && line[dot] == '.' &&
                             line.find_first_not_of("0123456789", dot + 1) == dot + 7 &&
                             line.compare(dot + 7, 2, ": ") == 0;
        texts.push_back(stamped ? line.substr(dot + 9) : line);
    }
    return texts;
}

uint64_t SysinfoTotalBytes() {
    struct sysinfo info {};
    sysinfo(&info);
    // Both factors are widened before multiplying, so a 32-bit totalram times mem_unit cannot
    // wrap.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

// Splits a stamp into its digits' fields and back to calendar time.
std::time_t StampToTime(uint64_t stamp) {
    std::tm t{};
    // The stamp is YYYYMMDDhhmmss in decimal digits: 20240305070809 splits into 2024, 03, 05, 07,
    // 08 and 09, and timegm reads the fields as UTC, giving 1709622489.
    t.tm_sec = static_cast<int>(stamp % 100);
    t.tm_min = static_cast<int>(stamp / 100 % 100);
    t.tm_hour = static_cast<int>(stamp / 10000 % 100);
    t.tm_mday = static_cast<int>(stamp / 1000000 % 100);
    t.tm_mon = static_cast<int>(stamp / 100000000 % 100) - 1;
    t.tm_year = static_cast<int>(stamp / 10000000000ULL) - 1900;
    return timegm(&t);
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }
}  // namespace

TEST(RemoveSubstrsTest, ErasesEveryOccurrenceIncludingOnesAnErasureForms) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* want;
    };
    // Erasure repeats until the pattern is gone, so "((R)R)" loses its inner mark, the "(R)" left
    // behind is erased too, and nothing remains. Blanks around a mark stay, and an empty pattern
    // changes nothing.
    const Case cases[] = {
        {"Intel(R) Core(TM) i5", "(R)", "Intel Core(TM) i5"},
        {"Intel Core(TM) i5", "(TM)", "Intel Core i5"},
        {"((R)R)", "(R)", ""},
        {"(R)(R)x(R)", "(R)", "x"},
        {"a (R) b", "(R)", "a  b"},
        {"no marks", "(R)", "no marks"},
        {"(R", "(R)", "(R"},
        {"", "(R)", ""},
        {"kept whole", "", "kept whole"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(removeSubstrs(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
    }
}

TEST(SplitOutputLinesTest, CutsLikeFgetsIntoA1024ByteBuffer) {
    struct Case {
        const char* what;
        std::string output;
        std::vector<std::string> want;
    };
    // fgets with a 1024-byte buffer returns at most 1023 characters. 1022 characters plus the
    // newline fit in one piece, 1023 leave the newline to a piece of its own, and 2500 arrive as
    // 1023, 1023 and 454 plus the newline.
    const std::string exact = Repeat('a', 1022) + "\n";
    const std::string full = Repeat('b', 1023) + "\n";
    const std::string longer = Repeat('c', 2500) + "\n";
    // A NUL ends a piece as it would a C string, and the rest of that line up to its newline is
    // not returned.
    const Case cases[] = {
        {"empty", "", {}},
        {"newlines kept", "A: 1\nB: 2\n", {"A: 1\n", "B: 2\n"}},
        {"last line without newline", "A: 1\nB", {"A: 1\n", "B"}},
        {"empty lines", "\n\n", {"\n", "\n"}},
        {"1022 characters and newline fit", exact, {exact}},
        {"1023 characters leave the newline alone", full, {Repeat('b', 1023), "\n"}},
        {"long line in pieces", longer, {Repeat('c', 1023), Repeat('c', 1023), Repeat('c', 454) + "\n"}},
        {"NUL ends the piece", std::string("A: x\0y\nB\n", 9), {"A: x", "B\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitOutputLines(c.output), c.want) << c.what;
}

TEST(LscpuParserTest, StringFactsFollowKeyFormatAndLastYieldingLine) {
    using Parser = std::string (*)(const std::vector<std::string>&);
    struct Case {
        const char* what;
        Parser parse;
        std::string output;
        std::string want;
    };
    // "Model name: " is 12 characters, so the first 1023-character piece holds 1011 x's, and the
    // later pieces start with no key.
    const std::string overlong = "Model name: " + Repeat('x', 1500) + "\n";
    // A key counts only at the start of a piece and with its exact case. After the colon, blanks
    // and tabs are skipped but trailing blanks stay. A later non-blank value replaces an earlier
    // one, while an empty or blank value keeps it. "Flags: " plus 1016 f's fill a piece exactly,
    // so "Model name: Hidden" starts the next piece and is read as a line.
    const Case cases[] = {
        {"marks erased, blanks kept", ParseCpuName, "Model name:   Intel(R) Core(TM) i5-8250U CPU\n",
         "Intel Core i5-8250U CPU"},
        {"((R)R) erased whole", ParseCpuName, "Model name: ((R)R)\n", ""},
        {"second core type wins", ParseCpuName, "Model name: Cortex-A7\nFlags: x\nModel name: Cortex-A15\n",
         "Cortex-A15"},
        {"empty value keeps the earlier", ParseCpuName, "Model name: Cortex-A7\nModel name:\n", "Cortex-A7"},
        {"blank value keeps the earlier", ParseCpuName, "Model name: Cortex-A7\nModel name:    \n", "Cortex-A7"},
        {"empty value alone", ParseCpuName, "Model name:\n", ""},
        {"trailing blanks kept", ParseCpuName, "Model name: Cortex-A9  \n", "Cortex-A9  "},
        {"no blank needed", ParseCpuName, "Model name:Cortex-A9\n", "Cortex-A9"},
        {"tab separates", ParseCpuName, "Model name:\tCortex-A9\n", "Cortex-A9"},
        {"indented key not selected", ParseCpuName, "  Model name: Cortex-A9\n", ""},
        {"key is case-sensitive", ParseCpuName, "model name\t: ARMv7 Processor rev 4 (v7l)\n", ""},
        {"last line without newline", ParseCpuName, "Model name: Cortex-A9", "Cortex-A9"},
        {"overlong line arrives in pieces", ParseCpuName, overlong, Repeat('x', 1011)},
        {"piece starting with a key is a line", ParseCpuName,
         "Flags: " + Repeat('f', 1016) + "Model name: Hidden\n", "Hidden"},
        {"NUL ends the value", ParseCpuName, std::string("Model name: AB\0CD\n", 18), "AB"},
        {"vendor", ParseManufacturer, "Architecture: armv7l\nVendor ID:   ARM\n", "ARM"},
        {"vendor with blanks", ParseManufacturer, "Vendor ID: Marvell Technology  \n", "Marvell Technology  "},
        {"vendor missing", ParseManufacturer, "Model name: Cortex-A53\n", ""},
        {"architecture is one word", ParseArchitecture, "Architecture:        armv7l extra\n", "armv7l"},
        {"architecture last wins", ParseArchitecture, "Architecture: armv6l\nArchitecture: armv7l\n", "armv7l"},
        {"architecture empty", ParseArchitecture, "Architecture:\n", ""},
        {"no output", ParseArchitecture, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.parse(SplitOutputLines(c.output)), c.want) << c.what;
}

TEST(LscpuParserTest, NumberFactsKeepDefaultsOnLinesThatDoNotParse) {
    using Parser = int (*)(const std::vector<std::string>&);
    struct Case {
        const char* what;
        Parser parse;
        const char* output;
        int want;
    };
    // Numbers take the integer part of the value. A value that does not parse, such as "-" or
    // "unknown", keeps the earlier number or the default of 0 MHz and 1 socket. "CPU max MHz" is a
    // different key from "CPU MHz".
    const Case cases[] = {
        {"MHz integer part", ParseCpuMHz, "CPU MHz:             1199.998\n", 1199},
        {"max MHz is another key", ParseCpuMHz, "CPU max MHz: 1200.0000\nCPU min MHz: 600.0000\n", 0},
        {"MHz last yielding", ParseCpuMHz, "CPU MHz: 800.000\nCPU MHz: unknown\n", 800},
        {"MHz missing", ParseCpuMHz, "", 0},
        {"sockets", ParseNumSockets, "Socket(s):           2\n", 2},
        {"dash stays default", ParseNumSockets, "Socket(s): -\n", 1},
        {"dash keeps earlier", ParseNumSockets, "Socket(s): 2\nSocket(s): -\n", 2},
        {"sockets missing", ParseNumSockets, "CPU(s): 4\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.parse(SplitOutputLines(c.output)), c.want) << c.what;
}

TEST(FileParserTest, ModelOsAndKernelTakeTheirFieldAndCutAt255) {
    using Parser = std::string (*)(std::string_view);
    struct Case {
        const char* what;
        Parser parse;
        std::string text;
        std::string want;
    };
    const std::string x300 = Repeat('x', 300);
    // Model text stops at a NUL, newline or double quote. PRETTY_NAME needs a quote right after
    // the equals sign, and a later quoted non-empty value wins. The kernel is the word after
    // "Linux version " at the start of a line. All three are cut at 255 characters.
    const Case cases[] = {
        {"NUL-ended model", ParseModelName, std::string("Raspberry Pi 3 Model B Rev 1.2\0", 31),
         "Raspberry Pi 3 Model B Rev 1.2"},
        {"model stops at NUL", ParseModelName, std::string("ab\0cd\n", 6), "ab"},
        {"model first line only", ParseModelName, "Board A\nBoard B\n", "Board A"},
        {"model stops at a quote", ParseModelName, "Board \"X\"", "Board "},
        {"model starting with a quote", ParseModelName, "\"Board\"", ""},
        {"model leading blanks kept", ParseModelName, "  Board", "  Board"},
        {"model empty file", ParseModelName, "", ""},
        {"model cut at 255", ParseModelName, x300, Repeat('x', 255)},
        {"quoted pretty name", ParseOsName,
         "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"unquoted pretty name gives nothing", ParseOsName, "PRETTY_NAME=Debian GNU/Linux 12\n", ""},
        {"unquoted keeps the earlier", ParseOsName, "PRETTY_NAME=\"A\"\nPRETTY_NAME=B\n", "A"},
        {"later quoted wins", ParseOsName, "PRETTY_NAME=\"A\"\nPRETTY_NAME=\"B\"\n", "B"},
        {"empty quotes keep the earlier", ParseOsName, "PRETTY_NAME=\"A\"\nPRETTY_NAME=\"\"\n", "A"},
        {"indented line does not parse", ParseOsName, "  PRETTY_NAME=\"A\"\n", ""},
        {"other key containing the name", ParseOsName, "ARMBIAN_PRETTY_NAME=\"Armbian\"\n", ""},
        {"no newline at the end", ParseOsName, "PRETTY_NAME=\"Alpine Linux v3.19\"", "Alpine Linux v3.19"},
        {"unclosed quote runs to the end", ParseOsName, "PRETTY_NAME=\"Open end\n", "Open end"},
        {"pretty name cut at 255", ParseOsName, "PRETTY_NAME=\"" + x300 + "\"\n", Repeat('x', 255)},
        {"kernel release", ParseKernel,
         "Linux version 5.15.0-1034-raspi (buildd@bos02-arm64-013) (gcc (Ubuntu 11.3.0) 11.3.0) #37-Ubuntu SMP\n",
         "5.15.0-1034-raspi"},
        {"kernel line without release", ParseKernel, "Linux version\n", ""},
        {"kernel text elsewhere in the line", ParseKernel, "The Linux version 6.1\n", ""},
        {"kernel missing", ParseKernel, "", ""},
        {"kernel cut at 255", ParseKernel, "Linux version " + x300 + " (x)\n", Repeat('x', 255)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.parse(c.text), c.want) << c.what;
}

TEST(FileParserTest, MaxFrequencyIsKilohertzDividedDown) {
    struct Case {
        const char* text;
        int want;
    };
    // The file holds kilohertz, divided by 1000 with the remainder dropped: 1999 gives 1 and 600
    // gives 0. Leading blanks are skipped, and text that does not parse or does not fit an int
    // gives 0.
    const Case cases[] = {
        {"1500000\n", 1500}, {"600\n", 0},  {"1999\n", 1}, {"  2000000", 2000},
        {"", 0},             {"abc\n", 0}, {"99999999999\n", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCpuMaxFreqMHz(c.text), c.want) << c.text;
}

TEST(CoreCountParserTest, SummaryAndItsDivision) {
    struct Case {
        const char* output;
        int cpus;
        int threadsPerCore;
        int cores;
    };
    // Cores are CPU(s) divided by Thread(s) per core, both defaulting to 1: 8 over 2 gives 4 and 6
    // over 4 gives 1. Zero threads per core gives the CPU count back, and INT_MIN over -1 gives
    // INT_MAX instead of overflowing.
    const Case cases[] = {
        {"CPU(s): 8\nThread(s) per core: 2\n", 8, 2, 4},
        {"CPU(s): 6\nThread(s) per core: 4\n", 6, 4, 1},
        {"CPU(s): 1\n", 1, 1, 1},
        {"", 1, 1, 1},
        // Lines whose keys merely begin like the summary's are not taken.
        {"CPU(s): 4\nOn-line CPU(s) list: 0-3\nNUMA node0 CPU(s): 0-3\nCPU(s) scaling MHz: 100%\n", 4, 1, 4},
        {"Thread(s) per core: 2\nThread(s) per core: -\nCPU(s): 8\n", 8, 2, 4},
        // Nonsense summaries must not divide by zero or overflow.
        {"CPU(s): 4\nThread(s) per core: 0\n", 4, 0, 4},
        {"CPU(s): -2147483648\nThread(s) per core: -1\n", INT_MIN, -1, INT_MAX},
    };
    for (const Case& c : cases) {
        const CoreSummary summary = ParseCoreSummary(SplitOutputLines(c.output));
        EXPECT_EQ(summary.cpus, c.cpus) << c.output;
        EXPECT_EQ(summary.threadsPerCore, c.threadsPerCore) << c.output;
        EXPECT_EQ(CoresFromSummary(summary), c.cores) << c.output;
    }
}

TEST(CoreCountParserTest, CoreColumnAndLargestCoreNumber) {
    struct Case {
        const char* what;
        const char* table;
        int col;
        int max;
    };
    // The column is the header position of CORE, or -1 if there is none. The largest value in that
    // column is taken over rows long enough to reach it; a dash counts as 0, and a trailing
    // newline on the last column still parses.
    const Case cases[] = {
        {"four cores", "CPU NODE SOCKET CORE L1d:L1i:L2:L3 ONLINE\n0 0 0 0 0:0:0:0 yes\n1 0 0 1 1:1:1:0 yes\n"
                       "2 0 0 2 2:2:2:0 yes\n3 0 0 3 3:3:3:0 yes\n", 3, 3},
        {"two threads per core", "CPU CORE\n0 0\n1 0\n2 1\n3 1\n4 2\n5 2\n6 3\n7 3\n", 1, 3},
        {"single core", "CPU SOCKET CORE ONLINE\n  0      0    0 yes\n", 2, 0},
        {"short row skipped, dash counts 0", "CPU NODE SOCKET CORE ONLINE\n0 0 0 2 yes\n1 0 0\n2 0 0 - no\n", 3, 2},
        {"CORE first", "CORE CPU\n5 0\n2 1\n", 0, 5},
        {"CORE last keeps the newline", "CPU CORE\n0 1\n", 1, 1},
        {"tabs separate", "CPU\tCORE\n0\t6\n", 1, 6},
        {"no CORE column", "CPU ONLINE MAXMHZ    MINMHZ\n0   yes    1000.0000 300.0000\n", -1, 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = SplitOutputLines(c.table);
        EXPECT_EQ(FindCoreColumn(lines.front()), c.col) << c.what;
        if (c.col >= 0) {
            EXPECT_EQ(MaxCoreNumber(lines, c.col), c.max) << c.what;
        }
    }
    // Tokens split on runs of blanks and tabs, and the last one keeps the line's newline.
    EXPECT_EQ(SplitTableTokens("  0\t 1  2\n"), (std::vector<std::string>{"0", "1", "2\n"}));
    // Core numbers start at 0, so the count is the largest number plus one, held at INT_MAX.
    EXPECT_EQ(CoresFromMaxCoreNumber(3), 4);
    EXPECT_EQ(CoresFromMaxCoreNumber(INT_MAX), INT_MAX);
}

TEST(MemoryTest, TotalIsFormedIn64BitsAndShiftedToMiB) {
    // 2000000 pages of 4096 bytes make 8192000000 bytes, which is past 32 bits; shifting right by
    // 20 gives 7812 MiB, and the half MiB is dropped.
    EXPECT_EQ(MemoryTotalBytes(2000000UL, 4096U), 8192000000ULL);
    EXPECT_EQ(MemoryBytesToMiB(8192000000ULL), 7812);
    EXPECT_EQ(MemoryTotalBytes(4294967295UL, 1U), 4294967295ULL);
    EXPECT_EQ(MemoryBytesToMiB(1048575ULL), 0);
    EXPECT_EQ(GetMemoryTotal(), MemoryBytesToMiB(SysinfoTotalBytes()));
    EXPECT_GT(GetMemoryTotal(), 0);
}

TEST(TimeStampTest, DigitsReadTheUtcDateAndTime) {
    struct Case {
        std::time_t t;
        uint64_t want;
    };
    // Stamps read the UTC calendar: time 0 is 19700101000000, and the largest 32-bit time,
    // 2147483647, is 20380119031407.
    const Case cases[] = {
        {1709622489, 20240305070809ULL},
        {0, 19700101000000ULL},
        {978307199, 20001231235959ULL},
        {2147483647, 20380119031407ULL},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeStampAt(c.t), c.want) << c.t;
}

TEST(TimeStampTest, GetTimeStampIsNow) {
    const std::time_t before = std::time(nullptr);
    const uint64_t stamp = GetTimeStamp();
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(std::to_string(stamp).size(), 14u);
    // Turning the stamp into a time and back gives the same digits only if every field was in
    // range.
    EXPECT_EQ(TimeStampAt(StampToTime(stamp)), stamp);  // every field in its range
    EXPECT_GE(StampToTime(stamp), before);
    EXPECT_LE(StampToTime(stamp), after);
}

// Every probe against the machines of the fixtures, through the real file
// reads and a real popen of the fake lscpu.
TEST(GenerateBaselineTest, FillsTheFactsOfEachFixtureMachine) {
    struct Case {
        const char* machine;
        const char* device;
        const char* cpuName;
        const char* manufacturer;
        const char* osName;
        const char* kernel;
        const char* architecture;
        int frequency;
        int sockets;
        int cores;
    };
    const Case cases[] = {
        {"rpi3b-raspbian11", "Raspberry Pi 3 Model B Rev 1.2", "Cortex-A53", "ARM",
         "Raspbian GNU/Linux 11 (bullseye)", "5.15.84-v7+", "armv7l", 1200, 1, 4},
        {"odroid-xu4-armbian", "Hardkernel Odroid XU4", "Cortex-A15", "ARM", "Armbian 24.2.1 bookworm",
         "6.6.16-current-odroidxu4", "armv7l", 1500, 1, 8},
        {"beaglebone-black-debian9", "TI AM335x BeagleBone Black", "ARMv7 Processor rev 2 (v7l)", "",
         "Debian GNU/Linux 9 (stretch)", "4.14.71-ti-r80", "armv7l", 1000, 1, 1},
        {"x86-laptop-ubuntu1804", "", "Intel Core i5-8250U CPU @ 1.60GHz", "GenuineIntel", "Ubuntu 18.04.6 LTS",
         "5.4.0-150-generic", "x86_64", 3400, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        // Each case points lscpu and the files root at one machine folder; memory, logical CPUs
        // and the time stamp still come from the host.
        const std::string dir = kFixtures + "/" + c.machine;
        FakeLscpu lscpu(dir);
        ScopedFilesRoot root(dir + "/root");
        Baseline record;
        const std::time_t before = std::time(nullptr);
        record.GenerateBaseline();
        const std::time_t after = std::time(nullptr);

        EXPECT_EQ(record.m_device, c.device);
        EXPECT_EQ(record.m_cpuName, c.cpuName);
        EXPECT_EQ(record.m_manufacturer, c.manufacturer);
        EXPECT_EQ(record.m_osName, c.osName);
        EXPECT_EQ(record.m_kernel, c.kernel);
        EXPECT_EQ(record.m_architecture, c.architecture);
        EXPECT_EQ(record.m_cpuFrequency, c.frequency);
        EXPECT_EQ(record.m_numSockets, c.sockets);
        EXPECT_EQ(record.m_numCores, c.cores);
        EXPECT_EQ(record.m_memory, MemoryBytesToMiB(SysinfoTotalBytes()));
        // The record runs one test process per logical CPU, as the host reports them.
        EXPECT_EQ(record.m_numLogicals, static_cast<int>(std::thread::hardware_concurrency()));
        EXPECT_EQ(record.m_numTestProcesses, record.m_numLogicals);
        EXPECT_GE(StampToTime(record.m_timeStamp), before);
        EXPECT_LE(StampToTime(record.m_timeStamp), after);
    }
}

TEST(GenerateBaselineTest, RunsEachCommandAfreshInTheCLocale) {
    const std::string dir = kFixtures + "/rpi3b-raspbian11";
    FakeLscpu lscpu(dir);
    ScopedFilesRoot root(dir + "/root");
    Baseline record;
    record.GenerateBaseline();
    // Name, vendor, architecture, sockets, core summary; the frequency came from sysfs.
    EXPECT_EQ(lscpu.Calls(), (std::vector<std::string>{"C|", "C|", "C|", "C|", "C|", "C|--all --extended",
                                                       "C|--all --extended"}));
}

TEST(GenerateBaselineTest, DebugLogFollowsTheOrderOfTheProbes) {
    ScopedWorkDir work;
    const std::string dir = kFixtures + "/rpi3b-raspbian11";
    FakeLscpu lscpu(dir);
    ScopedFilesRoot root(dir + "/root");
    ScopedDebugMode debug;
    Baseline record;
    record.GenerateBaseline();

    std::vector<std::string> want = {
        "Ironbench Version: 11.0.1002",
        "Detect Model", "Raspberry Pi 3 Model B Rev 1.2",
        "Detect CPU Name", "Cortex-A53",
        "Detect Manufacturer", "ARM",
        "Detect OS", "Raspbian GNU/Linux 11 (bullseye)",
        "Detect Kernel", "5.15.84-v7+",
        "Detect Architecture", "armv7l",
        "Detect Memory", std::to_string(SysinfoTotalBytes()),
        "Detect CPU Frequency", "1200",
        "Detect cpu sockets", "1",
        "Detect cpu cores",
    };
    // The column search logs lines up to the header; the second listing logs
    // every line. Each raw line keeps its newline, so an empty line follows it.
    const std::vector<std::string> table = SplitAtNewlines(ReadFile(dir + "/lscpu-extended.txt"));
    // The search stops at the header line, which is logged with its newline before the index.
    want.insert(want.end(), {table[0], "", "CORE column index: 2"});
    for (const std::string& line : table) want.insert(want.end(), {line, ""});
    want.push_back("No. of Cores: 4");
    EXPECT_EQ(DebugLogTexts(), want);
}

TEST(GenerateBaselineTest, WritesNoDebugLogOutsideDebugMode) {
    ScopedWorkDir work;
    const std::string dir = kFixtures + "/rpi3b-raspbian11";
    FakeLscpu lscpu(dir);
    ScopedFilesRoot root(dir + "/root");
    Baseline record;
    record.GenerateBaseline();
    // Outside debug mode no log file appears, yet the core count is still found.
    EXPECT_FALSE(fs::exists("debug.log"));
    EXPECT_EQ(record.m_numCores, 4);
}

TEST(GenerateBaselineTest, WithoutLscpuTheCommandFactsKeepTheirDefaults) {
    const std::string dir = kFixtures + "/rpi3b-raspbian11";
    // With lscpu unreachable every command fact keeps its default, while the files under the
    // fixture root still supply the model and the frequency.
    NoLscpu path;
    ScopedFilesRoot root(dir + "/root");
    Baseline record;
    record.GenerateBaseline();
    EXPECT_EQ(record.m_cpuName, "");
    EXPECT_EQ(record.m_manufacturer, "");
    EXPECT_EQ(record.m_architecture, "");
    EXPECT_EQ(record.m_numSockets, 1);
    EXPECT_EQ(record.m_numCores, 1);
    EXPECT_EQ(record.m_cpuFrequency, 1200);  // sysfs still answers
    EXPECT_EQ(record.m_device, "Raspberry Pi 3 Model B Rev 1.2");

    // An empty root leaves no system files, so with lscpu also absent the file probes give 0 and
    // empty text.
    ScopedTempDir empty;
    ScopedFilesRoot noFiles(empty.path());
    EXPECT_EQ(GetCpuFrequency(), 0);
    EXPECT_EQ(GetModelName(), "");
    EXPECT_EQ(GetOS(), "");
    EXPECT_EQ(GetKernel(), "");
}

TEST(CpuFrequencyProbeTest, SysfsFirstThenTheCpuMhzLine) {
    struct Case {
        const char* what;
        const char* sysfs;  // nullptr: no such file
        int want;
        std::size_t lscpuRuns;
    };
    // The sysfs maximum is used when it gives at least 1 MHz, with no lscpu run. When it is below
    // that, unparsable or missing, one lscpu run supplies CPU MHz 1199.998 as 1199.
    const Case cases[] = {
        {"sysfs answers alone", "1500000\n", 1500, 0},
        {"below 1 MHz asks lscpu", "600\n", 1199, 1},
        {"unreadable asks lscpu", "n/a\n", 1199, 1},
        {"missing asks lscpu", nullptr, 1199, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir files;
        // kCpuMaxFreqPath is appended to the temporary root, placing the file where the probe
        // looks under that root.
        if (c.sysfs) WriteFile(files.path() + kCpuMaxFreqPath, c.sysfs);
        ScopedFilesRoot root(files.path());
        FakeLscpu lscpu("CPU MHz:             1199.998\nCPU max MHz:         1500.0000\n", "");
        EXPECT_EQ(GetCpuFrequency(), c.want);
        EXPECT_EQ(lscpu.Calls().size(), c.lscpuRuns);
    }
}

TEST(CoreCountProbeTest, ExtendedTableFirstThenTheSummary) {
    struct Case {
        const char* what;
        std::string summary;
        std::string extended;
        int want;
        std::size_t extendedRuns;
    };
    const std::string header = "CPU NODE SOCKET CORE L1d:L1i:L2:L3 ONLINE MAXMHZ    MINMHZ\n";
    // The summary always runs first. A table with a CORE column runs twice and gives the largest
    // core number plus one, unless that is a single core, in which case the summary's count is
    // used. Without a CORE column, or with no table output, the table runs once and the summary
    // decides. With no summary, CORE values 5 and 2 give 6.
    const Case cases[] = {
        {"cores 0 to 3", "CPU(s): 4\n",
         header + "0 0 0 0 0:0:0:0 yes 1200 600\n1 0 0 1 1:1:1:0 yes 1200 600\n"
                  "2 0 0 2 2:2:2:0 yes 1200 600\n3 0 0 3 3:3:3:0 yes 1200 600\n", 4, 2},
        {"two threads per core", "CPU(s): 8\nThread(s) per core: 2\n",
         "CPU CORE\n0 0\n1 0\n2 1\n3 1\n4 2\n5 2\n6 3\n7 3\n", 4, 2},
        {"single core takes the summary", "CPU(s): 1\n", "CPU SOCKET CORE ONLINE\n0 0 0 yes\n", 1, 2},
        {"no CORE column 8/2", "CPU(s): 8\nThread(s) per core: 2\n", "CPU ONLINE\n0 yes\n", 4, 1},
        {"no CORE column 6/4", "CPU(s): 6\nThread(s) per core: 4\n", "CPU ONLINE\n0 yes\n", 1, 1},
        {"short row and dash", "CPU(s): 4\n", "CPU NODE SOCKET CORE\n0 0 0 0\n1 0\n2 0 0 -\n3 0 0 3\n", 4, 2},
        {"CORE first", "", "CORE CPU\n5 0\n2 1\n", 6, 2},
        {"no extended output", "CPU(s): 2\n", "", 2, 1},
        {"zero threads per core", "CPU(s): 4\nThread(s) per core: 0\n", "CPU ONLINE\n", 4, 1},
        {"largest core number stays in range", "", "CPU CORE\n0 2147483647\n", INT_MAX, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLscpu lscpu(c.summary, c.extended);
        EXPECT_EQ(GetNumCores(), c.want);
        const std::vector<std::string> calls = lscpu.Calls();
        ASSERT_EQ(calls.size(), 1 + c.extendedRuns);
        EXPECT_EQ(calls[0], "C|");
        for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i], "C|--all --extended");
    }
}

TEST(CoreCountProbeTest, DebugLinesOfTheFallback) {
    struct Case {
        const char* what;
        std::string extended;
        std::vector<std::string> want;
    };
    // Without a CORE column the search logs every line and then -1. With one, the second listing
    // follows and a count of 1 is logged before the summary's 2 replaces it. The summary's answer
    // ends each log as a bare number.
    const Case cases[] = {
        {"no CORE column", "CPU ONLINE\n0 yes\n",
         {"Detect cpu cores", "CPU ONLINE", "", "0 yes", "", "CORE column index: -1", "2"}},
        {"largest core 0", "CPU CORE\n0 0\n",
         {"Detect cpu cores", "CPU CORE", "", "CORE column index: 1", "CPU CORE", "", "0 0", "", "No. of Cores: 1",
          "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedWorkDir work;
        FakeLscpu lscpu("CPU(s): 2\n", c.extended);
        ScopedDebugMode debug;
        EXPECT_EQ(GetNumCores(), 2);
        EXPECT_EQ(DebugLogTexts(), c.want);
    }
}

// The real fgets loop splits a long line exactly as the text parsers assume.
TEST(CommandReaderTest, LongLinesArriveInPiecesThroughThePipe) {
    // "Flags: " plus 1016 f's fill one 1023-character piece, so "Model name: Hidden" begins a
    // piece. "Vendor ID: " is 11 characters, which leaves 1012 v's in its first piece and the rest
    // in later pieces without the key.
    const std::string output = "Architecture: armv7l\nFlags: " + Repeat('f', 1016) + "Model name: Hidden\n" +
                               "Vendor ID: " + Repeat('v', 2000) + "\n";
    FakeLscpu lscpu(output, "");
    EXPECT_EQ(GetCpuName(), "Hidden");
    EXPECT_EQ(GetManufacturer(), Repeat('v', 1012));
    EXPECT_EQ(GetArchitecture(), "armv7l");
    // The real pipe reader and SplitOutputLines must cut the text the same way, so their results
    // match.
    EXPECT_EQ(GetManufacturer(), ParseManufacturer(SplitOutputLines(output)));
}

// On the machine the tests run on (under qemu that is the host's lscpu and
// kernel), only what holds everywhere.
TEST(RealMachineTest, ProbesGiveSaneValues) {
    // Only bounds that hold on any machine are checked, and the CPU name must come back with its
    // (R) marks erased.
    EXPECT_GE(GetNumSockets(), 1);
    EXPECT_GE(GetNumCores(), 1);
    EXPECT_GE(GetCpuFrequency(), 0);
    EXPECT_GT(GetMemoryTotal(), 0);
    EXPECT_EQ(GetCpuName().find("(R)"), std::string::npos);
}
