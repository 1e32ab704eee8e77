// The application shell: options, suites, key loop and screen.
#pragma once

class Baseline;

extern bool BACKGROUND_MODE;
extern int TestStatus[16];
extern int TestIteration;

bool SetParameters(int argc, char** argv, Baseline& record, int& autorun);
void PrintHelp();
// Runs the whole program after main's arguments; returns the exit status.
int RunMain(int argc, char** argv);
