/*
 * Gathers the machine facts for the baseline record. Each Get probe either reads a system file
 * under the test root or runs lscpu through popen. It hands the text to a pure parser and logs the
 * step and its result when DEBUG_MODE is set. Parsers keep their default when nothing matches, and
 * for lscpu lines the last matching line wins. GenerateBaseline calls the probes one after another
 * and stores each result in the record, and lscpu runs afresh for every probe that needs it.
 */
#include "record/SystemInfo.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "record/Baseline.h"
#include "record/PerformanceTimer.h"

namespace {
std::ofstream m_out("/dev/null", std::ios::out | std::ios::trunc);

// Put in front of every system file path: empty reads the absolute paths, a root "/tmp/r" turns
// "/proc/version" into "/tmp/r/proc/version".
std::string m_filesRoot;

// ---- Readers ----

// The whole file, or nothing when it cannot be opened; the parsers treat both
// alike, leaving their defaults.
std::string ReadSystemFile(const char* path) {
    std::ifstream in(m_filesRoot + path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return {};
    // The iterator pair copies every byte, NULs and blanks included, since istreambuf_iterator
    // skips no whitespace.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the command and hands every piece that fgets reads to onLine until
// onLine returns false; false when the command could not be started.
bool ReadCommand(const char* command, const std::function<bool(const std::string&)>& onLine) {
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) return false;
    char buffer[kLineBufferSize];
    // fgets stops after a newline or after sizeof buffer - 1 characters, so a long line reaches
    // onLine in several pieces, as SplitOutputLines reproduces.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        if (!onLine(std::string(buffer))) break;
    }
    pclose(pipe);
    // True means only that popen started the command; its exit status and whether it printed
    // anything are not looked at.
    return true;
}

std::vector<std::string> ReadCommandLines(const char* command) {
    std::vector<std::string> lines;
    // Whether the command started is dropped here: a failed start gives an empty vector and the
    // parsers keep their defaults.
    ReadCommand(command, [&lines](const std::string& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

void Debug(const std::string& text) {
    // Lets every probe log without checking DEBUG_MODE itself.
    if (DEBUG_MODE) Logger(text);
}

// ---- Parsing helpers ----

// Lines as std::getline yields them: split at newlines, the newline dropped,
// no empty line after a final newline.
template <typename OnLine>
void ForEachFileLine(std::string_view text, OnLine onLine) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        // A last line with no newline is still handed over; "a\n\nb" yields "a", "" and "b".
        if (newline == std::string_view::npos) {
            onLine(std::string(text.substr(pos)));
            return;
        }
        onLine(std::string(text.substr(pos, newline - pos)));
        pos = newline + 1;
    }
}

// lscpu keys must start the line exactly; indented keys belong to sub-entries.
template <typename OnLine>
void ForEachKeyLine(const std::vector<std::string>& lines, std::string_view key, OnLine onLine) {
    for (const std::string& line : lines) {
        // On a line shorter than the key the compare is nonzero, so short lines never match; the
        // lambdas get c_str because they feed sscanf.
        if (line.compare(0, key.size(), key) == 0) onLine(line.c_str());
    }
}

void TakeCoreNumber(const std::string& line, int col, int& max) {
    const std::vector<std::string> tokens = SplitTableTokens(line);
    // A negative column or a row without that many tokens leaves max untouched.
    if (col < 0 || tokens.size() < static_cast<std::size_t>(col) + 1) return;
    int value = 0;
    // When the token is not a number sscanf leaves value at 0, which never raises a max that
    // starts at 0; a row "3 0 0 1" with col 3 gives 1.
    std::sscanf(tokens[static_cast<std::size_t>(col)].c_str(), "%d", &value);
    if (value > max) max = value;
}
}  // namespace

void SetSystemFilesRootForTesting(std::string root) { m_filesRoot = std::move(root); }

std::string removeSubstrs(std::string text, std::string pattern) {
    // An empty pattern is found everywhere and would never run out.
    if (pattern.empty()) return text;
    // Each search restarts at the beginning: "((R)R)" loses "(R)" at 1, leaving "(R)", which the
    // next search removes too, giving "".
    for (std::size_t pos = text.find(pattern); pos != std::string::npos; pos = text.find(pattern)) {
        text.erase(pos, pattern.size());
    }
    return text;
}

// ---- Pure parsers ----

std::vector<std::string> SplitOutputLines(std::string_view output) {
    std::vector<std::string> lines;
    constexpr std::size_t kMaxPiece = kLineBufferSize - 1;
    std::size_t pos = 0;
    while (pos < output.size()) {
        // With pieces of at most 1023 characters, a 2000-character line without newline splits
        // into 1023 and 977.
        std::size_t length = std::min(kMaxPiece, output.size() - pos);
        const std::size_t newline = output.substr(pos, length).find('\n');
        // The piece ends right after its newline, which it keeps, as fgets does.
        if (newline != std::string_view::npos) length = newline + 1;
        std::string_view piece = output.substr(pos, length);
        // With no NUL, find gives npos and substr keeps the whole piece.
        piece = piece.substr(0, piece.find('\0'));
        lines.emplace_back(piece);
        pos += length;
    }
    return lines;
}

std::string ParseModelName(std::string_view fileText) {
    // The device tree ends the string with a NUL and no newline; the C string
    // view of the line stops there.
    const std::string line(fileText.substr(0, fileText.find('\n')));
    // One more than kFileFieldChars for the terminating NUL that %255[ writes.
    char field[kFileFieldChars + 1];
    // The scan takes the text up to the first double quote; an empty line or one starting with a
    // quote matches nothing and yields "".
    if (std::sscanf(line.c_str(), "%255[^\"]", field) == 1) return field;
    return {};
}

std::string ParseOsName(std::string_view fileText) {
    std::string name;
    ForEachFileLine(fileText, [&name](const std::string& line) {
        if (line.find("PRETTY_NAME") == std::string::npos) return;
        char field[kFileFieldChars + 1];
        // A line holding PRETTY_NAME elsewhere than at its start fails the scan and leaves the
        // name as it was.
        if (std::sscanf(line.c_str(), "PRETTY_NAME=\"%255[^\"]", field) == 1) name = field;
    });
    return name;
}

std::string ParseKernel(std::string_view fileText) {
    std::string kernel;
    ForEachFileLine(fileText, [&kernel](const std::string& line) {
        if (line.find("Linux version") == std::string::npos) return;
        char field[kFileFieldChars + 1];
        // %255s stops at the first blank, so only the token right after "Linux version" is kept.
        if (std::sscanf(line.c_str(), "Linux version %255s", field) == 1) kernel = field;
    });
    return kernel;
}

int ParseCpuMaxFreqMHz(std::string_view fileText) {
    std::istringstream in{std::string(fileText)};
    int kHz = 0;
    if (!(in >> kHz)) kHz = 0;
    // Integer division rounds down: 1800000 kHz gives 1800 MHz, while anything below 1000 kHz
    // gives 0 and sends GetCpuFrequency to lscpu.
    return kHz / 1000;
}

std::string ParseCpuName(const std::vector<std::string>& lines) {
    std::string name;
    ForEachKeyLine(lines, "Model name:", [&name](const char* line) {
        char field[kLineBufferSize];
        // The blank in the format skips any run of padding, so the column width lscpu uses does
        // not matter.
        if (std::sscanf(line, "Model name: %1023[^\n]", field) == 1) name = field;
    });
    // "(R)" goes first, then "(TM)".
    return removeSubstrs(removeSubstrs(name, "(R)"), "(TM)");
}

std::string ParseManufacturer(const std::vector<std::string>& lines) {
    std::string vendor;
    ForEachKeyLine(lines, "Vendor ID:", [&vendor](const char* line) {
        char field[kLineBufferSize];
        if (std::sscanf(line, "Vendor ID: %1023[^\n]", field) == 1) vendor = field;
    });
    return vendor;
}

std::string ParseArchitecture(const std::vector<std::string>& lines) {
    std::string architecture;
    ForEachKeyLine(lines, "Architecture:", [&architecture](const char* line) {
        char field[kLineBufferSize];
        // %1023s stops at the first blank, unlike the name and vendor scans, which read to the end
        // of the line.
        if (std::sscanf(line, "Architecture: %1023s", field) == 1) architecture = field;
    });
    return architecture;
}

int ParseCpuMHz(const std::vector<std::string>& lines) {
    int mhz = 0;
    ForEachKeyLine(lines, "CPU MHz:", [&mhz](const char* line) {
        int value = 0;
        // "CPU MHz: 1500.000" scans as 1500: %d stops at the dot.
        if (std::sscanf(line, "CPU MHz: %d", &value) == 1) mhz = value;
    });
    return mhz;
}

int ParseNumSockets(const std::vector<std::string>& lines) {
    // A machine whose lscpu prints no socket line counts as one socket.
    int sockets = 1;
    ForEachKeyLine(lines, "Socket(s):", [&sockets](const char* line) {
        int value = 0;
        if (std::sscanf(line, "Socket(s): %d", &value) == 1) sockets = value;
    });
    return sockets;
}

CoreSummary ParseCoreSummary(const std::vector<std::string>& lines) {
    CoreSummary summary;
    for (const std::string& line : lines) {
        int value = 0;
        // 19 and 7 are the lengths of the two keys, so "On-line CPU(s) list:" and "NUMA node0
        // CPU(s):" never count as CPU(s).
        if (line.compare(0, 19, "Thread(s) per core:") == 0 &&
            std::sscanf(line.c_str(), "Thread(s) per core: %d", &value) == 1) {
            summary.threadsPerCore = value;
        }
        if (line.compare(0, 7, "CPU(s):") == 0 && std::sscanf(line.c_str(), "CPU(s): %d", &value) == 1) {
            summary.cpus = value;
        }
    }
    return summary;
}

int CoresFromSummary(CoreSummary summary) {
    // Without this guard the division below would divide by zero.
    if (summary.threadsPerCore == 0) return summary.cpus;
    // INT_MIN / -1 is the one quotient that does not fit.
    const long long cores = static_cast<long long>(summary.cpus) / summary.threadsPerCore;
    // Only the one too large quotient is clamped; 8 CPUs at 2 threads per core give 4 cores.
    return cores > INT_MAX ? INT_MAX : static_cast<int>(cores);
}

std::vector<std::string> SplitTableTokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t pos = line.find_first_not_of(" \t");
    while (pos != std::string::npos) {
        const std::size_t end = line.find_first_of(" \t", pos);
        tokens.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        // When end is npos the search from npos also gives npos and the loop stops; "  0\t1 "
        // yields "0" and "1".
        pos = line.find_first_not_of(" \t", end);
    }
    return tokens;
}

int FindCoreColumn(const std::string& line) {
    const std::vector<std::string> tokens = SplitTableTokens(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Compares at most four characters, so any token starting with "CORE" is taken.
        if (tokens[i].compare(0, 4, "CORE") == 0) return static_cast<int>(i);
    }
    return -1;
}

int MaxCoreNumber(const std::vector<std::string>& lines, int col) {
    int max = 0;
    for (const std::string& line : lines) TakeCoreNumber(line, col, max);
    return max;
}

// Cores numbered 0 to 3 give 3, so 4 cores; INT_MAX stays so that the addition cannot overflow.
int CoresFromMaxCoreNumber(int maxCore) { return maxCore == INT_MAX ? INT_MAX : maxCore + 1; }

uint64_t MemoryTotalBytes(unsigned long totalram, unsigned int memUnit) {
    // Both factors widen before multiplying: 1048576 units of 4096 bytes is 4 GiB, past 32 bits.
    return static_cast<uint64_t>(totalram) * static_cast<uint64_t>(memUnit);
}

// Shifting by 20 divides by 1048576 and rounds down: 4294967296 bytes give 4096.
int MemoryBytesToMiB(uint64_t bytes) { return static_cast<int>(bytes >> 20); }

uint64_t TimeStampAt(std::time_t t) {
    std::tm utc{};
    // gmtime_r fails when the year does not fit in the tm structure.
    if (gmtime_r(&t, &utc) == nullptr) return 0;
    // Unsigned throughout: the digits read YYYYMMDDhhmmss for every real date.
    uint64_t stamp = static_cast<uint64_t>(utc.tm_year) + 1900u;
    stamp = stamp * 100u + static_cast<uint64_t>(utc.tm_mon) + 1u;
    stamp = stamp * 100u + static_cast<uint64_t>(utc.tm_mday);
    stamp = stamp * 100u + static_cast<uint64_t>(utc.tm_hour);
    stamp = stamp * 100u + static_cast<uint64_t>(utc.tm_min);
    stamp = stamp * 100u + static_cast<uint64_t>(utc.tm_sec);
    return stamp;
}

// ---- Probes ----

std::string GetModelName() {
    Debug("Detect Model");
    const std::string model = ParseModelName(ReadSystemFile(kDeviceModelPath));
    Debug(model);
    return model;
}

std::string GetCpuName() {
    Debug("Detect CPU Name");
    const std::string name = ParseCpuName(ReadCommandLines(kLscpuCommand));
    Debug(name);
    return name;
}

std::string GetManufacturer() {
    Debug("Detect Manufacturer");
    const std::string vendor = ParseManufacturer(ReadCommandLines(kLscpuCommand));
    Debug(vendor);
    return vendor;
}

std::string GetOS() {
    Debug("Detect OS");
    const std::string name = ParseOsName(ReadSystemFile(kOsReleasePath));
    Debug(name);
    return name;
}

std::string GetKernel() {
    Debug("Detect Kernel");
    const std::string kernel = ParseKernel(ReadSystemFile(kKernelVersionPath));
    Debug(kernel);
    return kernel;
}

std::string GetArchitecture() {
    Debug("Detect Architecture");
    const std::string architecture = ParseArchitecture(ReadCommandLines(kLscpuCommand));
    Debug(architecture);
    return architecture;
}

int GetMemoryTotal() {
    Debug("Detect Memory");
    struct sysinfo info {};
    // The return value is not looked at: a failed call leaves the zeroed struct and yields 0 MiB.
    sysinfo(&info);
    const uint64_t bytes = MemoryTotalBytes(info.totalram, info.mem_unit);
    Debug(std::to_string(bytes));
    return MemoryBytesToMiB(bytes);
}

int GetCpuFrequency() {
    Debug("Detect CPU Frequency");
    // The sysfs maximum is the rated clock; lscpu's "CPU MHz" is only the
    // current one, so it is asked only when sysfs gives nothing usable.
    int mhz = ParseCpuMaxFreqMHz(ReadSystemFile(kCpuMaxFreqPath));
    if (mhz == 0) mhz = ParseCpuMHz(ReadCommandLines(kLscpuCommand));
    Debug(std::to_string(mhz));
    return mhz;
}

int GetNumSockets() {
    Debug("Detect cpu sockets");
    const int sockets = ParseNumSockets(ReadCommandLines(kLscpuCommand));
    Debug(std::to_string(sockets));
    return sockets;
}

int GetNumCores() {
    Debug("Detect cpu cores");
    // Read before the table is tried, and used only when the table gives no core number.
    const CoreSummary summary = ParseCoreSummary(ReadCommandLines(kLscpuCommand));

    // The extended table numbers the cores; hyper-threads share a number, so
    // the largest number plus one counts them.
    int col = -1;
    const bool listed = ReadCommand(kLscpuExtendedCommand, [&col](const std::string& line) {
        Debug(line);
        col = FindCoreColumn(line);
        // Reading stops at the first line with a CORE token, normally the header; col ends as -1
        // when no line has one.
        return col < 0;
    });
    if (listed) {
        Debug("CORE column index: " + std::to_string(col));
        if (col >= 0) {
            int max = 0;
            // The table is run a second time from its top; the header's CORE token is no number
            // and so adds nothing.
            ReadCommand(kLscpuExtendedCommand, [col, &max](const std::string& line) {
                Debug(line);
                TakeCoreNumber(line, col, max);
                return true;
            });
            const int cores = CoresFromMaxCoreNumber(max);
            Debug("No. of Cores: " + std::to_string(cores));
            // A max of 0 is either one core numbered 0 or nothing parsed, so that case takes the
            // summary instead.
            if (max != 0) return cores;
        }
    }

    const int cores = CoresFromSummary(summary);
    Debug(std::to_string(cores));
    return cores;
}

uint64_t GetTimeStamp() { return TimeStampAt(std::time(nullptr)); }

void Baseline::GenerateBaseline() {
    Debug("Ironbench Version: " + std::to_string(m_versionMajor) + "." + std::to_string(m_versionMinor) + "." +
          std::to_string(m_versionBuild));
    m_device = GetModelName();
    m_cpuName = GetCpuName();
    m_manufacturer = GetManufacturer();
    m_osName = GetOS();
    m_kernel = GetKernel();
    m_architecture = GetArchitecture();
    m_memory = GetMemoryTotal();
    m_cpuFrequency = GetCpuFrequency();
    m_numSockets = GetNumSockets();
    m_numCores = GetNumCores();
    // hardware_concurrency may return 0 when the count is not known.
    m_numLogicals = static_cast<int>(std::thread::hardware_concurrency());
    m_numTestProcesses = m_numLogicals;
    // Save stamps the record again just before writing the file.
    m_timeStamp = GetTimeStamp();
}
