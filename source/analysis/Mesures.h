#pragma once

#include <limits>

namespace melvorn
{

struct Bande
{
    const char* nom;
    double bas;
    double haut;
};

// The six analysis bands, in the order of every six-value array of the measurement side.
inline constexpr Bande BANDES[6] = {
    { "Sub", 20.0, 60.0 },
    { "Basses", 60.0, 150.0 },
    { "Bas-médium", 150.0, 400.0 },
    { "Médium", 400.0, 2000.0 },
    { "Présence", 2000.0, 6000.0 },
    { "Aigus", 6000.0, 14000.0 },
};

// One measurement snapshot. Readers test `valide` before `lufs` and `crete`, and
// `spectreValide` before `bandes`.
struct Mesures
{
    bool valide = false;
    double secondes = 0.0;
    double lufs = -std::numeric_limits<double>::infinity();
    double crete = -std::numeric_limits<double>::infinity();
    bool spectreValide = false;
    double bandes[6] = { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
};

} // namespace melvorn
