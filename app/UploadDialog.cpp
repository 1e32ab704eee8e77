#include "app/UploadDialog.h"

#include <curses.h>

#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {
// The rows of the main screen this dialog writes.
constexpr int kSubmissionRow = 28;
constexpr int kMessageRow = 29;

constexpr char kUploadDirectory[] = "/tmp";
// Names the service for the person asked; the transfers use their own hosts.
constexpr char kResultsSite[] = "orvantis.example";

constexpr char kNoCpuModel[] = "Unable to get CPU model, upload disabled";
constexpr char kAlreadyUploaded[] = "Results Already Uploaded";
constexpr char kIncomplete[] = "All tests must be run before results can be uploaded";
constexpr char kUploading[] = " uploading... ";
constexpr char kCancelled[] = " Upload Cancelled";
constexpr char kFailed[] = " Upload Failed";
constexpr char kSubmitted[] = "Results submitted: ";

void WriteAt(int row, const std::string& text) {
    if (wmove(stdscr, row, 0) == OK) waddnstr(stdscr, text.c_str(), COLS);
}

void Append(const char* text) { waddnstr(stdscr, text, COLS); }

void Refuse(const char* message) {
    WriteAt(kMessageRow, message);
    refresh();
}

enum class Answer { Yes, No };

// Only Y or N ends the question; there is no default. A failed read means
// the input is gone (the terminal closed, or no screen at all): no answer
// can come any more, so it counts as a no instead of asking for ever.
Answer ReadAnswer() {
    for (;;) {
        flushinp();
        switch (wgetch(stdscr)) {
            case 'Y':
            case 'y':
                return Answer::Yes;
            case 'N':
            case 'n':
            case ERR:
                return Answer::No;
            default:
                break;
        }
    }
}
}  // namespace

void UploadResults(Baseline& record) { UploadResultsTo(record, kUploadDirectory); }

void UploadResultsTo(Baseline& record, const std::string& directory) {
    if (DEBUG_MODE) return;
    if (record.m_cpuName.empty()) return Refuse(kNoCpuModel);
    if (record.m_uploaded) return Refuse(kAlreadyUploaded);
    if (!record.ResultsComplete()) return Refuse(kIncomplete);

    WriteAt(kMessageRow, std::string("Upload results to ") + kResultsSite + "? [Y/n]:");
    refresh();
    if (ReadAnswer() == Answer::No) {
        Append(kCancelled);
        refresh();
        return;
    }

    // Stands on the screen while the upload blocks the program.
    Append(kUploading);
    refresh();
    record.m_uploaded = record.UploadBaseline(directory);
    if (record.m_uploaded) {
        WriteAt(kSubmissionRow, kSubmitted + record.GetBaselineURL());
        move(kMessageRow, 0);
        wclrtoeol(stdscr);
    } else {
        Append(kFailed);
    }
    refresh();
}
