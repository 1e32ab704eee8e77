// The results file as autorun leaves it: the real program, run unattended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestDir.h"
#include "app/ProgramRun.h"
#include "results/ResultsFileVerifier.h"

namespace {

TEST(AutorunResults, TheCpuSuiteLeavesAFileTheServiceAccepts) {
    ScopedTempDir work;
    std::vector<std::string> command = SplitWords(IB_EMULATOR);
    for (const char* word : {IB_PROGRAM, "-r", "1", "-d", "1", "-p", "1", "-bg"}) command.push_back(word);

    const ProgramResult run = RunProgram(command, work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");

    const std::string content = ReadWholeFile(work.path() + "/results_cpu.yml");
    const CheckedResultsFile checked = VerifyResultsFile(content);
    ASSERT_TRUE(checked.valid) << content;
    EXPECT_NE(checked.yaml.find("\n  NumTestProcesses: 1\n"), std::string::npos);
    // The memory suite did not run: its scores and mark stay at their cleared 0.
    for (const char* key : {"ME_ALLOC_S", "ME_READ_S", "ME_READ_L", "ME_WRITE", "ME_LARGE", "ME_LATENCY",
                            "ME_THREADED", "SUMM_ME"}) {
        EXPECT_NE(checked.yaml.find(std::string("\n  ") + key + ": 0\n"), std::string::npos) << key;
    }
}

}  // namespace
