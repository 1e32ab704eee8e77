// The key loop on a real curses screen: which key starts what, the upload
// offer after a run, the exit keys, the end of the input, the message row,
// and keys typed during a run (a pseudo-terminal, where pending input can
// be discarded).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "CursesScreen.h"
#include "FakeRunners.h"
#include "app/Main.h"
#include "app/Screen.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {

// The finished suites and dialogs in order: C and M for the CPU and memory
// marks (the end of a suite), U for the upload dialog.
std::string Summary() {
    std::string s;
    for (const fake::Call& c : fake::calls) {
        const char* letter = c.what == "cpu mark" ? "C" : c.what == "mem mark" ? "M" : c.what == "upload" ? "U" : "";
        if (*letter == '\0') continue;
        if (!s.empty()) s += ' ';
        s += letter;
    }
    return s;
}

class KeyLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        DEBUG_MODE = false;
        for (int& state : TestStatus) state = STATUS_NOT_RUN;
        record.m_cpuName = "Cortex-A7";
    }
    void TearDown() override {
        fake::Reset();
        DEBUG_MODE = false;
    }

    // Runs the loop on keys that wait in a pipe (a pipe keeps them all: only
    // a terminal's pending input can be discarded); with endOfInput the pipe
    // is closed after them.
    int RunKeys(const std::string& keys, bool endOfInput = false) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        if (endOfInput) close(fds[1]);
        FILE* in = fdopen(fds[0], "r");
        int status = -1;
        {
            CursesScreen screen(33, 80, in);
            EXPECT_TRUE(screen.ok());
            if (screen.ok()) {
                PrintMainScreen(record);
                PrintTestStatus(record);
                status = RunKeyLoop(record, fake::kCalls);
                lastRows = screen.Rows();
            }
        }
        std::fclose(in);
        if (!endOfInput) close(fds[1]);
        return status;
    }

    Baseline record;
    std::vector<std::string> lastRows;
};

TEST_F(KeyLoopTest, KeysStartSuitesAndOfferTheUploadWhenEverythingIsIn) {
    struct Case {
        const char* keys;
        bool uploadSucceeds;
        bool debug;
        const char* summary;
    };
    const Case cases[] = {
        {"x5\r\n q\x1b", false, false, ""},
        {"c\x1b", false, false, "C"},
        {"C\x1b", false, false, "C"},
        {"m\x1b", false, false, "M"},
        {"M\x1b", false, false, "M"},
        {"a\x1b", false, false, "C M U"},
        {"A\x1b", false, false, "C M U"},
        {"cm\x1b", false, false, "C M U"},
        {"cmc\x1b", false, false, "C M U C U"},
        {"cmc\x1b", true, false, "C M U C"},
        {"uU\x1b", false, false, "U U"},
        {"ac\x1b", false, true, "C M C"},
        {"u\x1b", false, true, "U"},
        {"\x03" "c", false, false, ""},
        // An arrow key starts with ESC: it ends the program.
        {"\x1b[Ac", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        fake::Reset();
        fake::uploadSucceeds = c.uploadSucceeds;
        DEBUG_MODE = c.debug;
        record.m_uploaded = false;
        for (double& r : record.m_results) r = 0.0;
        EXPECT_EQ(RunKeys(c.keys), 0);
        EXPECT_EQ(Summary(), c.summary);
    }
}

TEST_F(KeyLoopTest, EndOfInputEndsTheLoopInsteadOfSpinning) {
    EXPECT_EQ(RunKeys("", true), 0);
    EXPECT_EQ(Summary(), "");
    EXPECT_EQ(RunKeys("xc", true), 0);
    EXPECT_EQ(Summary(), "C");
}

TEST_F(KeyLoopTest, EveryKeyClearsTheMessageRowFirst) {
    std::vector<std::string> seen;
    fake::onCall = [&](const fake::Call&) {
        seen.push_back(CursesScreen::Row(layout::kMessageRow));
        mvwaddstr(stdscr, layout::kMessageRow, 0, "All tests must be run before results can be uploaded");
    };
    EXPECT_EQ(RunKeys("uxu\x1b"), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "");
    ASSERT_EQ(lastRows.size(), 33u);
    EXPECT_EQ(lastRows[layout::kMessageRow], "");
}

// A pseudo-terminal whose screen output is read and dropped, so the
// library's writes never fill it up.
class Terminal {
public:
    Terminal() {
        struct winsize size = {33, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
        struct termios raw;
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        in = fdopen(slave, "r");
        out = fdopen(dup(slave), "w");
        drain = std::thread([this] {
            char buffer[4096];
            while (!stop) {
                struct pollfd p = {master, POLLIN, 0};
                if (poll(&p, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
            }
        });
    }
    ~Terminal() {
        stop = true;
        if (drain.joinable()) drain.join();
        if (in != nullptr) std::fclose(in);
        if (out != nullptr) std::fclose(out);
        if (master >= 0) close(master);
    }
    bool ok() const { return in != nullptr && out != nullptr; }
    // Bytes typed but not yet read by the program.
    int Pending() const {
        int n = 0;
        ioctl(slave, FIONREAD, &n);
        return n;
    }
    bool Type(const char* key) const { return write(master, key, 1) == 1; }

    int master = -1;
    int slave = -1;
    FILE* in = nullptr;
    FILE* out = nullptr;

private:
    std::atomic<bool> stop{false};
    std::thread drain;
};

// Keys typed while a suite runs wait in the terminal's input and are thrown
// away before the next key is read: "m" must not start the memory suite.
TEST_F(KeyLoopTest, KeysTypedDuringARunAreDiscarded) {
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());

    std::atomic<bool> running{false};
    std::atomic<bool> typistStopped{false};
    std::atomic<bool> suiteOver{false};
    std::atomic<bool> loopOver{false};
    bool typedDuringRun = false;
    fake::onCall = [&](const fake::Call& c) {
        if (c.what == "cpu mark") suiteOver = true;
        if (c.what != "cpu" || running.exchange(true)) return;
        while (!typistStopped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int before = terminal.Pending();
        typedDuringRun = terminal.Type("m");
        for (int i = 0; i < 2000 && terminal.Pending() <= before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        typedDuringRun = typedDuringRun && terminal.Pending() > before;
    };

    // The loop discards what is pending before each read, so the typist
    // repeats a key until it has an effect: "c" until the suite starts, ESC
    // once the suite is over until the loop ends.
    std::thread typist([&] {
        while (!running) {
            terminal.Type("c");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        typistStopped = true;
        while (!suiteOver) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!loopOver) {
            terminal.Type("\x1b");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    int status = -1;
    {
        CursesScreen screen(33, 80, terminal.in, terminal.out);
        EXPECT_TRUE(screen.ok());
        if (screen.ok()) status = RunKeyLoop(record, fake::kCalls);
    }
    loopOver = true;
    typist.join();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(typedDuringRun);
    EXPECT_EQ(fake::Count("mem"), 0);
    EXPECT_GE(fake::Count("cpu mark"), 1);
}

// The terminal goes away while the loop waits for a key.
TEST_F(KeyLoopTest, ClosedTerminalEndsTheLoop) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    FILE* in = fdopen(slave, "r");
    ASSERT_NE(in, nullptr);
    std::thread hangUp([master] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        close(master);
    });
    int status = -1;
    {
        CursesScreen screen(33, 80, in);
        EXPECT_TRUE(screen.ok());
        if (screen.ok()) status = RunKeyLoop(record, fake::kCalls);
    }
    hangUp.join();
    std::fclose(in);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Summary(), "");
}

}  // namespace
