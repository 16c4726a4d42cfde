#include "engine/Simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

using V = quorvane::interne::simd::Voie<2>::V;
using M = quorvane::interne::simd::Voie<2>::M;

// Largest error in units of the last place, over random values of [bas, haut] and the bounds.
template <typename Calcul, typename Reference>
double pireEcart (double bas, double haut, Calcul calcul, Reference reference)
{
    std::mt19937 generateur (3);
    std::uniform_real_distribution<double> loi (bas, haut);
    double pire = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const double x = i == 0 ? bas : i == 1 ? haut : loi (generateur);
        const double attendu = reference (x);
        const double obtenu = calcul (V { x, x })[0];
        const double ulp = std::nextafter (std::abs (attendu), INFINITY) - std::abs (attendu);
        pire = std::max (pire, std::abs (obtenu - attendu) / ulp);
    }
    return pire;
}

} // namespace

TEST (Simd, LExponentielleTientDansDeuxUlps)
{
    struct Cas
    {
        double bas, haut;
    };
    for (const Cas& c : { Cas { -12.0, 0.0 }, Cas { -1.0, 1.0 }, Cas { -700.0, 700.0 } })
        EXPECT_LE (pireEcart (c.bas, c.haut, [] (V x) { return quorvane::interne::simd::exponentielle<V, M> (x); },
                              [] (double x) { return std::exp (x); }),
                   2.0)
            << c.bas << " .. " << c.haut;
    EXPECT_EQ ((quorvane::interne::simd::exponentielle<V, M> (V { 0.0, -0.0 })[1]), 1.0);
}

TEST (Simd, LeLogarithmeTientDansDeuxUlps)
{
    struct Cas
    {
        double bas, haut;
    };
    for (const Cas& c : { Cas { 0.5, 2.0 }, Cas { 1e-45, 1e-30 }, Cas { 1e-6, 1.0 }, Cas { 1.0, 3.4e38 } })
        EXPECT_LE (pireEcart (c.bas, c.haut, [] (V x) { return quorvane::interne::simd::logarithme<V, M> (x); },
                              [] (double x) { return std::log (x); }),
                   2.0)
            << c.bas << " .. " << c.haut;
}
