// The application shell: start-up, options, suite sequences and key loop.
#pragma once

class Baseline;

// Set by "-bg" before the record exists: no curses screen is initialised, and
// every screen call then does nothing.
extern bool BACKGROUND_MODE;
// One state per test id (STATUS_NOT_RUN ... STATUS_DONE); written by the
// suite sequences, read by the status column.
extern int TestStatus[16];
// The 1-based iteration of the test now running.
extern int TestIteration;

// What the shell calls into the suites and the upload dialog. The program
// uses kBenchmarkCalls; tests put runners of their own in to drive the
// sequences with known values.
struct ShellCalls {
    void (*runCpuTest)(int id, Baseline& record);
    void (*updateCPUMark)(Baseline& record);
    void (*runMemTest)(int id, Baseline& record);
    void (*updateMemMark)(Baseline& record);
    void (*uploadResults)(Baseline& record);
};
extern const ShellCalls kBenchmarkCalls;

// Options. True when the whole command line is valid; a help option writes
// the usage text and ends the process with status 0.
bool SetParameters(int argc, char** argv, Baseline& record, int& autorun);
// The 750-byte usage text, to standard output.
void PrintHelp();
// Sets DEBUG_MODE and BACKGROUND_MODE from "-debug" and "-bg" anywhere on
// the command line, option values included.
void ScanModeFlags(int argc, char** argv);
// The results file of an autorun value (1 to 3), by its bare name; null for
// any other value.
const char* AutorunFileName(int autorun);

// Suite sequences: queue, run each test for every iteration, average, mark.
void RunAllCPUTests(Baseline& record, const ShellCalls& calls = kBenchmarkCalls);
void RunAllMemTests(Baseline& record, const ShellCalls& calls = kBenchmarkCalls);
void RunAllTests(Baseline& record, const ShellCalls& calls = kBenchmarkCalls);

// After a run started by a key: opens the upload dialog when every score is
// in and nothing has been uploaded yet; never in debug mode.
void OfferUpload(Baseline& record, const ShellCalls& calls = kBenchmarkCalls);
// Reads and acts on keys until an exit key (or the end of the input); ends
// the screen and returns the exit status.
int RunKeyLoop(Baseline& record, const ShellCalls& calls = kBenchmarkCalls);

// The whole program after main's arguments; returns the exit status.
int RunMain(int argc, char** argv, const ShellCalls& calls = kBenchmarkCalls);
