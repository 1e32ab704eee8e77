// Probes of the machine's facts, read from /proc, /sys, /etc, sysinfo and lscpu.
//
// Every probe reads its source afresh and falls back to its default when the
// source is missing or says nothing usable; none reports an error. Each probe
// is a thin reader around a pure parser below, so the parsing can be fed text.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Where the facts come from.
inline constexpr const char* kDeviceModelPath = "/proc/device-tree/model";
inline constexpr const char* kOsReleasePath = "/etc/os-release";
inline constexpr const char* kKernelVersionPath = "/proc/version";
inline constexpr const char* kCpuMaxFreqPath = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
// The C locale keeps lscpu's keys and number formats the same on every machine.
inline constexpr const char* kLscpuCommand = "env LC_ALL=C lscpu";
inline constexpr const char* kLscpuExtendedCommand = "env LC_ALL=C lscpu --all --extended";

// Command output is read with fgets into a buffer of this size: a longer line
// arrives in pieces of at most kLineBufferSize - 1 characters.
inline constexpr int kLineBufferSize = 1024;
// Values from the device-tree model, os-release and /proc/version hold at
// most this many characters; the rest of a longer value is cut off.
inline constexpr int kFileFieldChars = 255;

std::string GetModelName();
std::string GetCpuName();
std::string GetArchitecture();
std::string GetManufacturer();
std::string GetKernel();
std::string GetOS();
int GetMemoryTotal();
int GetCpuFrequency();
int GetNumSockets();
int GetNumCores();
uint64_t GetTimeStamp();

// Erases every occurrence of pattern, searching again from the start after
// each erasure, so an occurrence formed by an erasure goes too. An empty
// pattern leaves the text as it is.
std::string removeSubstrs(std::string text, std::string pattern);

// Tests point the file probes at a folder that mirrors /proc, /sys and /etc
// ("<root>/proc/version", ...). Empty, the default, reads the real files.
void SetSystemFilesRootForTesting(std::string root);

// ---- Pure parsers: the probes' parsing, fed with text ----

// Splits command output the way the fgets loop reads it: pieces end after a
// newline or after kLineBufferSize - 1 characters, and each piece ends at its
// first NUL byte, as the C string in the buffer does.
std::vector<std::string> SplitOutputLines(std::string_view output);

// File contents (whole file) to values.
std::string ParseModelName(std::string_view fileText);
std::string ParseOsName(std::string_view fileText);
std::string ParseKernel(std::string_view fileText);
// cpuinfo_max_freq (kHz) to MHz; 0 when the file holds no integer.
int ParseCpuMaxFreqMHz(std::string_view fileText);

// "env LC_ALL=C lscpu" output pieces to values; the last yielding line wins.
std::string ParseCpuName(const std::vector<std::string>& lines);
std::string ParseManufacturer(const std::vector<std::string>& lines);
std::string ParseArchitecture(const std::vector<std::string>& lines);
int ParseCpuMHz(const std::vector<std::string>& lines);      // 0 when no line yields
int ParseNumSockets(const std::vector<std::string>& lines);  // 1 when no line yields

struct CoreSummary {
    int cpus = 1;
    int threadsPerCore = 1;
};
CoreSummary ParseCoreSummary(const std::vector<std::string>& lines);
// CPU(s) / Thread(s) per core, rounding toward zero; a summary claiming zero
// threads per core counts as one thread per core.
int CoresFromSummary(CoreSummary summary);

// Tokens of one extended-table line, split at blanks and tabs; the newline
// is no separator and stays on the last token.
std::vector<std::string> SplitTableTokens(const std::string& line);
// 0-based position of the first token starting with "CORE", or -1.
int FindCoreColumn(const std::string& line);
// Largest number in column col over all lines (rows with too few tokens are
// skipped; entries that are no number count as 0); 0 when none is larger.
int MaxCoreNumber(const std::vector<std::string>& lines, int col);
// The core count for the largest core number: max + 1, held within int.
int CoresFromMaxCoreNumber(int maxCore);

// Total RAM in bytes, formed in 64 bits, and its MiB rounded down.
uint64_t MemoryTotalBytes(unsigned long totalram, unsigned int memUnit);
int MemoryBytesToMiB(uint64_t bytes);

// The UTC date and time of t as the decimal number YYYYMMDDhhmmss; 0 when t
// cannot be broken down.
uint64_t TimeStampAt(std::time_t t);
