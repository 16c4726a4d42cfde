#pragma once

#include "analysis/Familles.h"
#include "analysis/Propositions.h"

#include <juce_core/juce_core.h>

namespace quorvane::reglageAuto
{

// At most one decimal, with a decimal comma; whole numbers without decimals.
juce::String nombre (double x);

// Whole hertz below 1000 Hz, kilohertz from there on.
juce::String hz (double x);

// "+" or the minus sign U+2212, the magnitude, then " dB".
juce::String dbSigne (double x);

// What the one-line explanation of an automatic setting speaks of.
struct ElementsExplication
{
    melvorn::mixauto::Famille famille = melvorn::mixauto::Famille::Inconnue;
    bool duNom = false; // read from the name or chosen by the user, rather than deduced from the sound
    float coupeBas = 0.0f; // Hz; 20.5 or less means none
    Propositions propositions;
    juce::String comp; // the compressor's item; empty when the compressor was left alone
};

// The line shown to the user, e.g. "Voix : coupe-bas 90 Hz, +1,5 dB à 3,5 kHz, comp 4:1 → 6 dB sur les coups".
juce::String explication (const ElementsExplication& elements);

} // namespace quorvane::reglageAuto
