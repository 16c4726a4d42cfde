#pragma once

namespace quorvane::interne
{

// The two channels of one sample, held in one register so that every filter step serves both
// at once (a vector extension of GCC and Clang: SSE2 on x86-64, NEON on ARM).
typedef double Paire __attribute__ ((vector_size (16)));

inline Paire paire (double v)
{
    return Paire { v, v };
}

struct Bandes
{
    Paire b, l; // band-pass and low-pass values
};

// One sample through a trapezoidal state-variable section with integrator gains a1, a2, a3:
// updates the two integrator states.
inline Bandes pas (Paire x, Paire a1, Paire a2, Paire a3, Paire& ic1, Paire& ic2)
{
    const Paire u = x - ic2;
    const Paire b = a1 * ic1 + a2 * u;
    const Paire l = ic2 + a2 * ic1 + a3 * u;
    ic1 = b + b - ic1;
    ic2 = l + l - ic2;
    return { b, l };
}

} // namespace quorvane::interne
