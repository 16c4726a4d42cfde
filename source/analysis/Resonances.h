#pragma once

#include "analysis/ModelePiste.h"
#include "analysis/Propositions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

namespace quorvane::reglageAuto
{

// Long-term power spectrum of a render: 8192-point Hann-windowed frames of the channel mean.
// Only ratios of its values matter.
struct Spectre
{
    double taux = 0.0;                // Hz
    double pas = 0.0;                 // Hz per bin: taux / 8192
    std::vector<double> puissance;    // bins 0 to 4096, squared magnitudes summed over the frames

    static Spectre mesurer (const juce::AudioBuffer<float>& rendu, double taux);

    // Whether the octave around f stands out as a resonance, and its prominence in dB over
    // the mean of the two neighbouring octaves.
    std::pair<bool, double> bosse (double f) const;
};

// A model gain limited for a bell: a cut stays within 3 dB unless a bump lets it reach half the
// bump's prominence (6 dB at most); a boost stays within 4 dB.
float limiterCloche (float gainModele, std::pair<bool, double> bosse);

// The bell and air proposals from the model's gains, the spectrum and the band shares.
Propositions limiter (const melvorn::mixauto::EqPiste& eq, const Spectre& spectre, const melvorn::Mesures& mesures);

// Makes a cutting bell Dynamic, with a threshold at the band's median level, when its band
// sticks out of the render only at moments. Never changes the gain.
void detecterDynamique (PropositionCloche& cloche, const juce::AudioBuffer<float>& rendu, double taux);

// The detection for both bells, on the families whose sound varies from note to note.
void detecterDynamiques (Propositions& propositions,
                         melvorn::mixauto::Famille famille,
                         const juce::AudioBuffer<float>& rendu,
                         double taux);

} // namespace quorvane::reglageAuto
