/*
 * Reduces measured energies to figures: a gated loudness from a list of energies, and six band
 * levels written into a `Mesures` from a spectrum. The two share no state; the spectrum side also
 * reads the analyser's FFT size and sample rate.
 */
#include "analysis/Analyseur.h"
#include "analysis/Niveaux.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace melvorn
{

double Analyseur::gating (const std::vector<double>& energies, double relatif)
{
    constexpr double ABSOLU = -70.0;

    double sommeA = 0.0;
    int nombreA = 0;
    for (double e : energies)
    {
        if (sonie (e) > ABSOLU)
        {
            sommeA += e;
            ++nombreA;
        }
    }
    if (nombreA == 0)
        return -std::numeric_limits<double>::infinity();

    // Energies are averaged before conversion, not loudness values. With `relatif` at -10, a first
    // mean of -20 keeps only entries above -30 for the second pass.
    const double seuil = sonie (sommeA / nombreA) + relatif;

    double sommeB = 0.0;
    int nombreB = 0;
    for (double e : energies)
    {
        const double l = sonie (e);
        if (l > ABSOLU && l > seuil)
        {
            sommeB += e;
            ++nombreB;
        }
    }

    // Only a relative gate that is not negative (or not a number) can empty B: the
    // absolutely gated loudness is then the best answer.
    if (nombreB == 0)
        return sonie (sommeA / nombreA);
    return sonie (sommeB / nombreB);
}

void Analyseur::remplirSpectre (Mesures& m, const std::vector<double>& milieu) const
{
    const int dernier = std::min (moitieFft - 1, static_cast<int> (milieu.size()) - 1);
    const auto bin = [this] (double f)
    {
        return static_cast<int> (std::floor (f * tailleFft / taux + 0.5));
    };

    double energies[6] = {};
    double total = 0.0;
    for (int i = 0; i < 6; ++i)
    {
        // Starting at bin 1 keeps the constant offset in bin 0 out of the lowest band.
        const int debut = std::max (1, bin (BANDES[i].bas));
        const int fin = std::min (dernier, bin (BANDES[i].haut));
        for (int j = debut; j <= fin; ++j)
            energies[i] += milieu[static_cast<size_t> (j)];
        total += energies[i];
    }

    // Levels are shares of the six-band sum, so half of it reads about -3 dB.
    for (int i = 0; i < 6; ++i)
        m.bandes[i] = limiteBasse (10.0 * std::log10 (plancher (energies[i] / total, 1e-20)), -40.0);
    // A zero total makes the shares above meaningless; readers must test this flag first.
    m.spectreValide = total > 0.0 && std::isfinite (total);
}

} // namespace melvorn
