// Runners that add known values instead of measuring, and an upload dialog
// that only counts: they let the suite sequences, the key loop and the
// autorun be driven through the real shell in milliseconds. Each call is
// recorded with what the shell showed at that moment.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/Main.h"
#include "record/Baseline.h"
#include "record/ib.h"

namespace fake {

struct Call {
    std::string what;                 // "cpu", "mem", "cpu mark", "mem mark", "upload"
    int id = -1;
    int iteration = 0;
    std::array<int, 16> states{};
    double slot = 0.0;                // the test's slot before this run's value
    double cpuMark = 0.0;
    double memMark = 0.0;
    std::array<double, 16> results{};
};

inline std::vector<Call> calls;
// Called after every call was recorded (for looks at the screen, keys ...).
inline std::function<void(const Call&)> onCall;
inline bool uploadSucceeds = false;

// The value a run of test id adds in iteration k: the mean over n
// iterations is (id + 1) * 10 + (n + 1) / 2.
inline double Value(int id, int iteration) { return (id + 1) * 10.0 + iteration; }

inline void Record(const char* what, int id, Baseline& record) {
    Call c;
    c.what = what;
    c.id = id;
    c.iteration = TestIteration;
    for (int i = 0; i < 16; ++i) {
        c.states[i] = TestStatus[i];
        c.results[i] = record.m_results[i];
    }
    c.slot = id >= 0 ? record.m_results[id] : 0.0;
    c.cpuMark = record.m_cpuMark;
    c.memMark = record.m_memMark;
    calls.push_back(c);
    if (onCall) onCall(calls.back());
}

inline void RunTest(const char* what, int id, Baseline& record) {
    Record(what, id, record);
    record.m_results[id] += Value(id, TestIteration);
    if (id == CPU_ENCRYPTION) {
        for (double& r : record.m_encryptionResults) r += TestIteration;
    }
}

inline void RunCpuTest(int id, Baseline& record) { RunTest("cpu", id, record); }
inline void RunMemTest(int id, Baseline& record) { RunTest("mem", id, record); }
inline void UpdateCPUMark(Baseline& record) {
    Record("cpu mark", -1, record);
    record.m_cpuMark = 111.0;
}
inline void UpdateMemMark(Baseline& record) {
    Record("mem mark", -1, record);
    record.m_memMark = 222.0;
}
inline void UploadResults(Baseline& record) {
    Record("upload", -1, record);
    if (uploadSucceeds) record.m_uploaded = true;
}

inline const ShellCalls kCalls = {RunCpuTest, UpdateCPUMark, RunMemTest, UpdateMemMark, UploadResults};

inline void Reset() {
    calls.clear();
    onCall = nullptr;
    uploadSucceeds = false;
}

inline int Count(const std::string& what) {
    int n = 0;
    for (const Call& c : calls) n += c.what == what ? 1 : 0;
    return n;
}

}  // namespace fake
