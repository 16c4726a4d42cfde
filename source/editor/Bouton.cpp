/*
 * Shows one parameter as a rotary knob whose binding can change at run time. `attacher` records
 * the ID and builds the attachment that links slider and parameter; slider changes then trigger a
 * repaint, and `paint` takes its text from the parameter, not from the slider. The ID is kept as a
 * bare pointer, so its string must outlive the binding.
 */
#include "editor/Bouton.h"

#include "editor/Polices.h"
#include "processor/PluginProcessor.h"

QuorvaneEditor::Bouton::Bouton (QuorvaneProcessor& p, const char* t)
    : processeur (p),
      titre (t != nullptr ? juce::String (t) : juce::String())
{
    curseur.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // A 270 degree sweep, clockwise from lower left through the top to lower right.
    curseur.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    curseur.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    curseur.setLookAndFeel (&dessin.getObject());
    curseur.setMouseDragSensitivity (240);
    curseur.onValueChange = [this] { repaint(); };
    addAndMakeVisible (curseur);
}

QuorvaneEditor::Bouton::~Bouton()
{
    attache.reset();
    curseur.setLookAndFeel (nullptr);
}

juce::RangedAudioParameter* QuorvaneEditor::Bouton::parametre() const
{
    return idParametre != nullptr ? processeur.parametres.getParameter (idParametre) : nullptr;
}

void QuorvaneEditor::Bouton::attacher (const char* id)
{
    // The old attachment must go first: building the new one changes the slider's range and value,
    // which would otherwise be written to the old parameter.
    attache.reset();
    idParametre = id;

    auto* p = parametre();

    if (p == nullptr)
        return;

    // The parameter stores its default as a 0 to 1 proportion, while the slider works in plain
    // units.
    const double defaut = p->convertFrom0to1 (p->getDefaultValue());
    curseur.setDoubleClickReturnValue (true, defaut, juce::ModifierKeys::altModifier);
    attache = std::make_unique<juce::SliderParameterAttachment> (*p, curseur, processeur.parametres.undoManager);
    repaint();
}

juce::String QuorvaneEditor::Bouton::texteValeur() const
{
    auto* p = parametre();

    if (p == nullptr)
        return {};

    auto texte = p->getCurrentValueAsText().replaceCharacter ('.', ',');

    if (p->getLabel().isNotEmpty())
        texte << " " << p->getLabel();

    return texte;
}

void QuorvaneEditor::Bouton::paint (juce::Graphics& g)
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const float ligne = juce::jmin (h, 16.0f);

    g.setColour (quorvane::teinte (7));
    g.setFont (quorvane::police (11.5f, true).withExtraKerningFactor (0.1f));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, w, ligne), juce::Justification::centred, true);

    if (idParametre == nullptr)
        return;

    g.setColour (quorvane::teinte (18));
    g.setFont (quorvane::chasse (12.0f, true));
    g.drawText (texteValeur(), juce::Rectangle<float> (0.0f, h - ligne, w, ligne), juce::Justification::centred, true);
}

void QuorvaneEditor::Bouton::resized()
{
    // Leaves 18 pixels above and below for the caption and value lines, so a height of 80 gives
    // the slider 44.
    curseur.setBounds (0, 18, getWidth(), juce::jmax (0, getHeight() - 36));
}
