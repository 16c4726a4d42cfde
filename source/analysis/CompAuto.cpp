/*
 * Chooses compressor settings for a capture by trial renders. The family selects a preset with
 * ratio, times and a target reduction; the capture is equalised once, then `reduction` runs a
 * fresh compressor over that render for each threshold the bisection tries. A last pass at the
 * chosen threshold supplies the make-up gain and the figure quoted in the explanation. The
 * settings go into the shared `Resultat`, while the returned text is for the caller to place.
 */
#include "analysis/CompAuto.h"

#include "analysis/Chercher.h"
#include "analysis/Explication.h"
#include "analysis/ModelePiste.h"
#include "analysis/ReglageAuto.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quorvane::reglageAuto
{

namespace
{

using melvorn::mixauto::Famille;

// Indexed by Famille; a zero ratio leaves the compressor alone.
const PresetComp PRESETS[13] = {
    { 4.0f, 25.0f, 80.0f, 4.0 },  // Kick
    { 4.0f, 10.0f, 100.0f, 4.0 }, // CaisseClaire
    { 2.0f, 5.0f, 60.0f, 2.0 },   // Charley
    { 4.0f, 15.0f, 120.0f, 4.0 }, // Basse
    { 3.0f, 20.0f, 150.0f, 3.0 }, // Sub
    { 4.0f, 5.0f, 80.0f, 6.0 },   // Voix
    { 3.0f, 10.0f, 120.0f, 4.0 }, // Choeurs
    { 3.0f, 10.0f, 120.0f, 3.0 }, // Lead
    { 2.0f, 30.0f, 200.0f, 2.0 }, // Accords
    { 0.0f, 0.0f, 0.0f, 0.0 },    // Effets
    { 3.0f, 15.0f, 120.0f, 3.0 }, // Batterie
    { 2.0f, 20.0f, 150.0f, 2.0 }, // Inconnue
    { 0.0f, 0.0f, 0.0f, 0.0 },    // Bus
};

// Linear amplitude, about -60 dB relative to full scale.
constexpr float CRETE_AUDIBLE = 0.001f;

} // namespace

std::optional<PresetComp> presetComp (Famille famille)
{
    const auto i = static_cast<int> (famille);
    // The index is checked before the table is read, so a family value outside it gives no preset,
    // just as a zero ratio does.
    if (i < 0 || i >= static_cast<int> (std::size (PRESETS)) || PRESETS[i].ratio <= 0.0f)
        return std::nullopt;
    return PRESETS[i];
}

std::pair<double, double> reduction (const juce::AudioBuffer<float>& source,
                                     juce::AudioBuffer<float>& travail,
                                     double taux,
                                     const ReglagesComp& reglages)
{
    // Each pass starts again from the untouched source, and the scratch memory is reused where it
    // is large enough, which matters because the search makes many passes.
    travail.makeCopyOf (source, true);

    Compresseur compresseur;
    compresseur.preparer (taux);

    const int longueur = source.getNumSamples();
    const int canaux = std::min (2, source.getNumChannels());
    if (canaux < 1 || longueur < 1)
        return { 0.0, 0.0 };

    // 0.3 s in single precision, as the pieces have always been cut.
    const double brut = static_cast<double> (0.3f) * taux;
    // At 48000 Hz a piece is 14400 samples. The minimum of 1 keeps the loop advancing for a tiny
    // or invalid rate, and the cap keeps the rounded value within an int.
    const int morceau = brut > 1.0 ? static_cast<int> (std::lround (std::min (brut, 1.0e9))) : 1;

    double sommePics = 0.0, sommeMoyennes = 0.0;
    int comptes = 0;
    for (int debut = 0; debut < longueur; debut += morceau)
    {
        const int n = std::min (morceau, longueur - debut);

        float crete = 0.0f;
        for (int c = 0; c < source.getNumChannels(); ++c)
            crete = std::max (crete, source.getMagnitude (c, debut, n));
        // A final piece shorter than half the length is left out of the averages: at 14400 samples
        // per piece it needs at least 7200.
        const bool compte = ! source.hasBeenCleared() && crete > CRETE_AUDIBLE && 2 * n >= morceau;

        // Every piece runs through, so the envelopes carry across the whole render.
        float* const pointeurs[2] = { travail.getWritePointer (0, debut),
                                      canaux > 1 ? travail.getWritePointer (1, debut) : nullptr };
        compresseur.traiter (pointeurs, canaux, n, reglages, 0.0f);

        // The counters are emptied even for a piece that will not count; otherwise its reduction
        // would leak into the next one that does.
        const double somme = compresseur.sommeReduction.exchange (0.0);
        const double nombre = compresseur.nombreReduction.exchange (0.0);
        const double pic = compresseur.maxReduction.exchange (0.0f);
        if (! compte)
            continue;

        sommePics += pic;
        sommeMoyennes += nombre > 0.0 ? somme / nombre : 0.0;
        ++comptes;
    }

    if (comptes == 0)
        return { 0.0, 0.0 };
    return { sommePics / comptes, sommeMoyennes / comptes };
}

juce::String reglerCompresseur (const juce::AudioBuffer<float>& capture,
                                int canaux,
                                double taux,
                                const Reglages& appliques,
                                const melvorn::Mesures& mesures,
                                Famille famille,
                                melvorn::autoreglage::Resultat& resultat,
                                const std::atomic<bool>* annule)
{
    const auto preset = presetComp (famille);
    // Returning before anything is appended leaves the user's compressor settings as they are.
    if (! preset || ! std::isfinite (mesures.crete))
        return {};

    // Rendered once, outside the search, since the equaliser settings do not change between
    // thresholds.
    const auto rendu = egaliser (capture, canaux, taux, appliques);

    ReglagesComp reglages;
    reglages.actif = true;
    reglages.ratio = preset->ratio;
    reglages.attaque = preset->attaque;
    reglages.relache = preset->relache;
    reglages.gain = 0.0f;
    reglages.mix = 100.0f;

    juce::AudioBuffer<float> travail;
    const std::function<double (double)> seuilPourReduction = [&] (double seuil)
    {
        // An abandoned computation skips the remaining passes.
        if (annuleDemande (annule))
            return 0.0;
        reglages.seuil = static_cast<float> (seuil);
        return reduction (rendu, travail, taux, reglages).first;
    };

    // Reduction shrinks as the threshold rises, so the search sees a falling function. Fourteen
    // halvings of 40 dB leave about 0.002 dB, well under the 0.1 dB rounding. If even -40 dB does
    // not reach the target, the threshold stays at -40.
    const double seuil = melvorn::autoreglage::chercher (preset->cible, -40.0, 0.0, seuilPourReduction, 14, 0.1);
    // The search leaves its last trial value in `reglages`, so the rounded threshold must be set
    // before the final measurement.
    reglages.seuil = static_cast<float> (seuil);
    const auto [pic, moyenne] = reduction (rendu, travail, taux, reglages);
    // Make-up follows the mean reduction, not the peak one, which would raise the level by more
    // than the compressor takes away on average.
    const double rattrapage = std::clamp (melvorn::mixauto::arrondiDemi (moyenne), 0.0, 24.0);

    ajouterReglage (resultat, "compActif", 1.0f);
    ajouterReglage (resultat, "compSeuil", static_cast<float> (seuil));
    ajouterReglage (resultat, "compRatio", preset->ratio);
    ajouterReglage (resultat, "compAttaque", preset->attaque);
    ajouterReglage (resultat, "compRelache", preset->relache);
    ajouterReglage (resultat, "compGain", static_cast<float> (rattrapage));
    ajouterReglage (resultat, "compMix", 100.0f);

    return "comp " + nombre (preset->ratio) + juce::String::fromUTF8 (":1 \xe2\x86\x92 ")
           + nombre (melvorn::mixauto::arrondiDemi (pic)) + " dB sur les coups";
}

} // namespace quorvane::reglageAuto
