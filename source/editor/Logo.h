#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvane
{

// The logo with its reference point at `position`: the bar-graph icon in copper, its left edge
// on the point and its middle level with it, then the wordmark in `couleur`, whose baseline
// lies 0.5 * `grandeur` below the point. `opacite` (0..1) fades both.
void dessinerLogo (juce::Graphics& g, juce::Point<float> position, float grandeur, juce::Colour couleur,
                   float opacite);

namespace interne
{

// The logo's two shapes in their design units, parsed once and never changed afterwards.
struct Traces
{
    Traces();

    juce::Path icone;
    juce::Path mot;
};

const Traces& lesTraces();

} // namespace interne

} // namespace quorvane
