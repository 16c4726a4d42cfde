#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace melvorn::autoreglage
{

// The outcome of one automatic-settings computation. On failure only `erreur` is set.
struct Resultat
{
    // Parameter ID and plain value in the parameter's own unit, in the order to apply them.
    std::vector<std::pair<juce::String, float>> valeurs;
    juce::String texte;
    juce::String erreur;
};

} // namespace melvorn::autoreglage
