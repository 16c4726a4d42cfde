#include "editor/Ecran.h"

#include "editor/EchellesEcran.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr float plancher = -96.0f;
constexpr int points = 4096;
constexpr int masqueAnneau = QuorvaneProcessor::tailleAnneau - 1;

// Level of one column from the transform's magnitudes `X`, bins `k0` to `k1` wide.
float niveauColonne (const float* X, double f0, double f1, double parBin)
{
    const double k0 = f0 * parBin;
    const double k1 = f1 * parBin;
    double a = 0.0;

    if (k1 - k0 < 1.0)
    {
        // Narrower than a bin: power interpolation between the two nearest bins, so the low
        // end of a wide screen does not show steps of repeated bins.
        const double kc = juce::jlimit (1.0, 2046.0, std::sqrt (f0 * f1) * parBin);
        const int j = static_cast<int> (kc);
        const double r = kc - j;
        const double x0 = X[j];
        const double x1 = X[j + 1];
        a = std::sqrt ((1.0 - r) * x0 * x0 + r * x1 * x1);
    }
    else
    {
        double lo = std::floor (k0);
        if (lo < 2.0)
            lo = 1.0;
        else if (lo > 2047.0)
            lo = 2047.0;
        double hi = std::ceil (k1);
        if (hi < 2.0)
            hi = 1.0;

        if (hi >= lo)
            a = *std::max_element (X + static_cast<int> (lo), X + static_cast<int> (std::min (hi, 2047.0)) + 1);
    }

    const float niveau = static_cast<float> (20.0 * std::log10 (a / 1024.0 + 1e-9));
    // Non-finite output samples reach the transform as they are: they show as silence.
    return std::isfinite (niveau) && niveau > plancher ? niveau : plancher;
}

} // namespace

void QuorvaneEditor::Ecran::majSpectre()
{
    // An index outside the ring would read outside it.
    int c = processeur.indexAnneau.load (std::memory_order_acquire);
    if (c < 0 || c > masqueAnneau)
        c = 0;

    if (c == dernierIndex)
    {
        const int avant = toursInactifs;
        if (toursInactifs < std::numeric_limits<int>::max())
            ++toursInactifs;
        if (avant < 3)
            return;

        for (auto& niveau : spectre)
            niveau = std::max (plancher, niveau - 1.2f);
        repaint();
        return;
    }

    dernierIndex = c;
    toursInactifs = 0;

    // The newest 4096 samples, oldest first: slot c is the oldest sample still in the ring.
    for (int n = 0; n < points; ++n)
        tamponFft[static_cast<size_t> (n)] = processeur.anneauSortie[(c + points + n) & masqueAnneau].load (std::memory_order_relaxed)
                                             * fenetre[static_cast<size_t> (n)];
    std::fill (tamponFft.begin() + points, tamponFft.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (tamponFft.data(), false);

    const double parBin = points / quorvane::interne::tauxEcran (processeur);
    const int largeur = getWidth() >= 2 ? getWidth() : 1;
    const auto colonnes = static_cast<size_t> (largeur);
    if (spectre.size() != colonnes)
        spectre.assign (colonnes, plancher);
    spectreBrut.resize (colonnes);

    const double ln1000 = std::log (1000.0);
    double f0 = 20.0;
    for (int i = 0; i < largeur; ++i)
    {
        const double t1 = static_cast<double> (i + 1) / largeur;
        const double f1 = t1 > 1.0 ? 20000.0 : 20.0 * std::exp (t1 * ln1000);
        spectreBrut[static_cast<size_t> (i)] = niveauColonne (tamponFft.data(), f0, f1, parBin);
        f0 = f1;
    }

    // A column rises at once to a louder value and falls by at most 1.2 dB per analysis.
    const auto& b = spectreBrut;
    for (size_t i = 0; i < colonnes; ++i)
    {
        const float lisse = 0.25f * b[i > 0 ? i - 1 : 0] + 0.5f * b[i] + 0.25f * b[std::min (i + 1, colonnes - 1)];
        spectre[i] = std::max (plancher, std::max (spectre[i] - 1.2f, lisse));
    }

    repaint();
}
