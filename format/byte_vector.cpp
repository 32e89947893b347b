/*
 * Holds the switch for wide loops, set at start-up from the processor and refused where AVX2 is
 * absent.
 */
#include "byte_vector.h"

namespace dbk {

#if defined(__x86_64__)
bool wide_vectors_available() { return __builtin_cpu_supports("avx2"); }
#else
bool wide_vectors_available() { return false; }
#endif

bool wide_vectors_on = wide_vectors_available();

void use_wide_vectors(bool wanted) { wide_vectors_on = wanted && wide_vectors_available(); }

}  // namespace dbk
