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

// Writes the results file, with a renewed time stamp, into a file created
// for it: named prefix, a number drawn from 0 to largest in decimal, and
// suffix, with mode less the umask. Nothing that already stands under a name,
// a file or a link, is opened or followed, so no one can steer the write
// elsewhere. Sets path and returns true once the file is written, flushed to
// the disk and closed. Otherwise false, with "Failed to open baseline file"
// or "Failed to write baseline file" on standard error, and no file is left.
bool WriteFreshResultsFile(Baseline& record, const std::string& prefix, std::uint32_t largest, const char* suffix,
                           mode_t mode, std::string& path);
