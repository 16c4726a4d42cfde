/*
 * Finds resonances in a rendered track and uses them to rein in the equaliser gains that a model
 * suggests. `mesurer` sums power spectra over the render, `bosse` compares octave sums within that
 * spectrum, and `limiter` passes two such verdicts to `limiterCloche` to settle the bell gains.
 * The dynamic detection goes back to the samples and has to run after the gains are set, because
 * it skips bells that do not cut. It writes only the dynamic flag and the threshold. No state
 * survives between calls.
 */
#include "analysis/Resonances.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace quorvane::reglageAuto
{

namespace
{

constexpr int ORDRE_FFT = 13;
constexpr int TAILLE_FFT = 1 << ORDRE_FFT;
constexpr double RACINE2 = 1.4142135623730951;

// Takes a power, hence the factor of 10. The floor turns silence into -300 dB instead of minus
// infinity.
double decibels (double x)
{
    return 10.0 * std::log10 (std::max (1e-30, x));
}

double percentile (const std::vector<double>& tries, double q)
{
    const auto n = tries.size();
    const double pos = q * static_cast<double> (n - 1);
    const auto i = static_cast<size_t> (std::floor (pos));
    if (i + 1 < n)
        return tries[i] + (pos - static_cast<double> (i)) * (tries[i + 1] - tries[i]);
    return tries[i];
}

// Sorts its own copy, so the caller's values keep their order. Measuring from the median to the
// 90th percentile ignores a few isolated extremes.
double etalement (std::vector<double> valeurs)
{
    std::sort (valeurs.begin(), valeurs.end());
    return percentile (valeurs, 0.9) - percentile (valeurs, 0.5);
}

// An unknown family counts as varying, which leaves the decision to the measurement. A family
// absent from this list keeps static bells.
bool varieDeNoteEnNote (melvorn::mixauto::Famille f)
{
    using melvorn::mixauto::Famille;
    switch (f)
    {
        case Famille::Basse:
        case Famille::Sub:
        case Famille::Voix:
        case Famille::Choeurs:
        case Famille::Lead:
        case Famille::Accords:
        case Famille::Inconnue:
            return true;
        default:
            return false;
    }
}

} // namespace

Spectre Spectre::mesurer (const juce::AudioBuffer<float>& rendu, double taux)
{
    Spectre s;
    s.taux = taux;
    s.pas = taux / TAILLE_FFT;
    s.puissance.assign (TAILLE_FFT / 2 + 1, 0.0);

    std::vector<float> fenetre (TAILLE_FFT);
    for (int n = 0; n < TAILLE_FFT; ++n)
        fenetre[static_cast<size_t> (n)] = static_cast<float> (
            0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / (TAILLE_FFT - 1)));

    juce::dsp::FFT fft (ORDRE_FFT);
    // The in-place real transform needs room for twice the FFT size.
    std::vector<float> trame (2 * TAILLE_FFT);
    const int canaux = rendu.getNumChannels();
    const int longueur = rendu.getNumSamples();

    // The first frame always counts, padded with zeros; later ones only when whole.
    for (int debut = 0; debut == 0 || debut + TAILLE_FFT <= longueur; debut += TAILLE_FFT / 2)
    {
        // The previous transform left magnitudes in this buffer, and a short first frame relies on
        // the zeros for its padding.
        std::fill (trame.begin(), trame.end(), 0.0f);
        // With 10000 samples only the first frame is used, since a second would end at 12288. With
        // 16384 there are three, starting at 0, 4096 and 8192.
        const int n = std::min (TAILLE_FFT, longueur - debut);

        for (int c = 0; c < canaux; ++c)
        {
            const float* x = rendu.getReadPointer (c, debut);
            for (int i = 0; i < n; ++i)
                trame[static_cast<size_t> (i)] += x[i];
        }

        if (canaux > 0)
            for (int i = 0; i < n; ++i)
                trame[static_cast<size_t> (i)] = trame[static_cast<size_t> (i)] / static_cast<float> (canaux)
                                                 * fenetre[static_cast<size_t> (i)];

        fft.performFrequencyOnlyForwardTransform (trame.data());

        for (size_t k = 0; k < s.puissance.size(); ++k)
            s.puissance[k] += static_cast<double> (trame[k]) * trame[k];
    }

    return s;
}

std::pair<bool, double> Spectre::bosse (double f) const
{
    // The negated test also rejects NaN. An infinite frequency would never halve its way below 30
    // Hz in the loop further down.
    if (puissance.size() < 2 || ! (f > 0.0) || ! std::isfinite (f))
        return { false, 0.0 };

    // Bin 0 holds the offset, never a tone.
    const auto octave = [this] (double centre) {
        // Half an octave each way: 300 Hz covers about 212 to 424 Hz. The upper bound is
        // exclusive, so adjacent octaves do not count a bin twice.
        const double bas = centre / RACINE2, haut = centre * RACINE2;
        double somme = 0.0;
        for (size_t i = 1; i < puissance.size(); ++i)
        {
            const double frequence = static_cast<double> (i) * pas;
            if (bas <= frequence && frequence < haut)
                somme += puissance[i];
        }
        return decibels (somme);
    };

    const double b = octave (f);
    const double a = octave (f / 2.0);
    const double c = octave (f * 2.0);

    // Scans octaves in steps from f itself: for 300 Hz at a 48 kHz rate, down to 37.5 Hz and up to
    // 9600 Hz, the last whose upper edge stays below 20 kHz.
    double plusForte = -1e9;
    for (double v = f; v > 30.0; v /= 2.0)
        plusForte = std::max (plusForte, octave (v));
    const double limite = std::min (taux / 2.0, 20000.0);
    for (double v = 2.0 * f; v * RACINE2 < limite; v *= 2.0)
        plusForte = std::max (plusForte, octave (v));

    // With b at 50 dB and neighbours at 40 and 44, the prominence is 8 dB. That counts as a bump
    // only if some scanned octave exceeds 51 dB.
    const double proeminence = b - (a + c) / 2.0;
    // The track's own loudest octave is its body, not a resonance.
    const bool estBosse = proeminence >= 6.0 && b >= std::max (a, c) - 3.0 && b < plusForte - 1.0;
    return { estBosse, proeminence };
}

float limiterCloche (float gainModele, std::pair<bool, double> bosse)
{
    if (gainModele >= 0.0f)
        return std::min (4.0f, gainModele);

    // The deeper of the model's cut and half the prominence wins, down to -6 dB. Before rounding,
    // a prominence of 9 dB turns -2 into -4.5, while a model gain of -8 becomes -6.
    if (bosse.first)
        return static_cast<float> (
            melvorn::mixauto::arrondiDemi (std::max (std::min (-bosse.second / 2.0, static_cast<double> (gainModele)), -6.0)));

    return std::max (-3.0f, gainModele);
}

Propositions limiter (const melvorn::mixauto::EqPiste& eq, const Spectre& spectre, const melvorn::Mesures& mesures)
{
    const double basses = mesures.bandes[1], basMedium = mesures.bandes[2], medium = mesures.bandes[3];

    // A track made of low-mids has its "bump" at 300 Hz by nature.
    auto bosse300 = spectre.bosse (300.0);
    // Shares of -10 for the low-mids against -18 and -20 withdraw the bump, as -10 is above -12.
    // The cut then falls back to the 3 dB limit.
    bosse300.first = bosse300.first && basMedium <= std::max (medium, basses) + 6.0;
    const auto bosse3500 = spectre.bosse (3500.0);

    Propositions p;
    p.cloches[0].gain = limiterCloche (eq.gain300, bosse300);
    p.cloches[1].gain = limiterCloche (eq.gain3500, bosse3500);
    p.air = eq.gain10k < -3.0f ? -3.0f : std::min (4.0f, eq.gain10k);
    return p;
}

void detecterDynamique (PropositionCloche& cloche, const juce::AudioBuffer<float>& rendu, double taux)
{
    // Written as negations so that NaN also leaves the bell static.
    if (! (cloche.gain < -0.25f) || ! (taux > 0.0) || ! (cloche.q > 0.0f))
        return;

    const int canaux = rendu.getNumChannels();
    // At 48 kHz a window is 1008 samples, so the minimum of 20 windows takes about 0.42 s of
    // audio.
    const int largeur = std::max (64, static_cast<int> (std::lround (0.021 * taux)));
    const int fenetres = canaux > 0 ? rendu.getNumSamples() / largeur : 0;
    if (fenetres < 20)
        return;

    // Band-pass of constant 0 dB peak gain at the bell.
    const double w0 = 2.0 * juce::MathConstants<double>::pi * cloche.freq / taux;
    const double alpha = std::sin (w0) / (2.0 * cloche.q);
    const double a0 = 1.0 + alpha;
    const double deuxCos = 2.0 * std::cos (w0);

    std::vector<double> bande (static_cast<size_t> (fenetres), 0.0);
    std::vector<double> total (static_cast<size_t> (fenetres), 0.0);

    for (int c = 0; c < canaux; ++c)
    {
        const float* x = rendu.getReadPointer (c);
        // The filter state starts afresh for each channel but runs on across windows, so window
        // edges cause no transients.
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        for (int f = 0; f < fenetres; ++f)
        {
            double sommeY = 0.0, sommeX = 0.0;
            for (int i = f * largeur; i < (f + 1) * largeur; ++i)
            {
                const double x0 = x[i];
                const double y0 = (alpha * x0 - alpha * x2 + deuxCos * y1 - (1.0 - alpha) * y2) / a0;
                x2 = x1;
                x1 = x0;
                y2 = y1;
                y1 = y0;
                sommeY += y0 * y0;
                sommeX += x0 * x0;
            }

            const auto k = static_cast<size_t> (f);
            // Keeps the louder channel in each window, so a resonance on one side is not diluted
            // by a quiet other side.
            bande[k] = std::max (bande[k], sommeY / largeur);
            total[k] = std::max (total[k], sommeX / largeur);
        }
    }

    // Only windows within 30 dB of the loudest speak for the track.
    const double reference = 0.001 * *std::max_element (total.begin(), total.end());
    std::vector<double> rapports, niveaux;
    for (size_t k = 0; k < total.size(); ++k)
    {
        // The absolute floor discards silent windows even when the whole render is silent and the
        // relative limit is zero.
        if (! (total[k] > 1e-6 && total[k] > reference))
            continue;

        // Compares the band with the rest of the signal. The floor on the rest caps the divisor's
        // fall: a band equal to the total reads 30 dB instead of dividing by zero.
        rapports.push_back (decibels (bande[k] / std::max (0.001 * total[k], total[k] - bande[k])));
        // Twice the mean square: the level that the dynamic bells' detector reads for a steady tone.
        niveaux.push_back (decibels (2.0 * bande[k]));
    }

    // The count is tested first because percentiles need values. Both spreads must be wide: a
    // level that moves with the whole track changes the first but not the ratio to the rest.
    if (niveaux.size() < 20 || etalement (niveaux) < 3.0 || etalement (rapports) < 5.0)
        return;

    // `etalement` sorted only a copy, so the median below still needs this sort.
    std::sort (niveaux.begin(), niveaux.end());
    cloche.dynamique = true;
    cloche.seuil = static_cast<float> (std::clamp (melvorn::mixauto::arrondiDemi (percentile (niveaux, 0.5)), -60.0, 0.0));
}

void detecterDynamiques (Propositions& propositions,
                         melvorn::mixauto::Famille famille,
                         const juce::AudioBuffer<float>& rendu,
                         double taux)
{
    if (! varieDeNoteEnNote (famille))
        return;

    for (auto& cloche : propositions.cloches)
        detecterDynamique (cloche, rendu, taux);
}

} // namespace quorvane::reglageAuto
