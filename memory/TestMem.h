// The memory suite: runner of tests 9 to 15 and the Memory Mark.
#pragma once

class Baseline;

void RunMemTest(int id, Baseline& record);
double CalcMemMark(Baseline& record);
void UpdateMemMark(Baseline& record);
