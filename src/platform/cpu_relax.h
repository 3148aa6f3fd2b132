// A hint to the processor inside a loop that waits for another thread: it
// lets the sibling hardware thread run and saves power while spinning.
#pragma once

inline void platform_cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
