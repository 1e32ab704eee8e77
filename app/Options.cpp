#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Main.h"
#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {

// The program name, the options and their values; "-bg" is left out on
// purpose (it only makes sense for scripted autoruns).
constexpr char kUsageText[] =
    "\n"
    " ib_linux_arm32 [OPTIONS]\n"
    "\n"
    " OPTIONS:\n"
    "  -debug                      enable debug logging\n"
    "  -p, -P num                  set the num of test processes (between 1 to 1024)\n"
    "  -d, -D enum                 set the test duration length, enum values are:\n"
    "                              1 - Short\n"
    "                              2 - Medium\n"
    "                              3 - Long\n"
    "                              4 - Very Long\n"
    "  -i, -I num                  set the num of test iterations (between 1 to 100)\n"
    "  -r, -R enum                 enable autorun, enum values are:\n"
    "                              1 - CPU Suite only\n"
    "                              2 - Memory Suite only \n"
    "                              3 - All Suites\n"
    "  -h, -H, -help              display help message\n";
static_assert(sizeof(kUsageText) - 1 == 750);

// Ten arguments after the program name at most.
constexpr int kMaxArgc = 11;

constexpr int kMaxTestProcesses = 1024;
constexpr int kMaxTestIterations = 100;
// "-p" above the count before it asks for more workers than the duration was
// chosen for: such runs always get the longest duration.
constexpr int kRaisedDuration = 20;
// Seconds of the duration values 1 to 4 (Short, Medium, Long, Very Long).
constexpr int kDurationSeconds[] = {0, 3, 6, 10, 20};

// strtol's decimal rules: leading white space, one sign, digits, anything
// after them ignored. No digits, or a value outside int, is not a number.
bool ParseNumber(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    if (parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

[[noreturn]] void HelpAndExit() {
    PrintHelp();
    std::exit(0);
}

}  // namespace

void PrintHelp() { std::fwrite(kUsageText, 1, sizeof(kUsageText) - 1, stdout); }

void ScanModeFlags(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-debug") == 0) DEBUG_MODE = true;
        if (std::strcmp(argv[i], "-bg") == 0) BACKGROUND_MODE = true;
    }
}

bool SetParameters(int argc, char** argv, Baseline& record, int& autorun) {
    if (argc > kMaxArgc) return false;

    bool raise = false;
    int i = 1;
    while (i < argc) {
        const char* option = argv[i];
        if (std::strcmp(option, "-debug") == 0 || std::strcmp(option, "-bg") == 0) {
            ++i;
            continue;
        }
        if (std::strcmp(option, "-help") == 0) HelpAndExit();

        // Every other argument is an option with a value; the value is read
        // before the option is looked at.
        if (i + 1 >= argc) return false;
        int value = 0;
        if (!ParseNumber(argv[i + 1], value)) return false;
        i += 2;

        if (option[0] != '-' || option[1] == '\0' || option[2] != '\0') return false;
        switch (option[1]) {
            case 'd':
            case 'D':
                if (!InRange(value, 1, 4)) return false;
                record.m_testDuration = kDurationSeconds[value];
                break;
            case 'h':
            case 'H':
                HelpAndExit();
            case 'i':
            case 'I':
                if (!InRange(value, 1, kMaxTestIterations)) return false;
                record.m_testIterations = value;
                break;
            case 'p':
            case 'P':
                if (!InRange(value, 1, kMaxTestProcesses)) return false;
                if (value > record.m_numTestProcesses) raise = true;
                record.m_numTestProcesses = value;
                break;
            case 'r':
            case 'R':
                if (!InRange(value, 1, 3)) return false;
                autorun = value;
                break;
            default:
                return false;
        }
    }
    if (raise) record.m_testDuration = kRaisedDuration;

    // Without a screen there is no key to read: background mode is only for
    // autoruns.
    if (BACKGROUND_MODE && autorun == 0) return false;
    return true;
}
