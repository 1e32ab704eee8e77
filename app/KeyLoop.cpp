#include "app/Main.h"
#include "app/Screen.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

#include <curses.h>

namespace {
constexpr int kKeyEscape = 27;
// Raw mode delivers CTRL-C as this byte instead of a signal.
constexpr int kKeyCtrlC = 3;
}  // namespace

void OfferUpload(Baseline& record, const ShellCalls& calls) {
    if (DEBUG_MODE) return;
    if (!record.m_uploaded && record.ResultsComplete()) calls.uploadResults(record);
}

int RunKeyLoop(Baseline& record, const ShellCalls& calls) {
    for (;;) {
        // Keys typed while a suite ran or a dialog was open are never acted on.
        flushinp();
        const int key = wgetch(stdscr);
        move(layout::kMessageRow, 0);
        wclrtoeol(stdscr);
        switch (key) {
            case 'A':
            case 'a':
                RunAllTests(record, calls);
                OfferUpload(record, calls);
                break;
            case 'C':
            case 'c':
                RunAllCPUTests(record, calls);
                OfferUpload(record, calls);
                break;
            case 'M':
            case 'm':
                RunAllMemTests(record, calls);
                OfferUpload(record, calls);
                break;
            case 'U':
            case 'u':
                calls.uploadResults(record);
                break;
            case KEY_RESIZE:
                clear();
                PrintMainScreen(record);
                PrintTestStatus(record);
                break;
            case kKeyEscape:
            case kKeyCtrlC:
                endwin();
                return 0;
            case ERR:
                // A blocking read fails only when the input is gone (end of
                // file, the terminal closed); reading on would spin forever.
                endwin();
                return 0;
            default:
                break;
        }
    }
}
