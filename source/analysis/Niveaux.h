#pragma once

#include <cmath>

namespace melvorn
{

// Float audio runs above full scale between plug-ins, by tens of dB at worst. A sample a thousand
// times full scale (+60 dBFS) or more is no audio but a fault upstream, a filter blown up or memory
// read as samples; one such sample would hold the smoothed spectrum for minutes. Like a sample
// that is not finite, it counts as silence wherever the plug-in listens.
inline constexpr float AMPLITUDE_ABSURDE = 1000.0f;

inline float echantillonMesurable (float x) noexcept
{
    return std::abs (x) < AMPLITUDE_ABSURDE ? x : 0.0f;
}

// Floor before a logarithm: a value that is not a number passes through.
inline double plancher (double x, double f) noexcept
{
    return x < f ? f : x;
}

// Lower limit of a result: a value that is not a number becomes the limit.
inline double limiteBasse (double v, double f) noexcept
{
    return v > f ? v : f;
}

// Loudness (LUFS) of a K-weighted block energy summed over the channels.
inline double sonie (double energie) noexcept
{
    return 10.0 * std::log10 (plancher (energie, 1e-20)) - 0.691;
}

} // namespace melvorn
