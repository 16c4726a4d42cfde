#pragma once

#include "link/Membre.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace melvorn::reseau
{

// The processor's parameters in host order, each with its ID, name, values and text.
juce::var listeParametres (juce::AudioProcessor& processeur);

// Set one parameter inside a change gesture, so the host records it as an edit; the value is
// clamped, an unknown ID or a value that is not finite changes nothing. Message thread.
void reglerNormalise (juce::AudioProcessorValueTreeState& etat, const juce::String& id, float valeur);
void reglerBrut (juce::AudioProcessorValueTreeState& etat, const juce::String& id, float valeur);

// Wires the member to the parameter state and starts its thread.
void brancher (Membre& membre, juce::AudioProcessorValueTreeState& etat);

} // namespace melvorn::reseau
