/*
 * Draws a pill-shaped button for the processor's `autoReglage` component and turns clicks into its
 * actions. `mouseUp` chooses the action from the current state, then calls `rafraichir`, which
 * compares caption, state and progress with the last ones seen and repaints on a difference.
 * Changes made elsewhere appear only when `rafraichir` is called again, so it has to be called
 * regularly. `paint` reads the live state itself and does not use the remembered copies.
 */
#include "editor/BoutonAuto.h"

#include "editor/Polices.h"
#include "processor/PluginProcessor.h"

#include <cmath>

using melvorn::autoreglage::Auto;

namespace
{

// Built once and returned by reference, so repeated refreshes do not decode the UTF-8 text again.
const juce::String& texteCalcul()
{
    static const juce::String texte = juce::String::fromUTF8 ("CALCUL…");
    return texte;
}

// The caption for state `etat`. The component's own caption takes its lock itself: it must
// never be asked for while that lock is held.
juce::String legende (const Auto& a, int etat)
{
    return etat == Auto::enCalcul ? texteCalcul() : a.texte();
}

// Captured share of the capture buffer, unbounded; 0 before the buffer is sized.
float progression (const Auto& a)
{
    const int capacite = a.capacite();
    return capacite > 0 ? static_cast<float> (a.ecrits.load()) / static_cast<float> (capacite) : 0.0f;
}

} // namespace

QuorvaneEditor::BoutonAuto::BoutonAuto (QuorvaneProcessor& p)
    : processeur (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

QuorvaneEditor::BoutonAuto::~BoutonAuto() = default;

void QuorvaneEditor::BoutonAuto::mouseEnter (const juce::MouseEvent&)
{
    survol = true;
    repaint();
}

void QuorvaneEditor::BoutonAuto::mouseExit (const juce::MouseEvent&)
{
    survol = false;
    repaint();
}

void QuorvaneEditor::BoutonAuto::mouseUp (const juce::MouseEvent& e)
{
    // The release reaches the component that was pressed even when the pointer has left it, so
    // dragging off the button cancels the click.
    if (! contains (e.getPosition()))
        return;

    auto& a = processeur.autoReglage;
    // Set before the switch, so that whichever action runs below finds the parameters in place.
    a.parametres = &processeur.parametres;

    switch (a.etat.load())
    {
        case Auto::repos:
        case Auto::echec:
            // Starting needs both a sized capture buffer and a calculation to run. Otherwise the
            // click ends in a failure message, and a later click can try again.
            if (a.capacite() > 0 && a.calcul)
                a.demarrer();
            else
                a.echouer (juce::String::fromUTF8 ("le plugin n'est pas encore prêt : relance la lecture"));
            break;
        case Auto::ecoute:
            a.arreter();
            break;
        case Auto::applique:
            a.annuler();
            break;
        // A click during the calculation does nothing.
        default:
            break;
    }

    rafraichir();

    // The screen's status line shows the new message at once.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void QuorvaneEditor::BoutonAuto::rafraichir()
{
    const auto& a = processeur.autoReglage;
    const auto legendeActuelle = legende (a, a.etat.load());
    const float p = progression (a);
    const int etat = a.etat.load();

    // A step of 0.005 is one pixel on a button 200 pixels wide, which spares repaints nobody would
    // see. The initial progress of -1 makes the first call repaint.
    if (legendeActuelle == texte && etat == dernierEtat && std::abs (p - derniereProgression) < 0.005f)
        return;

    texte = legendeActuelle;
    dernierEtat = etat;
    derniereProgression = p;
    repaint();
}

void QuorvaneEditor::BoutonAuto::paint (juce::Graphics& g)
{
    const auto& a = processeur.autoReglage;
    const int etat = a.etat.load();

    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const float largeur = juce::jmax (0.0f, w - 1.0f);
    const float hauteur = juce::jmax (0.0f, h - 1.0f);
    // The half-pixel inset leaves room for the outline, which is stroked half inside and half
    // outside this shape.
    const juce::Rectangle<float> forme (0.5f, 0.5f, largeur, hauteur);
    const float rayon = hauteur / 2.0f;

    juce::Colour trait;
    float epaisseur = 1.4f;
    juce::Colour encre = quorvane::teinte (18);

    if (etat == Auto::applique)
    {
        g.setGradientFill (juce::ColourGradient (quorvane::cuivreVif, 0.5f, 0.0f,
                                                 quorvane::cuivreNuit, 0.5f + largeur, 0.0f, false));
        g.fillRoundedRectangle (forme, rayon);
        // The cast selects the 0 to 255 overload of `withAlpha`; the floating-point one expects 0
        // to 1.
        trait = juce::Colours::white.withAlpha (static_cast<juce::uint8> (survol ? 0x80 : 0x4c));
        epaisseur = 1.0f;
        encre = juce::Colours::white;
    }
    else
    {
        g.setColour (quorvane::teinte (survol ? 4 : 1));
        g.fillRoundedRectangle (forme, rayon);

        // Listening fills the shape in proportion to the capture: half a buffer on a button 201
        // pixels wide gives 100 pixels. Calculating shows it full.
        if (etat == Auto::ecoute || etat == Auto::enCalcul)
        {
            // A count past the buffer's end, or a buffer just emptied, never draws outside the shape.
            const float p = etat == Auto::enCalcul ? 1.0f : juce::jlimit (0.0f, 1.0f, progression (a));

            // The clip must end with this block, or the outline drawn afterwards would lose its
            // outer half.
            juce::Graphics::ScopedSaveState garde (g);
            juce::Path contour;
            contour.addRoundedRectangle (forme, rayon);
            g.reduceClipRegion (contour);
            g.setColour (quorvane::teinte (17).withAlpha (static_cast<juce::uint8> (0x38)));
            g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, p * largeur, hauteur));
            g.setColour (quorvane::cuivreVif);
            // A 3-pixel progress bar whose lower edge meets the bottom of the shape at hauteur +
            // 0.5; the clip rounds its ends.
            g.fillRect (juce::Rectangle<float> (0.5f, hauteur - 2.5f, p * largeur, 3.0f));
            trait = quorvane::teinte (18);
        }
        else
        {
            trait = quorvane::teinte (survol ? 18 : 17);
        }
    }

    g.setColour (trait);
    g.drawRoundedRectangle (forme, rayon, epaisseur);

    g.setColour (encre);
    g.setFont (quorvane::police (12.5f, true).withExtraKerningFactor (0.06f));
    // The state is loaded again here, so for one frame the caption can be newer than the colours.
    g.drawFittedText (legende (a, a.etat.load()),
                      juce::Rectangle<int> (10, 0, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight())),
                      juce::Justification::centred, 1, 0.8f);
}
