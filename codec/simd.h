// Where the codec has AVX2 paths: x86-64 with GCC or Clang, unless the build asks for
// the portable code only (VORLIX_PORTABLE_ONLY, which the tests build as well). The
// paths are chosen at run time, where the processor has AVX2.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VORLIX_PORTABLE_ONLY)
#include <immintrin.h>
#define VORLIX_WIDE_RUNS 1

namespace vorlix {

inline bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace vorlix
#endif
