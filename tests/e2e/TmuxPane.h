// The real program in a tmux pane of a chosen size on a private server:
// keys go in with send-keys, the screen comes back with capture-pane.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestDir.h"
#include "tests/app/ProgramRun.h"

using Screen = std::vector<std::string>;

class TmuxPane {
public:
    // Runs the program with args in a shell that, once it has ended, prints
    // its exit status and whether the terminal's modes are as they were.
    TmuxPane(const std::vector<std::string>& args, int cols = 80, int rows = 33, bool inputFromNull = false)
        : socket_(dir_.path() + "/tmux.sock") {
        const std::string script = std::string("before=$(stty -g); \"$@\"") + (inputFromNull ? " </dev/null" : "") +
                                   "; s=$?; if [ \"$(stty -g)\" = \"$before\" ]; then t=restored; else t=changed; fi; "
                                   "echo \"exit status $s, terminal $t\"; exec sleep 600";
        std::vector<std::string> command = {"new-session", "-d", "-x", std::to_string(cols), "-y",
                                            std::to_string(rows), "-c", dir_.path(), "--", "/bin/sh", "-c",
                                            script, "sh", IB_PROGRAM};
        command.insert(command.end(), args.begin(), args.end());
        started_ = Tmux(command).status == 0;
    }
    ~TmuxPane() { Tmux({"kill-server"}); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool started() const { return started_; }
    const std::string& workDir() const { return dir_.path(); }

    Screen Capture() const {
        Screen rows;
        std::istringstream text(Tmux({"capture-pane", "-p"}).out);
        for (std::string line; std::getline(text, line);) rows.push_back(line);
        return rows;
    }
    void Keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> command = {"send-keys"};
        command.insert(command.end(), keys.begin(), keys.end());
        Tmux(command);
    }
    void Resize(int cols, int rows) const {
        Tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    }

    // Polls the pane until the condition holds; false after the time limit.
    bool WaitFor(const std::function<bool(const Screen&)>& condition, double seconds = 20.0) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (condition(Capture())) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    ProgramResult Tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
        return RunProgram(args);
    }

    ScopedTempDir dir_;
    std::string socket_;
    bool started_ = false;
};

inline std::string RowOf(const Screen& screen, size_t row) { return row < screen.size() ? screen[row] : ""; }

inline bool HasLine(const Screen& screen, const std::string& line) {
    for (const std::string& row : screen) {
        if (row == line) return true;
    }
    return false;
}
