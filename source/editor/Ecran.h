#pragma once

#include "editor/PluginEditor.h"

#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <vector>

// The EQ screen: output spectrum, response curve and the seven band points that the mouse
// picks, drags, turns and resets. It keeps its light colours in both appearances.
class QuorvaneEditor::Ecran : public juce::Component,
                             public juce::SettableTooltipClient
{
public:
    explicit Ecran (QuorvaneProcessor& processeur);
    ~Ecran() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // Where band `i`'s point sits on the screen.
    juce::Point<float> position (int i) const;
    // The band point strictly within 16 pixels of `p` (the nearest, the lowest index on a tie), or -1.
    int pointSous (juce::Point<float> p) const;
    // One refresh tick: analyses the newest output, or lets the picture fall when none came.
    void majSpectre();

    std::function<void (int)> surSelection;
    int selection = 2;
    QuorvaneProcessor& processeur;
    juce::dsp::FFT fft { 12 };
    std::vector<float> fenetre;
    std::vector<float> tamponFft;
    std::vector<float> spectre;
    std::vector<float> spectreBrut;
    int dernierIndex = -1;
    int toursInactifs = 0;
    int glisse = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ecran)
};
