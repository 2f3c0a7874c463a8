// The one place that decides whether the codec takes its AVX2 paths.
//
// They are compiled on x86-64 with GCC or Clang, unless the build asks for the
// portable code only (VORLIX_PORTABLE_ONLY: the configure option of that name, which
// CI builds the codec tests with once). Where compiled, they are taken when the
// processor has AVX2 and the environment does not ask for the portable code with
// VORLIX_PORTABLE set to anything but "" or "0": the tests run the codec suites a
// second time that way, and it compares the two paths on one machine.
//
// The choice is made once, on first use, into a function-local constant. Like the
// processor's features it is a fact of the process that nothing in it changes, not
// state of the codec, and std::getenv is the standard library reading the process's
// own environment, not a call into the system; passing it in instead would take a
// parameter through every encoder and expander for a switch that only tests use.
#pragma once

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VORLIX_PORTABLE_ONLY)
#include <immintrin.h>
#define VORLIX_WIDE_RUNS 1
#endif

namespace vorlix {

// Whether a value of VORLIX_PORTABLE (nullptr: not set) asks for the portable code.
inline bool PortableRequested(const char* value) { return value && *value && std::strcmp(value, "0") != 0; }

#ifdef VORLIX_WIDE_RUNS
// True where the AVX2 paths are taken: the processor has AVX2 and VORLIX_PORTABLE
// does not ask for the portable code.
inline bool HasAvx2() {
    static const bool take = __builtin_cpu_supports("avx2") && !PortableRequested(std::getenv("VORLIX_PORTABLE"));
    return take;
}
#endif

// Whether this process takes the AVX2 paths (false where they are not compiled).
inline bool WideRunsTaken() {
#ifdef VORLIX_WIDE_RUNS
    return HasAvx2();
#else
    return false;
#endif
}

}  // namespace vorlix
