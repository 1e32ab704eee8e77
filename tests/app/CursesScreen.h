// A real curses screen of a chosen size for tests: the terminal output goes
// to /dev/null unless the test gives a terminal, keys come from a file the
// test chooses, and every row can be read back from the library's own copy
// of the screen. The library sets modes and discards pending input on the
// output's terminal, so a test of discarded keys gives the same terminal
// for both.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <curses.h>

class CursesScreen {
public:
    CursesScreen(int rows, int cols, FILE* input = nullptr, FILE* output = nullptr) {
        out_ = output != nullptr ? output : (ownOutput_ = std::fopen("/dev/null", "w"));
        in_ = input != nullptr ? input : (ownInput_ = std::fopen("/dev/null", "r"));
        if (out_ == nullptr || in_ == nullptr) return;
        screen_ = newterm("xterm", out_, in_);
        if (screen_ == nullptr) return;
        set_term(screen_);
        resizeterm(rows, cols);
    }
    ~CursesScreen() {
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
        if (ownInput_ != nullptr) std::fclose(ownInput_);
        if (ownOutput_ != nullptr) std::fclose(ownOutput_);
    }
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;

    bool ok() const { return screen_ != nullptr; }

    // The text of one row without its trailing blanks. The cursor is put
    // back where it stood, so drawing can go on after a look.
    static std::string Row(int row) {
        int y = 0;
        int x = 0;
        getyx(stdscr, y, x);
        std::string text(static_cast<size_t>(COLS) + 1, '\0');
        const int n = mvwinnstr(stdscr, row, 0, text.data(), COLS);
        wmove(stdscr, y, x);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    static std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int r = 0; r < LINES; ++r) rows.push_back(Row(r));
        return rows;
    }

private:
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    FILE* ownInput_ = nullptr;
    FILE* ownOutput_ = nullptr;
    SCREEN* screen_ = nullptr;
};
