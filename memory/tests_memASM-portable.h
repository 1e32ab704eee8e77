// The memory inner loops in portable C++: the host build's stand-in for the
// ARM routines and the reference the tests hold those routines against.
//
// The accesses go through volatile lvalues, so the compiler must make every
// one of them, once, in order, and can neither drop the loads whose values
// nobody uses nor merge or widen them.
#pragma once

#include <cstdint>

namespace memasm_portable {

inline void ReadBlock(const uint32_t* p, uint32_t count) {
    const volatile uint32_t* word = p;
    do {
        const uint32_t discarded = *word;
        (void)discarded;
        ++word;
    } while (--count != 0);
}

inline void WriteBlock(uint32_t* p, uint32_t count, uint32_t value) {
    volatile uint32_t* word = p;
    do {
        *word = value;
        ++word;
    } while (--count != 0);
}

inline void* Latency(void* p, uint32_t count) {
    do {
        p = *static_cast<void* const volatile*>(p);
    } while (--count != 0);
    return p;
}

}  // namespace memasm_portable
