#pragma once

#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace essai
{

// The component and its children as the software renderer paints them, over `fond`.
juce::Image rendre (juce::Component& composant, juce::Colour fond);

// The image as a PNG in the build folder's "captures" directory, to look at after a run.
juce::File enregistrerPng (const juce::Image& image, const juce::String& nom);

// Every channel of `a` within `tolerance` of `b`.
bool proche (juce::Colour a, juce::Colour b, int tolerance = 2);

// Sum of the red, green and blue differences.
int ecart (juce::Colour a, juce::Colour b);

// Pixels of `image` within `tolerance` of `couleur`, in `zone` (the whole image by default).
int compter (const juce::Image& image, juce::Colour couleur, int tolerance = 2, juce::Rectangle<int> zone = {});

// Makes `palette` the current one for a test and puts the previous one back afterwards.
class AvecPalette
{
public:
    explicit AvecPalette (const quorvane::Palette& palette);
    ~AvecPalette();

private:
    const quorvane::Palette* avant;
};

} // namespace essai
