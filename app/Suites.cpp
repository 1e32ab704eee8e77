#include "app/Main.h"
#include "app/Screen.h"
#include "app/UploadDialog.h"
#include "cpu/TestCPU.h"
#include "memory/TestMem.h"
#include "record/Baseline.h"
#include "record/ib.h"

int TestStatus[16] = {};
int TestIteration = 1;

const ShellCalls kBenchmarkCalls = {RunCpuTest, UpdateCPUMark, RunMemTest, UpdateMemMark, UploadResults};

namespace {

void QueueTests(int first, int last, Baseline& record) {
    for (int id = first; id <= last; ++id) {
        TestStatus[id] = STATUS_QUEUED;
        ResetTestScore(id, record);
    }
}

// The runner adds each iteration's value to the slot; the slot becomes the
// mean once the test is done. The status column is redrawn before every
// iteration, so a finished test's average shows with the next redraw.
void RunSuite(int first, int last, double& mark, void (*runTest)(int, Baseline&),
              void (*updateMark)(Baseline&), Baseline& record) {
    mark = 0.0;
    QueueTests(first, last, record);
    for (int id = first; id <= last; ++id) {
        TestStatus[id] = STATUS_RUNNING;
        TestIteration = 1;
        while (TestIteration <= record.m_testIterations) {
            PrintTestStatus(record);
            runTest(id, record);
            ++TestIteration;
        }
        TestStatus[id] = STATUS_DONE;
        AverageTestScore(id, record);
    }
    updateMark(record);
    PrintTestStatus(record);
}

}  // namespace

void RunAllCPUTests(Baseline& record, const ShellCalls& calls) {
    RunSuite(kFirstCpuTest, kLastCpuTest, record.m_cpuMark, calls.runCpuTest, calls.updateCPUMark, record);
}

void RunAllMemTests(Baseline& record, const ShellCalls& calls) {
    RunSuite(kFirstMemTest, kLastMemTest, record.m_memMark, calls.runMemTest, calls.updateMemMark, record);
}

// Everything is queued and cleared first, so while the CPU tests run the
// memory rows already read "Queued" and their old scores are gone.
void RunAllTests(Baseline& record, const ShellCalls& calls) {
    record.m_cpuMark = 0.0;
    record.m_memMark = 0.0;
    QueueTests(kFirstCpuTest, kLastMemTest, record);
    RunAllCPUTests(record, calls);
    RunAllMemTests(record, calls);
}
