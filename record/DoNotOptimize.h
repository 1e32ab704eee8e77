// Keeps measured work alive: the compiler must assume the value is read and
// that memory is touched, so it can neither drop nor hoist the work.
#pragma once

template <typename T>
inline void DoNotOptimize(T const& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

template <typename T>
inline void DoNotOptimize(T& value) {
    asm volatile("" : "+r,m"(value) : : "memory");
}

inline void ClobberMemory() {
    asm volatile("" : : : "memory");
}
