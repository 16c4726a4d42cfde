/*
 * Paints what lies behind the editor's child components: background, logo, tagline, the three
 * panels and their texts. Positions derive from the zone members, and sizes are clamped at zero so
 * that a small window gives empty boxes, not negative ones. What the texts say depends on
 * `pointChoisi`, `etatComp` and live processor values; the timer's refresh methods keep the cached
 * state current and ask for the repaints.
 */
#include "editor/PluginEditor.h"

#include "editor/Lecture.h"
#include "editor/Logo.h"
#include "editor/Pilule.h"
#include "editor/Points.h"
#include "editor/Polices.h"
#include "processor/PluginProcessor.h"

#include <cmath>

using quorvane::teinte;

namespace
{

void panneau (juce::Graphics& g, juce::Rectangle<int> zone)
{
    // A stroke is centred on its path, so the outline is inset by half a pixel: for a zone 200
    // wide it runs from 0.5 to 199.5 and the 1-pixel line covers whole pixels. The clamps keep an
    // empty zone from giving a negative size.
    const auto r = zone.toFloat();
    g.setColour (teinte (1));
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (teinte (2));
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                            juce::jmax (0.0f, r.getHeight() - 1.0f), 10.0f, 1.0f);
}

// A bell's applied gain with one decimal and its sign; what rounds to nothing, or is not a
// number, reads 0,0 dB.
juce::String texteGainVivant (float g)
{
    // Without the threshold, 0.04 would read +0,0 and -0.04 would read -0,0.
    const float montre = std::isfinite (g) && std::abs (g) >= 0.05f ? g : 0.0f;
    return (montre > 0.0f ? "+" : "") + juce::String (montre, 1).replaceCharacter ('.', ',') + " dB";
}

} // namespace

void QuorvaneEditor::paint (juce::Graphics& g)
{
    using quorvane::police;

    g.fillAll (teinte (0));

    quorvane::dessinerLogo (g, juce::Point<int> (zoneEntete.getX(), zoneEntete.getY() + zoneEntete.getHeight() / 2).toFloat(),
                            15.0f, teinte (25), 1.0f);

    // The tagline gets the room between the logo's 154 pixels and a gap of 8 before
    // `choixInstrument`. If that room is negative, jmin and jmax below make a box of zero width.
    const int debutDevise = zoneEntete.getX() + 154;
    const int finDevise = choixInstrument.getX() - 8;
    g.setColour (teinte (8));
    g.setFont (police (12.0f, false));
    g.drawText (juce::String::fromUTF8 ("l'égaliseur de tes pistes"),
                juce::Rectangle<int> (juce::jmin (debutDevise, finDevise), zoneEntete.getY(),
                                      juce::jmax (0, finDevise - debutDevise), zoneEntete.getHeight()).toFloat(),
                juce::Justification::centredLeft, true);

    panneau (g, zonePoint);

    const auto& bande = quorvane::POINTS[static_cast<size_t> (pointChoisi)];
    // True just for points 2 to 4, which is what makes the index pointChoisi - 2 valid further
    // down.
    const bool dynamique = quorvane::interne::estCloche (pointChoisi) && quorvane::interne::allume (processeur, bande.idDyn);

    g.setColour (teinte (8));
    g.setFont (police (11.5f, false));
    // The text starts 92 pixels below the panel's top and stops 12 above its bottom, hence the
    // 104. It gets at most three lines and, with a scale of 1, is not squeezed.
    g.drawFittedText (dynamique ? juce::String::fromUTF8 ("Bell en Dynamic : elle n'agit que quand sa zone dépasse le "
                                                          "Threshold. Le Gain devient le maximum, atteint 10 dB au-dessus "
                                                          "(sur l'écran : le petit point montre ce qu'elle fait en ce moment).")
                                : juce::String::fromUTF8 (bande.aide),
                      { zonePoint.getX() + 19, zonePoint.getY() + 92, 346, juce::jmax (0, zonePoint.getHeight() - 104) },
                      juce::Justification::topLeft, 3, 1.0f);

    if (piluleDynamique != nullptr && piluleDynamique->isVisible())
    {
        const auto colonne = zoneDynamique.toFloat();
        const float t = juce::jmin (colonne.getHeight(), 16.0f);
        g.setColour (teinte (7));
        g.setFont (police (11.5f, true).withExtraKerningFactor (0.1f));
        g.drawText ("DYNAMIC", colonne.withHeight (t), juce::Justification::centred, true);

        if (dynamique)
        {
            // The title takes the top 16 pixels and the gain the bottom 16. A shorter column
            // serves the title first: at a height of 24, t = 16 and b = 8, so the two never
            // overlap.
            const float b = juce::jmin (16.0f, colonne.getHeight() - t);
            g.setColour (teinte (18));
            g.setFont (quorvane::chasse (12.0f, true));
            g.drawText (texteGainVivant (processeur.gainsCloches[pointChoisi - 2].load (std::memory_order_relaxed)),
                        colonne.withTrimmedTop (colonne.getHeight() - b), juce::Justification::centred, true);
        }
    }

    panneau (g, zoneComp);
    panneau (g, zoneSortie);

    const bool compActif = etatComp == 1;
    // Splits the panel inside margins of 12: title, gap, then paragraph. A height of 100 gives c =
    // 76, t = 28, r = 48 and a gap of 12, leaving 36 for the text. A height of 60 leaves r = 8,
    // which the gap uses up, so the paragraph's height is 0.
    const int c = juce::jmax (0, zoneComp.getHeight() - 24);
    const int t = juce::jmin (28, c);
    g.setColour (teinte (compActif ? 6 : 8));
    g.setFont (police (15.0f, true).withExtraKerningFactor (0.08f));
    g.drawText ("COMP", juce::Rectangle<int> (zoneComp.getX() + 19, zoneComp.getY() + 12, 147, t).toFloat(),
                juce::Justification::centredLeft, true);

    const int r = c - t;
    const int ecart = juce::jmin (12, r);
    const char* explication = ! compActif ? "Éteint : il ne touche pas au son. Clique sur OFF pour l'allumer."
                              : processeur.membre.relie.load() ? "Tient le niveau de la piste. Keltrova le règle pendant le mix automatique."
                                                               : "Tient le niveau de la piste, avant le volume et le pan.";
    quorvane::paragraphe (g, juce::String::fromUTF8 (explication),
                          { zoneComp.getX() + 19, zoneComp.getY() + 12 + t + ecart, 147, r - ecart },
                          police (11.5f, false), teinte (8), juce::Justification::topLeft);

    // The caption stands on a bottom margin of 16: a panel 200 high gives hauteur = 168 and a =
    // 32, so it runs from 152 to 184.
    const int hauteur = juce::jmax (0, zoneSortie.getHeight() - 32);
    const int a = juce::jmin (32, hauteur);
    g.setColour (teinte (8));
    g.setFont (police (11.0f, false));
    g.drawFittedText (juce::String::fromUTF8 ("la sortie de la piste,\naprès l'EQ et le comp"),
                      { zoneSortie.getX() + 10, zoneSortie.getY() + 16 + hauteur - a, juce::jmax (0, zoneSortie.getWidth() - 20), a },
                      juce::Justification::centredBottom, 2, 1.0f);
}
