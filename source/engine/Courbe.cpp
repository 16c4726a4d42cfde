/*
 * Computes a filter chain's gain in dB at a frequency from its settings alone, without running
 * audio. The constructor converts each running band to state-space form once, and `gainDb`
 * multiplies the sections' magnitudes onto the overall linear gain.
 */
#include "engine/Courbe.h"

#include "engine/Cibles.h"
#include "engine/Limites.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace quorvane
{

Courbe::Courbe (const Reglages& reglages, double tauxEchantillonnage)
    : taux (interne::tauxValide (tauxEchantillonnage))
{
    interne::Parametres p[9];
    gainLineaire = interne::lineaire (interne::cibles (reglages, taux, p));

    for (int i = 0; i < 9; ++i)
    {
        const int type = interne::TYPES[i];
        if (! interne::enMarche (type, p[i]))
            continue;

        const auto j = interne::coefficients (type, p[i], taux);
        const auto [a1, a2, a3] = interne::deriver (j.g, j.k);
        // With v1 and v2 the filter's two outputs, each state becomes 2v minus its old value,
        // hence the doubled terms and the ones; the last three entries mix m0 x + m1 v1 + m2 v2.
        formes[nombreFormes++] = { 2.0 * a1 - 1.0, -2.0 * a2, 2.0 * a2, 1.0 - 2.0 * a3,
                                   2.0 * a2, 2.0 * a3,
                                   j.m1 * a1 + j.m2 * a2, -j.m1 * a2 + j.m2 * (1.0 - a3),
                                   j.m0 + j.m1 * a2 + j.m2 * a3 };
    }
}

double Courbe::gainDb (double frequence) const
{
    const double f = interne::limiter (frequence, 0.0, taux / 2.0, 0.0);
    const double w = 2.0 * interne::pi * f / taux;
    const std::complex<double> z (std::cos (w), std::sin (w));

    double produit = gainLineaire;
    for (int i = 0; i < nombreFormes; ++i)
    {
        const auto& s = formes[i];
        // D + C (z - A)^-1 B, the 2x2 inverse written as adjugate over determinant.
        const auto determinant = (z - s.a11) * (z - s.a22) - s.a12 * s.a21;
        const auto numerateur = s.c1 * ((z - s.a22) * s.b1 + s.a12 * s.b2) + s.c2 * ((z - s.a11) * s.b2 + s.a21 * s.b1);
        produit *= std::abs (s.d + numerateur / determinant);
    }

    // Negated so that NaN also lands on the floor.
    if (! (produit > 0.0) || ! std::isfinite (produit))
        return -300.0;
    return std::max (-300.0, 20.0 * std::log10 (produit));
}

} // namespace quorvane
