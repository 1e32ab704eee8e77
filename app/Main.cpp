#include "app/Main.h"

#include <cstdio>

#include "app/Screen.h"
#include "record/Baseline.h"
#include "record/ib.h"

#include <curses.h>

bool BACKGROUND_MODE = false;

namespace {

struct Autorun {
    void (*run)(Baseline&, const ShellCalls&);
    const char* resultsFile;  // written in the working directory
};

// Indexed by the value of "-r" (1 to 3).
const Autorun kAutoruns[] = {
    {nullptr, nullptr},
    {RunAllCPUTests, "results_cpu.yml"},
    {RunAllMemTests, "results_memory.yml"},
    {RunAllTests, "results_all.yml"},
};
constexpr int kLastAutorun = 3;

}  // namespace

const char* AutorunFileName(int autorun) {
    return autorun >= 1 && autorun <= kLastAutorun ? kAutoruns[autorun].resultsFile : nullptr;
}

int RunMain(int argc, char** argv, const ShellCalls& calls) {
    ScanModeFlags(argc, argv);

    // The facts are gathered (and, in debug mode, logged) before the options
    // are read, so "-p" can compare with the number of logical processors.
    Baseline record;
    record.GenerateBaseline();
    for (int& state : TestStatus) state = STATUS_NOT_RUN;
    int autorun = 0;

    if (argc > 1 && !SetParameters(argc, argv, record, autorun)) {
        std::fputs("error: invalid arguements supplied\n\n", stdout);
        PrintHelp();
        return 1;
    }

    // In background mode there is no screen: the curses calls below and in
    // every drawing routine then fail quietly and draw nothing.
    if (!BACKGROUND_MODE) initscr();
    raw();
    noecho();
    curs_set(0);
    PrintMainScreen(record);
    PrintTestStatus(record);

    if (autorun != 0) {
        kAutoruns[autorun].run(record, calls);
        const bool saved = record.Save(AutorunFileName(autorun));
        endwin();
        // A run whose results were not written has failed, whoever started it.
        return saved ? 0 : 1;
    }
    return RunKeyLoop(record, calls);
}
