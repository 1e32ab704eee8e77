// The CPU suite: runner of tests 0 to 8 in forked workers, and the CPU Mark.
#pragma once

class Baseline;

void RunCpuTest(int id, Baseline& record);
double CPUMultiProcCaller(int id, Baseline& record, int n);
double CpuTestThread(int id, int seconds, int procIndex);
double CalcCPUMark(Baseline& record);
void UpdateCPUMark(Baseline& record);
