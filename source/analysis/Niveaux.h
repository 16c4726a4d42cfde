#pragma once

#include <cmath>

namespace melvorn
{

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
