// Keeps measured work alive: the compiler must assume the value is read and
// that memory is touched, so it can neither drop nor hoist the work.
#pragma once

template <typename T>
inline void DoNotOptimize(T const& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

// A memory operand only: GCC rejects "+r,m" for doubles and integers as an
// impossible constraint, and with "+m,r" it can hand back a wrong value.
template <typename T>
inline void DoNotOptimize(T& value) {
    asm volatile("" : "+m"(value) : : "memory");
}

inline void ClobberMemory() {
    asm volatile("" : : : "memory");
}
