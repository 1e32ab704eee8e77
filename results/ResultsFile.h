// The results file: the record as a YAML document sealed by a checksum line.
#pragma once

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

// Renews the record's time stamp and writes the results file into a file the
// caller has opened (the upload creates its own). False, with a message on
// standard error, when a write fails. The descriptor stays open.
bool WriteResultsFile(Baseline& record, int fd);
