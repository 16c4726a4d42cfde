/*
 * Finds by bisection where a monotone function meets a target, after evaluating both ends to learn
 * its direction and to settle targets out of reach.
 */
#include "analysis/Chercher.h"

#include <cmath>

namespace melvorn::autoreglage
{

double chercher (double cible,
                 double bas,
                 double haut,
                 const std::function<double (double)>& fonction,
                 int etapes,
                 double arrondi)
{
    const double vb = fonction (bas);
    const double vh = fonction (haut);
    // A function flat across the range counts as rising.
    const bool montante = vh >= vb;

    if (montante)
    {
        if (vb >= cible)
            return bas;
        if (cible >= vh)
            return haut;
    }
    else
    {
        if (cible >= vb)
            return bas;
        if (vh >= cible)
            return haut;
    }

    double lo = bas, hi = haut;
    for (int i = 0; i < etapes; ++i)
    {
        const double milieu = (lo + hi) / 2.0;
        const bool enDessous = fonction (milieu) < cible;
        // The crossing lies above `milieu` when a rising function is still below the target or a
        // falling one is not. Falling, target 6, value 8 at -20: `lo` becomes -20.
        if (montante == enDessous)
            lo = milieu;
        else
            hi = milieu;
    }

    const double x = (lo + hi) / 2.0;
    return arrondi > 0.0 ? std::round (x / arrondi) * arrondi : x;
}

} // namespace melvorn::autoreglage
