#pragma once

#include <algorithm>
#include <cmath>

namespace quorvane::interne
{

// The engines' one clamping rule: a value that is not a number takes `siNaN`, one below
// `bas` takes `bas`, and anything else is capped at `haut` (so +inf becomes `haut`).
inline double limiter (double v, double bas, double haut, double siNaN)
{
    if (std::isnan (v))
        return siNaN;
    return v < bas ? bas : std::min (v, haut);
}

// A rate that is not finite and positive would freeze or blow up every time constant.
inline double tauxValide (double taux)
{
    return std::isfinite (taux) && taux > 0.0 ? taux : 48000.0;
}

// 10^(dB / 20), as one exponential.
inline double lineaire (double db)
{
    return std::exp (db * 0.11512925464970228);
}

// One smoothing step of a gliding value, which snaps to its target within `tolerance`.
// True once the value sits on its target.
inline bool approcher (double& valeur, double cible, double coef, double tolerance)
{
    // Most of a glide's values already sit on their targets: they need no arithmetic.
    if (valeur == cible)
        return true;
    valeur += (cible - valeur) * coef;
    if (std::abs (cible - valeur) < tolerance)
        valeur = cible;
    return valeur == cible;
}

} // namespace quorvane::interne
