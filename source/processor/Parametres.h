#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 34 parameters in host order. Their IDs, order and ranges are a contract
// with saved states, hosts and the mixing assistant: never change them.
juce::AudioProcessorValueTreeState::ParameterLayout reglages();
