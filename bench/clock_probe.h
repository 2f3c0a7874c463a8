// The processor's clock as a benchmark sees it, from a chain of dependent additions
// (one a cycle): `steps` of them timed, in GHz.
//
// On a shared virtual machine the clock a process gets moves with what the host runs
// besides it (on the machine of bench/results.md, from about 3.5 GHz with boost to
// about 2.0 GHz without, and back, within seconds). The codec's work follows the
// clock while memcpy follows the memory, so its ratios to memcpy move with it: the
// benchmarks print this figure beside their times.
#pragma once

#include <chrono>
#include <cstdint>

inline double ProbeClockGhz(uint64_t steps) {
    uint64_t x = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < steps; ++i) {
        // An empty asm that takes x in a register and may change it: one addition a
        // step stays, and the loop can't be folded away.
        asm volatile("" : "+r"(x));
        ++x;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return static_cast<double>(steps) / took.count() / 1e9;
}
