#include "editor/VuReduction.h"

#include "editor/Polices.h"

#include <cmath>

QuorvaneEditor::VuReduction::VuReduction() = default;

QuorvaneEditor::VuReduction::~VuReduction() = default;

juce::String QuorvaneEditor::VuReduction::texte() const
{
    if (! (valeur >= 0.05f))
        return "0,0 dB";

    return "-" + juce::String (valeur, 1).replaceCharacter ('.', ',') + " dB";
}

void QuorvaneEditor::VuReduction::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int t = juce::jmin (h, 16);
    const int reste = h - t;
    const int b = juce::jmin (reste, 16);
    const int m = reste - b;

    g.setColour (quorvane::teinte (7));
    g.setFont (quorvane::police (11.5f, true).withExtraKerningFactor (0.1f));
    g.drawText ("GR", juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (t)),
                juce::Justification::centred, true);

    g.setColour (quorvane::teinte (18));
    g.setFont (quorvane::chasse (12.0f, true));
    g.drawText (texte(), juce::Rectangle<int> (0, t + m, w, b).toFloat(), juce::Justification::centred, true);

    const float bx = static_cast<float> (juce::jmax (w, 0) / 2 + 2);
    const float by = static_cast<float> (t + 6);
    const float hauteur = static_cast<float> (juce::jmax (0, m - 12));
    const juce::Rectangle<float> barre (bx, by, 12.0f, hauteur);

    g.setColour (quorvane::teinte (0));
    g.fillRoundedRectangle (barre, 3.0f);

    if (valeur > 0.01f)
    {
        const float f = juce::jmin (1.0f, valeur / 20.0f);
        g.setGradientFill (juce::ColourGradient (quorvane::teinte (18), 0.0f, by, quorvane::cuivreVif, 0.0f, by + hauteur, false));
        g.fillRoundedRectangle (barre.withHeight (f * hauteur), 3.0f);
    }

    g.setColour (quorvane::teinte (3));
    g.drawRoundedRectangle (barre, 3.0f, 1.0f);

    static const char* const marques[] = { "0", "5", "10", "15", "20" };
    g.setFont (quorvane::police (9.5f, false));

    for (int k = 0; k < 5; ++k)
    {
        const float y = by + static_cast<float> (k) / 4.0f * hauteur;
        g.setColour (quorvane::teinte (3));
        g.fillRect (juce::Rectangle<int> (static_cast<int> (bx) - 4, static_cast<int> (y), 4, 1));
        g.setColour (quorvane::teinte (8));
        g.drawText (marques[k], juce::Rectangle<float> (bx - 28.0f, y - 6.0f, 22.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }
}
