// The inner loops of the memory kernels in 32-bit ARM code (ARMv7-A, ARM
// state, AAPCS). Each loop runs its body first and tests afterwards, with
// one 32-bit access per iteration and nothing else that touches memory, so
// the compiler's choices cannot change what the memory tests measure.
// Arguments arrive in r0 to r2; r0 to r3 are scratch, nothing else is used,
// so no register needs saving and the routines return with bx lr.

#if defined(__arm__)

    .syntax unified
    .arm
    .text

// Opens a global function: alignment, symbol, ELF type and label.
.macro asm_function name
    .global \name
    .type   \name, %function
    .p2align 2
\name:
.endm

// Closes it with its size, so debuggers and profilers see its extent.
.macro asm_function_end name
    .size   \name, . - \name
.endm

// void tests_memASM_read_block(const uint32_t* p, uint32_t count)
//   r0: address of the next word to load, advances 4 bytes per iteration
//   r1: iterations left
//   r2: the loaded word, discarded
asm_function tests_memASM_read_block
do_read_loop_start:
    ldr     r2, [r0], #4
    subs    r1, r1, #1
    bne     do_read_loop_start
    bx      lr
asm_function_end tests_memASM_read_block

// void tests_memASM_write_block(uint32_t* p, uint32_t count, uint32_t value)
//   r0: address of the next word to store, advances 4 bytes per iteration
//   r1: iterations left
//   r2: the value stored into every word
asm_function tests_memASM_write_block
do_write_loop_start:
    str     r2, [r0], #4
    subs    r1, r1, #1
    bne     do_write_loop_start
    bx      lr
asm_function_end tests_memASM_write_block

// void* tests_memASM_latency(void* p, uint32_t count)
//   r0: the current line; each load replaces it by the pointer stored there,
//       so every load waits for the one before; returned as the last line
//   r1: iterations left
asm_function tests_memASM_latency
latency_loop:
    ldr     r0, [r0]
    subs    r1, r1, #1
    bne     latency_loop
    bx      lr
asm_function_end tests_memASM_latency

    .section .note.GNU-stack, "", %progbits

#endif
