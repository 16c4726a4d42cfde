/*
 * A rounded button with a text, drawn filled when `choisie` is true and outlined otherwise, with a
 * variant of each under the mouse. It handles the hover state itself, but a click just calls
 * `surClic`: the owner sets `choisie` and `texte` and then requests the repaint.
 */
#include "editor/Pilule.h"

#include "editor/Polices.h"

#include <utility>

QuorvaneEditor::Pilule::Pilule (juce::String t)
    : texte (std::move (t))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

QuorvaneEditor::Pilule::~Pilule() = default;

void QuorvaneEditor::Pilule::mouseEnter (const juce::MouseEvent&)
{
    survol = true;
    repaint();
}

void QuorvaneEditor::Pilule::mouseExit (const juce::MouseEvent&)
{
    survol = false;
    repaint();
}

void QuorvaneEditor::Pilule::mouseUp (const juce::MouseEvent& e)
{
    // Letting go outside the pill cancels the click. The second test matters because calling an
    // empty std::function throws.
    if (contains (e.getPosition()) && surClic)
        surClic();
}

void QuorvaneEditor::Pilule::paint (juce::Graphics& g)
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const juce::Rectangle<float> forme (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    // Half the height of the inset shape makes the ends full semicircles: a pill 27 high gets a
    // radius of 13.
    const float rayon = juce::jmax (0.0f, h - 1.0f) / 2.0f;

    if (choisie)
    {
        g.setGradientFill (juce::ColourGradient (quorvane::cuivreVif, 0.5f, 0.0f,
                                                 quorvane::cuivreNuit, 0.5f + forme.getWidth(), 0.0f, false));
        g.fillRoundedRectangle (forme, rayon);
        // The cast selects the 0 to 255 overload of withAlpha; the float one expects 0 to 1.
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (survol ? 0x73 : 0x40)));
        g.drawRoundedRectangle (forme, rayon, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (quorvane::police (13.0f, true));
    }
    else
    {
        g.setColour (quorvane::teinte (survol ? 4 : 1));
        g.fillRoundedRectangle (forme, rayon);
        g.setColour (quorvane::teinte (survol ? 17 : 3));
        g.drawRoundedRectangle (forme, rayon, 1.0f);
        g.setColour (quorvane::teinte (survol ? 6 : 7));
        g.setFont (quorvane::police (12.5f, true));
    }

    g.drawText (texte, getLocalBounds().toFloat(), juce::Justification::centred, true);
}
