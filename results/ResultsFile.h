// The results file: the record as a YAML document sealed by a checksum line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class Baseline;

namespace YAML {
class Emitter;

// The whole document: one mapping holding the four sections in file order.
Emitter& operator<<(Emitter& out, const Baseline& record);

// Each appends one entry of the top-level mapping the caller has opened.
void EmitBaselineInfo(Emitter& out, const Baseline& record);
void EmitVersionInfo(Emitter& out, const Baseline& record);
void EmitIBResults(Emitter& out, const Baseline& record);
void EmitSystemInfo(Emitter& out, const Baseline& record);
}  // namespace YAML

// The 128-character key appended to the text before hashing. The arguments
// do not change it; the name and signature keep the key out of plain sight.
std::string dxs54wt34asegsdf(const char* device, unsigned int number);

// Every byte of the results file for the record as it stands: the YAML text,
// "\nChecksum: " and the 40 digits, no newline at the end. The caller renews
// the time stamp first.
std::string ComposeResultsFile(const Baseline& record);

// "Failed to open baseline file" and a newline on standard error: the one
// message of a results file that could not be opened.
void ReportBaselineOpenFailure();

// Attempts at a name nobody holds before creating a file counts as failed.
inline constexpr int kFreshNameAttempts = 8;

// Creates a file that did not exist before, named prefix, a number drawn
// from 0 to largest in decimal, and suffix; another name is drawn while the
// one drawn is taken. Whatever stands under a name, a file or a link, is
// neither opened nor followed, so no one can steer the write elsewhere. The
// file gets mode less the umask. Returns its descriptor and sets path, or -1.
int CreateFreshFile(const std::string& prefix, std::uint32_t largest, const char* suffix, mode_t mode,
                    std::string& path);

// Renews the record's time stamp, writes the results file into a new file
// the caller has created, flushes it to the disk and closes the descriptor.
// False, with "Failed to write baseline file" on standard error, when any
// step fails; the caller then removes the file.
bool WriteResultsFile(Baseline& record, int fd);
