#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The knobs' look: the framework's own, except for rotary sliders, drawn as a thin track, a
// value arc lit from zero on a range that spans zero, a shaded body and a pointer. Every knob
// shares one instance through `juce::SharedResourcePointer`, so it lives while knobs do and
// never outlives the framework.
class DessinBouton : public juce::LookAndFeel_V4
{
public:
    DessinBouton() = default;
    ~DessinBouton() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int largeur, int hauteur, float position,
                           float angleDebut, float angleFin, juce::Slider&) override;
};
