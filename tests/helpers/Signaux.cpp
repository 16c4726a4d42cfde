/*
 * Makes test signals and measures them, with functions over sample vectors that share no state.
 * Sums run in double precision, and signals are narrowed to float when stored or returned. rmsDb
 * and dftDb answer in dB, where silence is minus infinity; amplitude and ecartMax answer in linear
 * units.
 */
#include "helpers/Signaux.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace essai
{

std::vector<float> sinus (double frequence, double taux, int longueur, double amplitude, double phase)
{
    std::vector<float> x (static_cast<size_t> (longueur));
    for (int i = 0; i < longueur; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequence * i / taux + phase));
    return x;
}

std::vector<float> bruit (int longueur, double amplitude, unsigned graine)
{
    std::mt19937 generateur (graine);
    std::uniform_real_distribution<double> loi (-amplitude, amplitude);
    std::vector<float> x (static_cast<size_t> (longueur));
    for (auto& v : x)
        v = static_cast<float> (loi (generateur));
    return x;
}

double rmsDb (const std::vector<float>& x, int debut, int fin)
{
    double somme = 0.0;
    for (int i = debut; i < fin; ++i)
        somme += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    // A full-scale sine over whole periods has a mean square of 0.5, so -3.01 dB. The max keeps an
    // empty range from dividing 0 by 0.
    return 10.0 * std::log10 (somme / std::max (1, fin - debut));
}

float ecartMax (const std::vector<float>& a, const std::vector<float>& b)
{
    float ecart = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        ecart = std::max (ecart, std::abs (a[i] - b[i]));
    return ecart;
}

double amplitude (const std::vector<float>& x, double frequence, double taux, int debut, int fin)
{
    const int n = fin - debut;
    double re = 0.0, im = 0.0, poids = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double u = 2.0 * pi * i / (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos (u) + 0.14128 * std::cos (2.0 * u) - 0.01168 * std::cos (3.0 * u);
        const double angle = 2.0 * pi * frequence * i / taux;
        const double v = w * x[static_cast<size_t> (debut + i)];
        re += v * std::cos (angle);
        im -= v * std::sin (angle);
        poids += w;
    }
    // A real sine of peak A splits into A/2 at +f and A/2 at -f, hence the 2; dividing by the sum
    // of the weights undoes the window's own gain.
    return 2.0 * std::hypot (re, im) / poids;
}

bool toutFini (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

// Not divided by the length: a lone 1.0 reads 0 dB at any frequency, so an impulse response reads
// directly as its gain.
double dftDb (const std::vector<float>& x, double frequence, double taux)
{
    std::complex<double> somme;
    const auto rotation = std::polar (1.0, -2.0 * pi * frequence / taux);
    std::complex<double> phaseur = 1.0;
    for (float v : x)
    {
        somme += static_cast<double> (v) * phaseur;
        phaseur *= rotation;
    }
    return 20.0 * std::log10 (std::abs (somme));
}

std::vector<float> convoluer (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    // With x = {1, 2, 3} and h = {0.5, 0, 1}, y is {0.5, 1, 2.5}; the tail past the end of x is
    // dropped.
    for (size_t k = 0; k < h.size(); ++k)
        if (h[k] != 0.0f)
            for (size_t t = k; t < x.size(); ++t)
                y[t] += static_cast<double> (h[k]) * x[t - k];
    return std::vector<float> (y.begin(), y.end());
}

} // namespace essai
