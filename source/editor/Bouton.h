#pragma once

#include "editor/DessinBouton.h"
#include "editor/PluginEditor.h"

#include <memory>

// A parameter knob: caption, rotary slider and the parameter's value as text. It can be bound
// to another parameter at any time, which is how the band knobs follow the selected band.
class QuorvaneEditor::Bouton : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    Bouton (QuorvaneProcessor& processeur, const char* titre);
    ~Bouton() override;

    // Binds the knob to the parameter `id`; a null ID, or one that names no parameter, leaves it
    // detached with its slider where it was.
    void attacher (const char* id);

    // The bound parameter's value with a decimal comma and its unit ("+3,5 dB"), or empty.
    juce::String texteValeur() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    QuorvaneProcessor& processeur;
    juce::String titre;
    const char* idParametre = nullptr;
    // Declared before the slider, which must let go of the look before it can go.
    juce::SharedResourcePointer<DessinBouton> dessin;
    juce::Slider curseur;
    std::unique_ptr<juce::SliderParameterAttachment> attache;

private:
    juce::RangedAudioParameter* parametre() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bouton)
};
