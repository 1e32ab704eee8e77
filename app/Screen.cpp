/*
 * Draws the program's single curses screen from a Baseline record. PrintMainScreen writes the
 * fixed part: machine facts, settings, test labels and key hints. PrintTestStatus overwrites only
 * the status column, from column 35, with the marks and each test's state. The text builders
 * return plain strings, and DrawAt places each one only where the cursor can move. Both drawing
 * routines read the TestStatus and TestIteration globals set by the suite sequences, and both end
 * with refresh.
 */
#include "app/Screen.h"

#include <cstdarg>
#include <cstdio>

#include "app/Main.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"
#include "record/ib.h"

// curses defines macros (move, clear, refresh) that clash with names in the
// standard headers, so it comes last.
#include <curses.h>

namespace {

constexpr int kVersionMajor = 11;
constexpr int kVersionMinor = 0;
constexpr int kVersionBuild = 1002;

constexpr const char* kRule =
    "--------------------------------------------------------------------------------";
static_assert(std::char_traits<char>::length(kRule) == layout::kWidth);

constexpr const char* kCpuMarkHeading = "CPU Mark:";
constexpr const char* kMemMarkHeading = "Memory Mark:";
constexpr const char* kExitHint = "Use ESC or CTRL-C to exit";
constexpr const char* kKeyHelpDebug = "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests";
constexpr const char* kKeyHelp =
    "A: Run All Tests   C: Run CPU Tests   M: Run Memory Tests   U: Upload Test Results";
constexpr const char* kIncomplete = "Incomplete";
constexpr const char* kLabelIndent = "  ";

// A first vsnprintf on a copy of the arguments measures the output, because using a va_list
// consumes it. The second formats into a buffer one byte longer for the terminator, which is then
// trimmed off. An empty result or a formatting error gives an empty string.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list sizing;
    va_copy(sizing, args);
    const int n = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return text;
}

// A text that starts a row (or the status column) is written only where the
// cursor could be placed: a terminal too small for the place loses the text
// instead of having it land wherever the cursor stood.
void DrawAt(int row, int column, const std::string& text, int limit) {
    if (wmove(stdscr, row, column) == OK) waddnstr(stdscr, text.c_str(), limit);
}

void DrawLabel(int row, const char* text) { DrawAt(row, 0, std::string(kLabelIndent) + text, COLS); }

// When COLS is 35 or less the wmove in DrawAt fails, so a zero or negative limit is never used to
// write.
int StatusLimit() { return COLS - layout::kStatusColumn; }

// Only a real mark clears the rest of the row first; "Incomplete" is written over whatever stands
// there.
void DrawMark(int row, double mark) {
    if (mark > 0.0) {
        move(row, layout::kStatusColumn);
        wclrtoeol(stdscr);
        DrawAt(row, layout::kStatusColumn, MarkText(mark), StatusLimit());
    } else {
        DrawAt(row, layout::kStatusColumn, kIncomplete, StatusLimit());
    }
}

void DrawTestRow(int id, Baseline& record) {
    const int row = TestRow(id);
    // Clearing to the end of the row keeps a shorter text, such as "Queued" after "Running
    // (3/10)", from leaving old characters behind.
    move(row, layout::kStatusColumn);
    wclrtoeol(stdscr);
    DrawAt(row, layout::kStatusColumn, TestStatusText(id, record), StatusLimit());
}

}  // namespace

// Each suite counts from its own label row: id 3 lands on row 11, and id 9 on row 19.
int TestRow(int id) {
    return id <= kLastCpuTest ? layout::kFirstCpuLabelRow + id
                              : layout::kFirstMemLabelRow + (id - kFirstMemTest);
}

std::string TitleText() {
    return Format("Orvantis Ironbench Linux (%d.%d.%d)", kVersionMajor, kVersionMinor, kVersionBuild);
}

std::string ProcessorLine(const Baseline& record) {
    return record.m_cpuName + " (" + record.m_architecture + ")";
}

std::string CoresLine(const Baseline& record) {
    return Format("%d cores @ %d MHz  |  ", record.m_numCores, record.m_cpuFrequency);
}

std::string MemoryText(const Baseline& record) {
    // Below 1024 MiB the size is shown whole; from 1024 on it is shown in GiB with one decimal, so
    // 1536 becomes "1.5 GiB RAM".
    if (record.m_memory < 1024) return Format("%ld MiB RAM", static_cast<long>(record.m_memory));
    const float gib = static_cast<float>(record.m_memory) / 1024.0f;
    return Format("%0.1f GiB RAM", static_cast<double>(gib));
}

// Only 3, 6, 10 and 20 seconds have names. Any other value leaves the settings line ending after
// "Test Duration: ".
std::string DurationName(int seconds) {
    switch (seconds) {
        case 3: return "Short";
        case 6: return "Medium";
        case 10: return "Long";
        case 20: return "Very Long";
        default: return std::string();
    }
}

std::string SettingsLine(const Baseline& record) {
    return Format("Number of Processes: %d  |  Test Iterations: %d  |  Test Duration: ",
                  record.m_numTestProcesses, record.m_testIterations) +
           DurationName(record.m_testDuration);
}

// Follows the upload dialog's own conditions, so the row never promises an
// upload that the dialog would refuse.
std::string SubmissionState(Baseline& record) {
    if (DEBUG_MODE) return "Debug Mode: results submission disabled";
    if (record.m_cpuName.empty()) return "Results submission disabled";
    if (record.m_uploaded) return "Results submitted: " + record.GetBaselineURL();
    return "Results not submitted";
}

std::string KeyHelp() { return DEBUG_MODE ? kKeyHelpDebug : kKeyHelp; }

std::string MarkText(double mark) {
    // The negated comparison also sends NaN here, since NaN compares false with everything.
    if (!(mark > 0.0)) return kIncomplete;
    // For example, 42.37 shows as "42.4" and 1234.6 as "1235".
    return mark < 100.0 ? Format("%.1lf", mark) : Format("%0.lf", mark);
}

std::string TestStatusText(int id, Baseline& record) {
    switch (TestStatus[id]) {
        case STATUS_QUEUED: return "Queued";
        // The second of five iterations reads "Running (2/5)". Every state other than queued or
        // running shows the stored result.
        case STATUS_RUNNING: return Format("Running (%d/%d)", TestIteration, record.m_testIterations);
        default: return GetFormattedResult(id, record);
    }
}

void PrintMainScreen(Baseline& record) {
    const std::string title = TitleText();
    // Centred on the 80-column layout, not on COLS: a 40-character title starts at column 20.
    const int titleColumn = (layout::kWidth - static_cast<int>(title.size())) / 2;
    // The title is written whole; on a narrow terminal it runs on to row 1.
    DrawAt(layout::kTitleRow, titleColumn, title, static_cast<int>(title.size()));

    DrawAt(layout::kDeviceRow, 0, record.m_device, COLS);
    DrawAt(layout::kProcessorRow, 0, ProcessorLine(record), COLS);
    DrawAt(layout::kCoresRow, 0, CoresLine(record), COLS);
    // Continues at the cursor even when the cores line had no room.
    waddnstr(stdscr, MemoryText(record).c_str(), COLS);
    DrawAt(layout::kSettingsRow, 0, SettingsLine(record), COLS);
    DrawAt(layout::kUpperRuleRow, 0, kRule, COLS);

    DrawAt(layout::kCpuMarkRow, 0, kCpuMarkHeading, COLS);
    for (int id = kFirstCpuTest; id <= kLastCpuTest; ++id) DrawLabel(TestRow(id), kTestLabels[id]);
    DrawAt(layout::kMemMarkRow, 0, kMemMarkHeading, COLS);
    for (int id = kFirstMemTest; id <= kLastMemTest; ++id) DrawLabel(TestRow(id), kTestLabels[id]);
    DrawAt(layout::kLowerRuleRow, 0, kRule, COLS);

    DrawAt(layout::kSubmissionRow, 0, SubmissionState(record), COLS);
    DrawAt(layout::kExitHintRow, 0, kExitHint, COLS);
    DrawAt(layout::kKeyHelpRow, 0, KeyHelp(), COLS);
    refresh();
}

// Labels are left as they are; this is what the suites call before every iteration.
void PrintTestStatus(Baseline& record) {
    DrawMark(layout::kCpuMarkRow, record.m_cpuMark);
    for (int id = kFirstCpuTest; id <= kLastCpuTest; ++id) DrawTestRow(id, record);
    DrawMark(layout::kMemMarkRow, record.m_memMark);
    for (int id = kFirstMemTest; id <= kLastMemTest; ++id) DrawTestRow(id, record);
    refresh();
}
