// Command-line transcripts of the real program: the exact bytes on standard
// output and the exit status for each command line that ends before the
// screen starts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TestDir.h"

namespace {

const std::string kUsage =
    "\n"
    " ib_linux_arm32 [OPTIONS]\n"
    "\n"
    " OPTIONS:\n"
    "  -debug                      enable debug logging\n"
    "  -p, -P num                  set the num of test processes (between 1 to 1024)\n"
    "  -d, -D enum                 set the test duration length, enum values are:\n"
    "                              1 - Short\n"
    "                              2 - Medium\n"
    "                              3 - Long\n"
    "                              4 - Very Long\n"
    "  -i, -I num                  set the num of test iterations (between 1 to 100)\n"
    "  -r, -R enum                 enable autorun, enum values are:\n"
    "                              1 - CPU Suite only\n"
    "                              2 - Memory Suite only \n"
    "                              3 - All Suites\n"
    "  -h, -H, -help              display help message\n";
const std::string kInvalid = "error: invalid arguements supplied\n\n" + kUsage;

// Runs the program (under the emulator in the cross build) in a fresh
// working directory, where a debug log may appear.
ProgramResult RunIronbench(const std::vector<std::string>& args, const std::string& workDir) {
    std::vector<std::string> command = SplitWords(IB_EMULATOR);
    command.push_back(IB_PROGRAM);
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(command, workDir);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CommandLineTest, UsageTextIs750Bytes) { EXPECT_EQ(kUsage.size(), 750u); }

TEST(CommandLineTest, Transcripts) {
    struct Case {
        std::vector<std::string> args;
        const std::string& out;
        int status;
    };
    const std::vector<Case> cases = {
        // Help.
        {{"-help"}, kUsage, 0},
        {{"-h", "1"}, kUsage, 0},
        {{"-H", "-3"}, kUsage, 0},
        {{"-h", "1", "-x"}, kUsage, 0},
        {{"-help", "-x"}, kUsage, 0},
        {{"-debug", "-d", "1", "-debug", "-debug", "-debug", "-debug", "-debug", "-debug", "-help"}, kUsage, 0},
        // Values are read with strtol's rules; a valid one lets the parse go
        // on to the help option.
        {{"-i", " 4", "-help"}, kUsage, 0},
        {{"-i", "+4", "-help"}, kUsage, 0},
        {{"-i", "4x", "-help"}, kUsage, 0},
        {{"-i", "4.9", "-help"}, kUsage, 0},
        {{"-d", "1e3", "-help"}, kUsage, 0},
        {{"-p", "1024", "-d", "1", "-help"}, kUsage, 0},
        {{"-i", "0x10", "-help"}, kInvalid, 1},
        {{"-i", "-4", "-help"}, kInvalid, 1},
        {{"-i", "2147483648", "-help"}, kInvalid, 1},
        // Invalid command lines.
        {{"-h"}, kInvalid, 1},
        {{"-h", "abc"}, kInvalid, 1},
        {{"-p"}, kInvalid, 1},
        {{"-x", "1"}, kInvalid, 1},
        {{"-x", "1", "-help"}, kInvalid, 1},
        {{"--p", "4"}, kInvalid, 1},
        {{"-p", "0"}, kInvalid, 1},
        {{"-p", "1025"}, kInvalid, 1},
        {{"-i", "0"}, kInvalid, 1},
        {{"-i", "101"}, kInvalid, 1},
        {{"-d", "0"}, kInvalid, 1},
        {{"-d", "5"}, kInvalid, 1},
        {{"-r", "0"}, kInvalid, 1},
        {{"-r", "4"}, kInvalid, 1},
        {{"-i", "abc"}, kInvalid, 1},
        {{"-i", ""}, kInvalid, 1},
        {{"-i", "-debug", "3"}, kInvalid, 1},
        {std::vector<std::string>(11, "-debug"), kInvalid, 1},
        {{"-d", "1", "-d", "1", "-d", "1", "-d", "1", "-d", "1", "-help"}, kInvalid, 1},
        // Background mode has no keys to read: only for autoruns.
        {{"-bg"}, kInvalid, 1},
        {{"-bg", "-d", "1", "-i", "2"}, kInvalid, 1},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += "[" + a + "]";
        SCOPED_TRACE(name);
        ScopedTempDir dir;
        const ProgramResult result = RunIronbench(c.args, dir.path());
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, c.status);
    }
}

// The machine's facts are gathered, and logged, before the options are read.
TEST(CommandLineTest, DebugHelpLogsTheFactsBeforeTheUsage) {
    ScopedTempDir dir;
    const ProgramResult result = RunIronbench({"-help", "-debug"}, dir.path());
    EXPECT_EQ(result.out, kUsage);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(ReadFile(dir.path() + "/debug.log").find(": Ironbench Version: 11.0.1002\n"), std::string::npos);
}

TEST(CommandLineTest, WithoutDebugNoLogIsWritten) {
    ScopedTempDir dir;
    const ProgramResult result = RunIronbench({"-x", "1"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(std::ifstream(dir.path() + "/debug.log").good());
}

}  // namespace
