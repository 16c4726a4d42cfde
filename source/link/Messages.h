#pragma once

#include "analysis/Mesures.h"
#include "link/Membre.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace melvorn::reseau
{

// A JSON object whose keys come out in the given order. Every message of the link is built with it.
juce::var objet (std::initializer_list<std::pair<const char*, juce::var>> proprietes);

// The outgoing form of a payload: one line, at most 15 decimals.
juce::String texteJson (const juce::var& valeur);

// The greeting of a new connection; `piste` is read by the caller under the member's `verrouPiste`.
juce::var bonjour (const Membre& membre, const juce::String& piste, const juce::var& parametres);

juce::var messageParametres (const juce::var& parametres);

juce::var messagePiste (const juce::String& nom);

// "mesures", from a valid snapshot, the compressor's mean and largest gain reduction since the
// previous report, and the gains that the three dynamic bells apply, bell 1 first.
juce::var messageMesures (const Mesures& mesures, float reduction, float reductionCrete,
                          const std::array<float, 3>& clochesAppliquees);

// Decodes one received payload and hands it to the member's callbacks. Message thread.
void recevoir (const Membre& membre, const juce::MemoryBlock& charge);

} // namespace melvorn::reseau
