#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 34 parameters in host order. Their IDs, order and ranges are a contract
// with saved states, hosts and the mixing assistant: never change them.
juce::AudioProcessorValueTreeState::ParameterLayout reglages();

// Tells the host the value of each switch that had to snap a value it set. Message thread.
void annoncerInterrupteurs (juce::AudioProcessor& processeur);

// Value-to-text functions of the parameters (values in the parameters' own units) and the
// text-to-value functions that invert them. Texts carry no unit: hosts append the label.
namespace quorvane::textes
{
juce::String hz (float, int);
juce::String niveau (float, int);
juce::String coupeBas (float, int);
juce::String coupeHaut (float, int);
juce::String facteurQ (float, int);
juce::String seuil (float, int);
juce::String ratio (float, int);
juce::String attaque (float, int);
juce::String arrondi (float, int);
juce::String pan (float, int);

float nombre (const juce::String&);
float frequence (const juce::String&);
float coupeBasDuTexte (const juce::String&);
float coupeHautDuTexte (const juce::String&);
float panDuTexte (const juce::String&);
} // namespace quorvane::textes
