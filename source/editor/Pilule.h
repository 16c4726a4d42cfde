#pragma once

#include "editor/PluginEditor.h"

#include <functional>

// The editor's push button: a capsule with a caption, copper when selected. The editor sets
// its caption, selected state and action, and repaints it after changing them.
class QuorvaneEditor::Pilule : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    explicit Pilule (juce::String texte);
    ~Pilule() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    // Runs `surClic` when released inside the pill, whatever happened since the press.
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> surClic;
    bool choisie = false;
    juce::String texte;
    bool survol = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pilule)
};
