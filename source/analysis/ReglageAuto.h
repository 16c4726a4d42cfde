#pragma once

#include "analysis/Resultat.h"
#include "engine/Reglages.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace quorvane::reglageAuto
{

// Works out equaliser and compressor settings for about six seconds of a track's dry input.
// A plain function of its arguments, for any thread. When `annule` is given and raised, it
// stops at the next stage and returns a failure that nobody is meant to show.
melvorn::autoreglage::Resultat calculer (const juce::AudioBuffer<float>& capture,
                                         double taux,
                                         const juce::String& piste,
                                         const Reglages& actuels,
                                         int instrument,
                                         const std::atomic<bool>* annule = nullptr);

// True for the names of a master or output track, which the mix assistant sets itself.
bool nomDeSortie (const juce::String& piste);

// The source through a fresh zero-latency engine with `reglages`, on `canaux` channels (a mono
// source feeds both, samples that are not finite enter as silence), every filter at its final
// value from the first sample.
juce::AudioBuffer<float> egaliser (const juce::AudioBuffer<float>& source,
                                   int canaux,
                                   double taux,
                                   const Reglages& reglages);

void ajouterReglage (melvorn::autoreglage::Resultat& resultat, const juce::String& id, float valeur);

inline bool annuleDemande (const std::atomic<bool>* annule)
{
    return annule != nullptr && annule->load (std::memory_order_relaxed);
}

} // namespace quorvane::reglageAuto
