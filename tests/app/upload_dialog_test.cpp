// The upload dialog on a real curses screen whose terminal is a
// pseudo-terminal: keys are typed into it while the dialog waits, so pending
// input really is discarded; rows are read back from the screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CursesScreen.h"
#include "FakeRunners.h"
#include "TestDir.h"
#include "app/Main.h"
#include "app/Screen.h"
#include "app/UploadDialog.h"
#include "e2e/TmuxPane.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"
#include "results/LocalResultsServers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 33;
constexpr int kCols = 100;
constexpr char kQuestion[] = "Upload results to orvantis.example? [Y/n]:";
// Not a byte: a terminal resize while the question waits.
constexpr char kResize[] = "<resize>";

// A pseudo-terminal whose output is drained all the time (so the program can
// never block on a full terminal) and into which keys can be typed.
class PtyTerminal {
public:
    PtyTerminal() {
        winsize size{};
        size.ws_row = kRows;
        size.ws_col = kCols;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        in_ = fdopen(dup(slave_), "r");
        out_ = fdopen(dup(slave_), "w");
        drain_ = std::thread([this] { Drain(); });
    }
    ~PtyTerminal() {
        Hangup();
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        if (slave_ >= 0) close(slave_);
    }
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    bool ok() const { return in_ && out_; }
    FILE* input() const { return in_; }
    FILE* output() const { return out_; }

    std::size_t OutputSize() {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_.size();
    }
    // Waits until text has been written to the terminal after offset from.
    bool WaitForOutput(const std::string& text, std::size_t from, Clock::duration limit = 60s) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (output_.size() > from && output_.find(text, from) != std::string::npos) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    void Type(const std::string& keys) {
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "typing";
    }
    // Types keys before anything reads them and waits until the terminal
    // holds them as input.
    void TypeAhead(const std::string& keys) {
        const int before = Pending();
        Type(keys);
        const auto deadline = Clock::now() + 30s;
        while (Pending() < before + static_cast<int>(keys.size()) && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
    }
    // Bytes typed that nobody has read yet.
    int Pending() const {
        int n = -1;
        ioctl(slave_, FIONREAD, &n);
        return n;
    }
    // Waits until typed keys have been taken (read or discarded).
    void WaitUntilTaken() {
        const auto deadline = Clock::now() + 30s;
        while (Pending() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    }
    void Resize(int rows, int cols) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // The other end goes away, as when the terminal window is closed.
    void Hangup() {
        stop_ = true;
        if (drain_.joinable()) drain_.join();
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    void Drain() {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                output_.append(buf, static_cast<std::size_t>(n));
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    std::thread drain_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string output_;
};

class UploadDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(term_.ok());
        ASSERT_TRUE(screen_.ok());
        raw();
        noecho();
        DEBUG_MODE = false;
        std::filesystem::create_directories(uploadDir_);
        record_.m_cpuName = "Cortex-A7";
        record_.m_timeStamp = 20240102030405u;
        for (double& r : record_.m_results) r = 1.5;
        PrintMainScreen(record_);
    }
    void TearDown() override {
        DEBUG_MODE = false;
        GetUploadSettings() = UploadSettings{};
    }

    // Runs the dialog while a second thread answers its question: each key
    // is typed once the one before has been taken, the last one again until
    // the dialog is over (an answer typed just before the dialog discards
    // pending input would be lost). Empty keys: the question is not awaited.
    void RunDialog(const std::vector<std::string>& keys) {
        std::atomic<bool> over{false};
        const std::size_t from = term_.OutputSize();
        const pthread_t dialogThread = pthread_self();
        std::thread typist;
        if (!keys.empty()) {
            typist = std::thread([&] {
                if (!term_.WaitForOutput("[Y/n]:", from)) return;
                for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
                    std::this_thread::sleep_for(100ms);
                    if (keys[i] == kResize) {
                        term_.Resize(kRows + 2, kCols);
                        pthread_kill(dialogThread, SIGWINCH);
                    } else {
                        term_.Type(keys[i]);
                        term_.WaitUntilTaken();
                    }
                }
                for (int attempt = 0; attempt < 20 && !over; ++attempt) {
                    std::this_thread::sleep_for(100ms);
                    term_.Type(keys.back());
                    for (auto wait = Clock::now() + 5s; !over && Clock::now() < wait;) {
                        std::this_thread::sleep_for(10ms);
                    }
                }
            });
        }
        UploadResultsTo(record_, uploadDir_);
        over = true;
        if (typist.joinable()) typist.join();
    }

    // The service's FTP and HTTPS servers, started locally.
    void StartService() {
        const std::string ftpRoot = dir_.path() + "/ftp-root";
        std::filesystem::create_directories(ftpRoot);
        ASSERT_TRUE(ftp_.Start(dir_.path(), ftpRoot)) << ftp_.ErrorLog();
        ASSERT_TRUE(https_.Start(dir_.path())) << https_.ErrorLog();
    }

    std::vector<std::string> UploadedFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(uploadDir_)) names.push_back(e.path().string());
        return names;
    }

    PtyTerminal term_;
    CursesScreen screen_{kRows, kCols, term_.input(), term_.output()};
    ScopedTempDir dir_;
    const std::string uploadDir_ = dir_.path() + "/upload";
    Baseline record_;
    local_servers::LocalFtpServer ftp_;
    local_servers::LocalHttpsServer https_;
};

TEST_F(UploadDialogTest, DebugModeDoesNothingAtAll) {
    DEBUG_MODE = true;
    mvwaddstr(stdscr, 29, 0, "left from before");
    term_.TypeAhead("y");
    RunDialog({});
    EXPECT_EQ(CursesScreen::Row(29), "left from before");
    EXPECT_EQ(term_.Pending(), 1) << "no key may be read or discarded";
    EXPECT_FALSE(record_.m_uploaded);
}

TEST_F(UploadDialogTest, RefusesInOrderWithoutReadingAKey) {
    struct Case {
        const char* cpuName;
        bool uploaded;
        bool complete;
        const char* message;
    };
    const Case cases[] = {
        {"", false, false, "Unable to get CPU model, upload disabled"},
        {"", true, true, "Unable to get CPU model, upload disabled"},
        {"Cortex-A7", true, true, "Results Already Uploaded"},
        {"Cortex-A7", true, false, "Results Already Uploaded"},
        {"Cortex-A7", false, false, "All tests must be run before results can be uploaded"},
    };
    term_.TypeAhead("y");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        move(29, 0);
        wclrtoeol(stdscr);
        record_.m_cpuName = c.cpuName;
        record_.m_uploaded = c.uploaded;
        record_.m_results[15] = c.complete ? 1.5 : 0.0;
        RunDialog({});
        EXPECT_EQ(CursesScreen::Row(29), c.message);
        EXPECT_EQ(record_.m_uploaded, c.uploaded);
        EXPECT_EQ(term_.Pending(), 1);
    }
    EXPECT_TRUE(UploadedFiles().empty());
}

TEST_F(UploadDialogTest, OnlyNoOrYesEndsTheQuestion) {
    // Any upload fails at once: nothing listens where the service should be.
    local_servers::ServiceOverride service(local_servers::ClosedPort(), local_servers::ClosedPort(), "", 5);
    const std::vector<std::string> ignored = {"\r", "\n", "\x1b", "\x03", "q", " ", kResize};
    struct Case {
        const char* answer;
        const char* ending;
        const char* errors;
    };
    // In turn: a failed upload is asked for again at the next call.
    const Case cases[] = {
        {"Y", " uploading...  Upload Failed", "Couldn't connect to server"},
        {"n", " Upload Cancelled", ""},
        {"y", " uploading...  Upload Failed", "Couldn't connect to server"},
        {"N", " Upload Cancelled", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::vector<std::string> keys = ignored;
        keys.push_back(c.answer);
        // Cleared on the terminal too, so the question is written out anew.
        move(29, 0);
        wclrtoeol(stdscr);
        refresh();
        ::testing::internal::CaptureStderr();
        RunDialog(keys);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.errors);
        EXPECT_EQ(CursesScreen::Row(29), std::string(kQuestion) + c.ending);
        EXPECT_EQ(CursesScreen::Row(28), "Results not submitted");
        EXPECT_FALSE(record_.m_uploaded);
        // The resize reached the screen library as a key of its own.
        EXPECT_EQ(LINES, kRows + 2);
    }
    // The failed uploads saved their files; the cancelled ones nothing.
    EXPECT_EQ(UploadedFiles().size(), 2u);
}

TEST_F(UploadDialogTest, KeysTypedBeforeTheQuestionAreDiscarded) {
    term_.TypeAhead("y");
    RunDialog({"n"});
    EXPECT_EQ(CursesScreen::Row(29), std::string(kQuestion) + " Upload Cancelled");
    EXPECT_TRUE(UploadedFiles().empty());
}

// With the terminal gone no answer can ever come: the question ends instead
// of reading a failed input for ever.
TEST_F(UploadDialogTest, ALostTerminalEndsTheQuestion) {
    std::thread hangup([&] {
        if (term_.WaitForOutput("[Y/n]:", 0)) term_.Hangup();
    });
    UploadResultsTo(record_, uploadDir_);
    hangup.join();
    EXPECT_EQ(CursesScreen::Row(29), std::string(kQuestion) + " Upload Cancelled");
    EXPECT_FALSE(record_.m_uploaded);
    EXPECT_TRUE(UploadedFiles().empty());
}

TEST_F(UploadDialogTest, ASuccessfulUploadShowsTheResultPage) {
    if (!local_servers::PyftpdlibAvailable()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    ASSERT_NO_FATAL_FAILURE(StartService());
    https_.SetAnswer("Success: true\nDBId: 5\nfilenameSalt: 42\n");
    local_servers::ServiceOverride service(ftp_.port(), https_.port(), https_.caFile());

    RunDialog({"\r", "Y"});
    EXPECT_TRUE(record_.m_uploaded);
    EXPECT_EQ(CursesScreen::Row(28),
              "Results submitted: https://results.orvantis.example/baselines/V11/display.php?id=500042");
    EXPECT_EQ(CursesScreen::Row(29), "");
    EXPECT_EQ(UploadedFiles().size(), 1u);
    EXPECT_EQ(https_.Requests().size(), 1u);

    // Once uploaded, always uploaded: no second question, even after new runs.
    RunDialog({});
    EXPECT_EQ(CursesScreen::Row(29), "Results Already Uploaded");
    EXPECT_EQ(https_.Requests().size(), 1u);
}

// An announcement that never ends, a blank at a time or a flood of blanks, is
// given up on: the upload fails, and U may ask again.
TEST_F(UploadDialogTest, AnEndlessAnnouncementFailsTheUpload) {
    if (!local_servers::PyftpdlibAvailable()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    ASSERT_NO_FATAL_FAILURE(StartService());
    using Ending = local_servers::LocalHttpsServer::Ending;
    struct Case {
        const char* what;
        Ending ending;
        long transferSeconds;  // shortened only where the limit on time ends it
        const char* error;
    };
    const Case cases[] = {
        {"a blank at a time", Ending::Trickle, 10, "Timeout was reached"},
        {"a flood", Ending::Flood, UploadSettings().transferTimeoutSeconds,
         "Failed writing received data to disk/application"},
    };
    std::size_t announced = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        local_servers::ServiceOverride service(ftp_.port(), https_.port(), https_.caFile(), 30, c.transferSeconds);
        https_.SetAnswer("", c.ending);
        move(29, 0);
        wclrtoeol(stdscr);
        refresh();
        ::testing::internal::CaptureStderr();
        RunDialog({"y"});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error);
        EXPECT_EQ(https_.Requests().size(), ++announced) << "the file was sent and announced";
        EXPECT_FALSE(record_.m_uploaded);
        EXPECT_EQ(CursesScreen::Row(29), std::string(kQuestion) + " uploading...  Upload Failed");
        EXPECT_EQ(CursesScreen::Row(28), "Results not submitted");
    }
}

std::string uploadFolder;
void UploadIntoTestFolder(Baseline& record) { UploadResultsTo(record, uploadFolder); }

// The whole road through the key loop: A runs both suites (with runners that
// add known scores), the dialog offers itself, Y uploads to the local
// servers, and the result page stands on the screen.
TEST_F(UploadDialogTest, AfterACompleteRunTheKeyLoopOffersAndUploads) {
    if (!local_servers::PyftpdlibAvailable()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    ASSERT_NO_FATAL_FAILURE(StartService());
    https_.SetAnswer("Success: true\nDBId: 5\nfilenameSalt: 42\n");
    local_servers::ServiceOverride service(ftp_.port(), https_.port(), https_.caFile());

    fake::Reset();
    uploadFolder = uploadDir_;
    const ShellCalls calls = {fake::RunCpuTest, fake::UpdateCPUMark, fake::RunMemTest, fake::UpdateMemMark,
                              UploadIntoTestFolder};
    for (double& r : record_.m_results) r = 0.0;

    // The loop discards what was typed before it reads, so each key is typed
    // again until what it starts shows on the terminal.
    std::atomic<bool> over{false};
    std::thread typist([&] {
        const auto typeUntil = [&](const char* key, const std::string& shown) {
            for (int attempt = 0; attempt < 60 && !over; ++attempt) {
                term_.Type(key);
                if (term_.WaitForOutput(shown, 0, 1s)) return;
            }
        };
        typeUntil("a", "[Y/n]:");
        typeUntil("y", "display.php?id=500042");
        while (!over) typeUntil("\x1b", "\x01never shown");
    });
    EXPECT_EQ(RunKeyLoop(record_, calls), 0);
    over = true;
    typist.join();

    EXPECT_TRUE(record_.m_uploaded);
    EXPECT_EQ(CursesScreen::Row(28),
              "Results submitted: https://results.orvantis.example/baselines/V11/display.php?id=500042");
    EXPECT_EQ(https_.Requests().size(), 1u);
    EXPECT_EQ(UploadedFiles().size(), 1u);
    fake::Reset();
}

// The real program in tmux: U before any run refuses on the message row
// (the reason depends on whether this machine names its processor).
TEST(UploadDialogE2E, UBeforeAnyRunRefuses) {
    if (std::string(IB_PROGRAM).empty()) GTEST_SKIP() << "the curses end-to-end runs are for the native build";
    TmuxPane pane({});
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.WaitFor([](const Screen& s) { return RowOf(s, 31) == "Use ESC or CTRL-C to exit"; }));
    const bool noCpuModel = RowOf(pane.Capture(), 28) == "Results submission disabled";
    const std::string refusal = noCpuModel ? "Unable to get CPU model, upload disabled"
                                           : "All tests must be run before results can be uploaded";
    pane.Keys({"u"});
    EXPECT_TRUE(pane.WaitFor([&](const Screen& s) { return RowOf(s, 29) == refusal; })) << RowOf(pane.Capture(), 29);
    EXPECT_EQ(RowOf(pane.Capture(), 28), noCpuModel ? "Results submission disabled" : "Results not submitted");
    pane.Keys({"Escape"});
    EXPECT_TRUE(pane.WaitFor([](const Screen& s) { return HasLine(s, "exit status 0, terminal restored"); }));
}

}  // namespace
