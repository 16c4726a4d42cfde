/*
 * Converts the sample rate by L/M. preparer designs one windowed-sinc prototype and deals it out
 * to L branches; traiter puts each input into a history and, whenever enough input has arrived,
 * appends an output computed with the current branch. attendue and branche hold the position of
 * the next output between calls, so preparer must run before the first traiter, and effacer
 * between unrelated streams.
 */
#include "analysis/Reechantillonneur.h"

#include "analysis/Niveaux.h"

#include <algorithm>
#include <cmath>

namespace melvorn
{

namespace
{

constexpr double BETA_KAISER = 7.85726;
constexpr double PI = 3.14159265358979323846;

double besselI0 (double x)
{
    double somme = 1.0;
    double terme = 1.0;
    for (int i = 2; i <= 158; i += 2)
    {
        // Ratio of two successive terms of the power series: (x/2)^2 / k^2 with k = i / 2.
        const double q = x / i;
        terme *= q * q;
        somme += terme;
        if (terme < somme * 1e-14)
            break;
    }
    return somme;
}

} // namespace

void Reechantillonneur::preparer (int l, int m)
{
    // Nothing changes until every buffer is allocated: a failed design keeps the previous
    // filter whole, its factors matching its branches.
    const int lc = std::clamp (l, 1, FACTEUR_MAX);
    const int mc = std::clamp (m, 1, FACTEUR_MAX);
    prisesParPhase = 64;

    const int taille = prisesParPhase * lc;
    const int milieu = taille / 2;
    // Relative to the input's Nyquist frequency: 1 when the rate goes up, and L/M when it goes
    // down, since content above the new Nyquist would fold back. Halving the rate gives 0.5.
    const double coupure = std::min (1.0, static_cast<double> (lc) / mc);
    const double i0Beta = besselI0 (BETA_KAISER);

    std::vector<double> prototype (static_cast<size_t> (taille + 1));
    for (int i = 0; i <= taille; ++i)
    {
        const int n = i - milieu;
        const double t = static_cast<double> (n) / lc;
        const double sinc = std::abs (t) < 1e-12 ? coupure : std::sin (PI * coupure * t) / (PI * t);
        const double u = static_cast<double> (n) / milieu;
        const double kaiser = besselI0 (BETA_KAISER * std::sqrt (std::max (0.0, 1.0 - u * u))) / i0Beta;
        prototype[static_cast<size_t> (i)] = sinc * kaiser;
    }

    // Each branch sums to one, so every output phase has unity gain at DC.
    std::vector<float> branches (static_cast<size_t> (taille));
    for (int p = 0; p < lc; ++p)
    {
        double somme = 0.0;
        for (int k = 0; k < prisesParPhase; ++k)
            somme += prototype[static_cast<size_t> (p + lc * k)];
        // Stored in reverse, since traiter reads its window from the oldest sample to the newest.
        for (int k = 0; k < prisesParPhase; ++k)
            branches[static_cast<size_t> (prisesParPhase * p + k)]
                = static_cast<float> (prototype[static_cast<size_t> (p + lc * (prisesParPhase - 1 - k))] / somme);
    }

    historique.resize (static_cast<size_t> (2 * prisesParPhase));
    coefficients.swap (branches);
    interpolation = lc;
    decimation = mc;
    effacer();
}

void Reechantillonneur::effacer() noexcept
{
    std::fill (historique.begin(), historique.end(), 0.0f);
    ecriture = 0;
    entrees = 0;
    sorties = 0;
    // The first output waits for input 32, which puts input 0 under the centre of the filter: the
    // output is not delayed, but each one needs 32 samples beyond its own position.
    attendue = prisesParPhase / 2;
    branche = 0;
}

void Reechantillonneur::traiter (const float* entree, int n, std::vector<float>& sortie)
{
    if (entree == nullptr || n <= 0 || historique.size() < static_cast<size_t> (2 * prisesParPhase))
        return;

    // For 48 to 44.1 kHz, L/M is 147/160: each output moves on 1 input and 13 branches, and
    // passing branch 147 adds one more input.
    const int pasEntier = decimation / interpolation;
    const int pasReste = decimation % interpolation;
    float* const h = historique.data();

    for (int i = 0; i < n; ++i)
    {
        const float x = echantillonMesurable (entree[i]);
        // Written twice, 64 apart, so that the last 64 samples are contiguous from ecriture
        // wherever the ring wraps.
        h[ecriture] = x;
        h[ecriture + prisesParPhase] = x;
        if (++ecriture == prisesParPhase)
            ecriture = 0;

        const std::int64_t a = entrees++;
        while (a >= attendue)
        {
            // Eight partial sums let the products run in parallel; each product of two
            // floats is exact in double.
            const float* const fenetre = h + ecriture;
            const float* const c = coefficients.data() + prisesParPhase * branche;
            double somme[8] = {};
            for (int k = 0; k < prisesParPhase; k += 8)
                for (int j = 0; j < 8; ++j)
                    somme[j] += static_cast<double> (fenetre[k + j]) * c[k + j];
            const double y = ((somme[0] + somme[1]) + (somme[2] + somme[3])) + ((somme[4] + somme[5]) + (somme[6] + somme[7]));
            sortie.push_back (static_cast<float> (y));

            ++sorties;
            attendue += pasEntier;
            branche += pasReste;
            if (branche >= interpolation)
            {
                branche -= interpolation;
                ++attendue;
            }
        }
    }
}

} // namespace melvorn
