#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace essai
{

// A mouse event on `composant` at `position` in its own coordinates, from the desktop's main
// mouse source, as the framework delivers it to the component's handlers.
juce::MouseEvent souris (juce::Component& composant, juce::Point<float> position,
                         juce::ModifierKeys touches = juce::ModifierKeys::leftButtonModifier, int clics = 1,
                         juce::Point<float> depart = { -1.0f, -1.0f });

// Puts `composant` in a window of its own on the desktop for the test's length. A component
// with no window above it contains no point (`juce::Component::contains`), so handlers that ask
// whether a release happened inside need it.
class SurLeBureau
{
public:
    explicit SurLeBureau (juce::Component& composant);
    ~SurLeBureau();

private:
    juce::Component fenetre;
    juce::Component& composant;
};

} // namespace essai
