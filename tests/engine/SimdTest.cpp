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

struct Plage
{
    double bas, haut;
};

// Over each range, the result stays within `ulps` of the reference's.
template <typename Calcul, typename Reference>
void tientDans (std::initializer_list<Plage> plages, double ulps, Calcul calcul, Reference reference)
{
    for (const Plage& p : plages)
        EXPECT_LE (pireEcart (p.bas, p.haut, calcul, reference), ulps) << p.bas << " .. " << p.haut;
}

} // namespace

using namespace quorvane::interne::simd;

TEST (Simd, LExponentielleTientDansDeuxUlps)
{
    tientDans ({ { -12.0, 0.0 }, { -1.0, 1.0 }, { -700.0, 700.0 } }, 2.0,
               [] (V x) { return exponentielle<V, M> (x); }, [] (double x) { return std::exp (x); });
    EXPECT_EQ ((exponentielle<V, M> (V { 0.0, -0.0 })[1]), 1.0);
}

TEST (Simd, LeLogarithmeTientDansDeuxUlps)
{
    tientDans ({ { 0.5, 2.0 }, { 1e-45, 1e-30 }, { 1e-6, 1.0 }, { 1.0, 3.4e38 } }, 2.0,
               [] (V x) { return logarithme<V, M> (x); }, [] (double x) { return std::log (x); });
}

TEST (Simd, LaPuissanceDeDeuxTientDansDeuxUlps)
{
    tientDans ({ { -3.0, 3.0 }, { 4.0, 15.0 }, { -1000.0, 1000.0 } }, 2.0,
               [] (V x) { return puissanceDeDeux<V, M> (x); }, [] (double x) { return std::exp2 (x); });
    EXPECT_EQ ((puissanceDeDeux<V, M> (V { 10.0, -3.0 })[0]), 1024.0);
}

// Over the arguments the filters give it: pi f / rate for frequencies up to just below half the rate.
TEST (Simd, LaTangenteTientDansQuatreUlps)
{
    tientDans ({ { 1e-6, 1e-2 }, { 0.0, 0.78 }, { 0.78, 0.79 }, { 0.79, 1.5707 } }, 4.0,
               [] (V x) { return tangente<V, M> (x); }, [] (double x) { return std::tan (x); });
    EXPECT_EQ ((tangente<V, M> (V { 0.0, 0.0 })[0]), 0.0);
}
