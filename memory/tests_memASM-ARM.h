// The inner loops of the memory kernels: hand-written ARM code on the target,
// the portable stand-in of tests_memASM-portable.h on the host.
//
// Each routine runs its body first and tests afterwards, so the body runs
// count times and count must be at least 1 (a count of 0 would run 2^32
// times). Every iteration makes exactly one 32-bit access (on the host the
// latency routine's access is one pointer-sized load), with no unrolling,
// SIMD or prefetch, so the time per iteration is the memory system's.
#pragma once

#include <cstdint>

extern "C" {

// Loads the count consecutive 32-bit words from p upwards, discarding them.
void tests_memASM_read_block(const uint32_t* p, uint32_t count);

// Stores value into the count consecutive 32-bit words from p upwards.
void tests_memASM_write_block(uint32_t* p, uint32_t count, uint32_t value);

// Follows a pointer chain count times (p = the pointer stored at p) and
// returns the last p; every load depends on the one before.
void* tests_memASM_latency(void* p, uint32_t count);

}
