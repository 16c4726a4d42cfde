#pragma once

#include "editor/PluginEditor.h"

// The compressor's gain-reduction meter: a bar hanging from 0 dB at its top to 20 dB at its
// bottom, a scale and the value as text. It only draws what the editor's refresh puts in `valeur`.
class QuorvaneEditor::VuReduction : public juce::Component,
                                    public juce::SettableTooltipClient
{
public:
    VuReduction();
    ~VuReduction() override;

    void paint (juce::Graphics&) override;

    // "0,0 dB" below 0.05 dB, otherwise the reduction as a negative level with one decimal.
    juce::String texte() const;

    // Reduction in dB as a positive number, kept within 0..60 by the editor.
    float valeur = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuReduction)
};
