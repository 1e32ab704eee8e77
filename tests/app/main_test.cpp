// The whole start-up through the library: background autoruns with runners
// that add known values, the results file by its bare name in the working
// directory, and the exit status of a run whose file could not be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FakeRunners.h"
#include "TestDir.h"
#include "app/Main.h"
#include "record/PerformanceTimer.h"
#include "record/ib.h"

namespace {

// Standard output of one call, through a file in place of descriptor 1.
class CapturedStdout {
public:
    CapturedStdout() : path_(dir_.path() + "/stdout") {
        std::fflush(stdout);
        saved_ = dup(1);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    ~CapturedStdout() { Restore(); }
    std::string Text() {
        Restore();
        std::ifstream in(path_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    ScopedTempDir dir_;
    std::string path_;
    int saved_ = -1;
};

class RunMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        // What a previous run in this process left behind.
        for (int& state : TestStatus) state = STATUS_DONE;
    }
    void TearDown() override {
        fake::Reset();
        DEBUG_MODE = false;
        BACKGROUND_MODE = false;
    }

    static int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "ib_linux_arm32");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return RunMain(static_cast<int>(args.size()), argv.data(), fake::kCalls);
    }
};

TEST_F(RunMainTest, BackgroundAutorunRunsItsSuiteAndSavesByBareName) {
    struct Case {
        const char* autorun;
        const char* file;
        int cpuRuns;
        int memRuns;
    };
    const Case cases[] = {
        {"1", "results_cpu.yml", 9 * 2, 0},
        {"2", "results_memory.yml", 0, 7 * 2},
        {"3", "results_all.yml", 9 * 2, 7 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fake::Reset();
        ScopedWorkDir work;
        CapturedStdout out;
        EXPECT_EQ(Run({"-bg", "-r", c.autorun, "-i", "2", "-d", "1"}), 0);
        // No screen in background mode: not a byte of it on the output.
        EXPECT_EQ(out.Text(), "");
        EXPECT_EQ(fake::Count("cpu"), c.cpuRuns);
        EXPECT_EQ(fake::Count("mem"), c.memRuns);
        EXPECT_EQ(fake::Count("upload"), 0);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
            files.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(files, std::vector<std::string>{c.file});
        DEBUG_MODE = false;
        BACKGROUND_MODE = false;
    }
}

// Every test starts as not run, whatever an earlier run left.
TEST_F(RunMainTest, StatesStartNotRun) {
    ScopedWorkDir work;
    CapturedStdout out;
    Run({"-r", "1", "-bg"});
    ASSERT_FALSE(fake::calls.empty());
    for (int id = 9; id < kNumTests; ++id) EXPECT_EQ(fake::calls.front().states[id], STATUS_NOT_RUN);
}

TEST_F(RunMainTest, AutorunWhoseResultsCannotBeWrittenEndsWithStatus1) {
    ScopedWorkDir work;
    // A directory in the file's place: no one can open it for writing.
    std::filesystem::create_directory("results_memory.yml");
    CapturedStdout out;
    EXPECT_EQ(Run({"-bg", "-r", "2"}), 1);
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(fake::Count("mem"), 7);
    EXPECT_TRUE(std::filesystem::is_directory("results_memory.yml"));
}

TEST_F(RunMainTest, InvalidCommandLineEndsBeforeAnythingRuns) {
    ScopedWorkDir work;
    CapturedStdout out;
    EXPECT_EQ(Run({"-bg", "-r", "1", "-i", "0"}), 1);
    EXPECT_EQ(out.Text().rfind("error: invalid arguements supplied\n\n\n ib_linux_arm32 [OPTIONS]\n", 0), 0u);
    EXPECT_TRUE(fake::calls.empty());
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

}  // namespace
