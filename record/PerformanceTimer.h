// The monotonic clock of every measurement and the debug log.
#pragma once

#include <cstdint>
#include <string>

// Set by "-debug" before anything else runs: debug lines on, submission off.
extern bool DEBUG_MODE;

// CLOCK_MONOTONIC in nanoseconds; a failed read gives 0.
int64_t getTimeNSec();

// Appends "<seconds>: <text>\n" to ./debug.log in one write. Callers check
// DEBUG_MODE themselves; a log that cannot be opened drops the line silently.
void Logger(std::string text);
