// An unattended run without a screen: the CPU suite with the shortest
// duration and one process (its cheapest form) writes its results file by
// its bare name in the working directory and ends with status 0, leaving
// standard output untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestDir.h"
#include "tests/app/ProgramRun.h"

namespace {

TEST(AutorunE2E, BackgroundCpuSuiteWritesResultsCpuYml) {
    ScopedTempDir dir;
    const ProgramResult result = RunProgram({IB_PROGRAM, "-r", "1", "-bg", "-d", "1", "-p", "1"}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/results_cpu.yml"));
    EXPECT_GT(std::filesystem::file_size(dir.path() + "/results_cpu.yml"), 0u);
}

}  // namespace
