/*
 * Checks the nanosecond clock getTimeNSec against CLOCK_MONOTONIC, and checks the Logger that
 * appends to debug.log in the working directory. Each logged text becomes a line stamped with
 * seconds to six decimals and a colon. Logger adds its own newline, so a text that already ends in
 * one leaves an extra empty line. Lines from concurrent processes must stay whole, and a log that
 * cannot be opened drops the text with no output. The helpers read the log back and split each
 * line into stamp and text.
 */
#include "record/PerformanceTimer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestDir.h"

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits "<seconds with six decimals>: <text>" into its two parts; false when
// the line does not have that shape.
bool SplitLogLine(const std::string& line, double& seconds, std::string& text) {
    // For example, "12.345678: hi" gives 12.345678 and "hi". The first ": " ends the stamp, so the
    // text may contain one itself.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) return false;
    const std::string stamp = line.substr(0, colon);
    const size_t dot = stamp.find('.');
    // The integer part must not be empty and exactly six digits must follow the dot; any other
    // non-digit in the stamp rejects the line below.
    if (dot == std::string::npos || dot == 0 || stamp.size() - dot - 1 != 6) return false;
    for (size_t i = 0; i < stamp.size(); ++i) {
        if (i != dot && (stamp[i] < '0' || stamp[i] > '9')) return false;
    }
    seconds = std::stod(stamp);
    text = line.substr(colon + 2);
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    // getline drops the newlines, and a final newline adds no extra entry, so "a\n\n" gives "a"
    // and "".
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}
}  // namespace

TEST(ClockTest, ReadingsNeverDecreaseAndFollowTheMonotonicClock) {
    // 100000 back-to-back readings must never go backwards.
    int64_t previous = getTimeNSec();
    for (int i = 0; i < 100000; ++i) {
        const int64_t now = getTimeNSec();
        ASSERT_GE(now, previous);
        previous = now;
    }
    struct timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    const int64_t reading = getTimeNSec();
    struct timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    // Bracketing one reading between two clock_gettime calls ties it to CLOCK_MONOTONIC in
    // nanoseconds, not just to some steady clock.
    EXPECT_GE(reading, static_cast<int64_t>(before.tv_sec) * 1000000000LL + before.tv_nsec);
    EXPECT_LE(reading, static_cast<int64_t>(after.tv_sec) * 1000000000LL + after.tv_nsec);
}

TEST(LoggerTest, AppendsTimestampedLinesAfterExistingContent) {
    // ScopedWorkDir puts debug.log in a fresh directory for this test.
    ScopedWorkDir dir;
    {
        std::ofstream existing("debug.log");
        existing << "earlier run\n";
    }
    const double before = static_cast<double>(getTimeNSec()) / 1e9;
    Logger("Detect Model");
    Logger("");
    Logger("ends in newline\n");
    const double after = static_cast<double>(getTimeNSec()) / 1e9;

    const std::vector<std::string> lines = Lines(ReadFile("debug.log"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "earlier run");
    double t = 0.0;
    std::string text;
    ASSERT_TRUE(SplitLogLine(lines[1], t, text)) << lines[1];
    EXPECT_EQ(text, "Detect Model");
    // A microsecond of slack covers the stamp's six-decimal precision.
    EXPECT_GE(t, before - 1e-6);
    EXPECT_LE(t, after + 1e-6);
    ASSERT_TRUE(SplitLogLine(lines[2], t, text)) << lines[2];
    EXPECT_EQ(text, "");
    ASSERT_TRUE(SplitLogLine(lines[3], t, text)) << lines[3];
    EXPECT_EQ(text, "ends in newline");
    // The text's own newline plus the one Logger adds leave this empty line.
    EXPECT_EQ(lines[4], "");
}

TEST(LoggerTest, LinesOfConcurrentProcessesAreNeverSplit) {
    ScopedWorkDir dir;
    constexpr int kProcesses = 8;
    constexpr int kLines = 200;
    const std::string payload(300, 'x');
    // Flushing before fork keeps buffered output from being duplicated in the children.
    std::fflush(nullptr);
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each line is "worker N " plus 300 characters, long enough that a line written in
            // parts could interleave with another process's line.
            for (int i = 0; i < kLines; ++i) Logger("worker " + std::to_string(p) + " " + payload);
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    const std::vector<std::string> lines = Lines(ReadFile("debug.log"));
    // Exactly 1600 lines means none were merged, and the checks below confirm that each line is
    // whole and unmixed.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kProcesses * kLines));
    for (const std::string& line : lines) {
        double t = 0.0;
        std::string text;
        ASSERT_TRUE(SplitLogLine(line, t, text)) << line;
        ASSERT_EQ(text.size(), 9 + payload.size()) << line;
        ASSERT_EQ(text.compare(0, 7, "worker "), 0) << line;
        ASSERT_TRUE(text[7] >= '0' && text[7] <= '7') << line;
        ASSERT_EQ(text.substr(9), payload) << line;
    }
}

TEST(LoggerTest, StaysSilentWhenTheLogCannotBeOpened) {
    ScopedWorkDir dir;
    // A directory in the log's place cannot be opened for writing, even by root.
    ASSERT_EQ(mkdir("debug.log", 0755), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Neither stdout nor stderr may get an error report, and the directory must survive untouched.
    Logger("dropped");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    struct stat st;
    ASSERT_EQ(stat("debug.log", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}
