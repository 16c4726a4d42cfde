#pragma once

#include "editor/PluginEditor.h"

// The header's AUTO button: starts listening, stops it, or takes back the applied result,
// depending on the AUTO component's state, and shows that state with its progress.
class QuorvaneEditor::BoutonAuto : public juce::Component,
                                   public juce::SettableTooltipClient
{
public:
    explicit BoutonAuto (QuorvaneProcessor& processeur);
    ~BoutonAuto() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Repaints when the caption, the state or the progress (by 0.005 or more) changed.
    void rafraichir();

    QuorvaneProcessor& processeur;
    bool survol = false;
    juce::String texte;
    int dernierEtat = 0;
    float derniereProgression = -1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoutonAuto)
};
