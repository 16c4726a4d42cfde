/*
 * Copies the track name under a briefly held lock, reads the current settings and the instrument,
 * and passes them with the capture and the cancel flag to the calculation.
 */
#include "processor/PluginProcessor.h"

#include "analysis/ReglageAuto.h"

#include <cmath>
#include <mutex>

// Runs on the AUTO worker thread; the processor outlives it.
melvorn::autoreglage::Resultat QuorvaneProcessor::calculerAuto (const juce::AudioBuffer<float>& capture, double taux,
                                                                const std::atomic<bool>& annule)
{
    juce::String piste;
    {
        const std::lock_guard<std::mutex> verrou (membre.verrouPiste);
        piste = membre.piste;
    }

    const auto actuels = reglagesActuels();
    const float choix = parametres.getRawParameterValue ("instrument")->load();
    // Rounding a NaN to an integer has no defined result, hence the 0.
    const int instrument = std::isfinite (choix) ? static_cast<int> (std::lround (choix)) : 0;

    return quorvane::reglageAuto::calculer (capture, taux, piste, actuels, instrument, &annule);
}
