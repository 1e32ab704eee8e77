// The memory suite: runner of tests 9 to 15 and the Memory Mark.
#pragma once

#include <optional>
#include <vector>

class Baseline;

// Runs one iteration of memory test id (9 to 15) and adds its value to the
// test's slot; a latency iteration that lost a measurement adds nothing.
void RunMemTest(int id, Baseline& record);
// Weighted harmonic mean of slots 9 to 15 (latency inverted); 0.0 when a
// slot other than latency is 0.
double CalcMemMark(Baseline& record);
// Stores the mark unless one of slots 9 to 14 is <= 0.
void UpdateMemMark(Baseline& record);

// Worker processes of the database test: the process setting, capped at 32
// and at the logical processors (half of them with simultaneous threads).
int DatabaseWorkerCount(const Baseline& record);
// The latency iteration's value, the mean of its three windows' results;
// nothing when one of them is 0.0 (that measurement got no memory).
std::optional<double> CombineLatency(double a, double b, double c);
// Thread counts of the threaded test: the logical processors, then halved
// down to 1; none for a count of 0 or less.
std::vector<int> MemThreadCounts(int logicals);
