// The host build's memory inner loops: the portable versions behind the
// routines' C names, compiled in a unit of their own so the kernels call
// them like the assembly they stand in for.
#include "memory/tests_memASM-ARM.h"
#include "memory/tests_memASM-portable.h"

extern "C" void tests_memASM_read_block(const uint32_t* p, uint32_t count) {
    memasm_portable::ReadBlock(p, count);
}

extern "C" void tests_memASM_write_block(uint32_t* p, uint32_t count, uint32_t value) {
    memasm_portable::WriteBlock(p, count, value);
}

extern "C" void* tests_memASM_latency(void* p, uint32_t count) {
    return memasm_portable::Latency(p, count);
}
