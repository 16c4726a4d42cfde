#pragma once

#include "analysis/Familles.h"
#include "analysis/Mesures.h"
#include "analysis/Resultat.h"
#include "engine/Compresseur.h"
#include "engine/Reglages.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>
#include <utility>

namespace quorvane::reglageAuto
{

// What the automatic compressor starts from for one instrument family.
struct PresetComp
{
    float ratio;
    float attaque; // ms
    float relache; // ms
    double cible;  // dB of gain reduction wanted on the peaks
};

// None for the families whose compressor is left alone (effects, buses).
std::optional<PresetComp> presetComp (melvorn::mixauto::Famille famille);

// (peak, mean) gain reduction in dB of a fresh compressor over `source`, each the average over
// the audible 300 ms pieces of that piece's deepest and mean reduction; (0, 0) when no piece is
// audible. `travail` is scratch, resized and overwritten.
std::pair<double, double> reduction (const juce::AudioBuffer<float>& source,
                                     juce::AudioBuffer<float>& travail,
                                     double taux,
                                     const ReglagesComp& reglages);

// The compressor step of the automatic settings: renders the capture through the equaliser
// settings about to be applied, searches the threshold that gives the family's target on the
// peaks, appends the seven compressor pairs and returns the explanation item. Returns an empty
// item and appends nothing when the compressor is left alone.
juce::String reglerCompresseur (const juce::AudioBuffer<float>& capture,
                                int canaux,
                                double taux,
                                const Reglages& appliques,
                                const melvorn::Mesures& mesures,
                                melvorn::mixauto::Famille famille,
                                melvorn::autoreglage::Resultat& resultat,
                                const std::atomic<bool>* annule = nullptr);

} // namespace quorvane::reglageAuto
