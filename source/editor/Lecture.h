#pragma once

#include "processor/PluginProcessor.h"

namespace quorvane::interne
{

// The parameter `id` of the processor's state, or null when `id` is null or names none.
inline juce::RangedAudioParameter* parametre (QuorvaneProcessor& p, const char* id)
{
    return id != nullptr ? p.parametres.getParameter (id) : nullptr;
}

// Bands 2, 3 and 4 of `POINTS`, the bells: the only ones with a Dynamic mode.
inline bool estCloche (int point)
{
    return point >= 2 && point <= 4;
}

// Whether the parameter `id` is switched on (its plain value above 0.5), read without waiting;
// a missing parameter reads as off.
inline bool allume (QuorvaneProcessor& p, const char* id)
{
    auto* brut = id != nullptr ? p.parametres.getRawParameterValue (id) : nullptr;
    return brut != nullptr && brut->load (std::memory_order_relaxed) > 0.5f;
}

} // namespace quorvane::interne
