// The one curses screen: its layout, the texts it shows, and the two routines
// that draw it (the fixed part and the status column).
#pragma once

#include <string>

class Baseline;

// The layout is fixed for 80 columns and 33 rows; a smaller terminal shows
// what fits, a larger one leaves the rest blank.
namespace layout {
constexpr int kWidth = 80;
constexpr int kTitleRow = 0;
constexpr int kDeviceRow = 2;
constexpr int kProcessorRow = 3;
constexpr int kCoresRow = 4;
constexpr int kSettingsRow = 5;
constexpr int kUpperRuleRow = 6;
constexpr int kCpuMarkRow = 7;
constexpr int kFirstCpuLabelRow = 8;       // test id i (0..8) on row i + 8
constexpr int kMemMarkRow = 18;
constexpr int kFirstMemLabelRow = 19;      // test id i (9..15) on row i + 10
constexpr int kLowerRuleRow = 26;
constexpr int kSubmissionRow = 28;
constexpr int kMessageRow = 29;            // cleared by the key loop, written by the upload dialog
constexpr int kExitHintRow = 31;
constexpr int kKeyHelpRow = 32;
// Marks, states and results start here, right of the longest label (which
// ends at column 29).
constexpr int kStatusColumn = 35;
}  // namespace layout

// The row of a test id's label and status.
int TestRow(int id);

// The texts of the main screen, composed from the record and the mode.
std::string TitleText();
std::string ProcessorLine(const Baseline& record);
std::string CoresLine(const Baseline& record);
std::string MemoryText(const Baseline& record);
std::string SettingsLine(const Baseline& record);
std::string DurationName(int seconds);
std::string SubmissionState(Baseline& record);
std::string KeyHelp();
// A mark above 0 with one decimal below 100 and none from 100 on; otherwise
// (0, negative, NaN) "Incomplete".
std::string MarkText(double mark);
// The status text of one test row by its state.
std::string TestStatusText(int id, Baseline& record);

// Draws the fixed part of the screen over what is there; ends with refresh.
void PrintMainScreen(Baseline& record);
// Draws the marks and every test's state or result from column 35.
void PrintTestStatus(Baseline& record);
