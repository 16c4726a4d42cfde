/*
 * Asks the processor at run time which vector sets it can run; off x86 both answers are no.
 */
#include "engine/Simd.h"

namespace quorvane::interne::simd
{

#ifdef QUORVANE_X86

bool avx2Disponible()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

bool avx512Disponible()
{
    // Entry points for this set also use AVX2 and FMA.
    return avx2Disponible() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
           && __builtin_cpu_supports ("avx512dq");
}

#else

bool avx2Disponible()
{
    return false;
}

bool avx512Disponible()
{
    return false;
}

#endif

} // namespace quorvane::interne::simd
