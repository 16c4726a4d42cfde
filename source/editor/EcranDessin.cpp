/*
 * Paints the EQ screen from back to front: background, grid, output spectrum, response curve, band
 * points, then one line of text. The helpers above paint turn palette indexes, gradients and band
 * settings into colours, fills and a path. Painting changes none of the screen's own state: it
 * takes the columns stored by majSpectre and the band in `selection`, and reads settings, live
 * bell gains and loudness from the processor at each repaint. Points go where position() puts
 * them, so that the drawing and that method agree.
 */
#include "editor/Ecran.h"

#include "editor/EchellesEcran.h"
#include "editor/Points.h"
#include "editor/Polices.h"
#include "engine/Courbe.h"

#include <cmath>
#include <cstring>

using quorvane::CLAIR;
using quorvane::POINTS;
using namespace quorvane::interne;

namespace
{

// `n` has to be a valid index of CLAIR, as it is used without a range check.
juce::Colour clair (int n)
{
    return CLAIR[static_cast<size_t> (n)];
}

juce::Colour clair (int n, juce::uint8 alpha)
{
    return clair (n).withAlpha (alpha);
}

// A vertical linear gradient from `haut` at row 0 to `bas` at row h, over the current clip. The
// software renderer gives each row of such a gradient one colour anyway; drawn as runs of rows
// of one colour, it costs solid fills instead of a gradient look-up and blend per pixel.
void degradeVertical (juce::Graphics& g, juce::Colour haut, juce::Colour bas, int w, int h)
{
    int debut = 0;
    auto couleur = haut;
    for (int y = 1; y <= h; ++y)
    {
        const auto suivante = haut.interpolatedWith (bas, static_cast<float> (y) / static_cast<float> (h));
        // A run goes on while the colour stays the same. At y == h the test is false whatever the
        // colour, which flushes the last run; without that extra turn the bottom rows would stay
        // unpainted. If rows 0 to 2 share a colour, the change at y = 3 fills 3 rows from row 0.
        // With h at 0 the loop does not start, so nothing divides by zero.
        if (y < h && suivante == couleur)
            continue;

        g.setColour (couleur);
        g.fillRect (0, debut, w, y - debut);
        debut = y;
        couleur = suivante;
    }
}

// `chemin` filled with the vertical gradient from `haut` at the top edge to `bas` at the bottom.
void remplirDegrade (juce::Graphics& g, const juce::Path& chemin, juce::Colour haut, juce::Colour bas, int w, int h)
{
    // Limits the clip below to this scope; otherwise everything painted afterwards would be
    // confined to `chemin`.
    const juce::Graphics::ScopedSaveState etat (g);
    g.reduceClipRegion (chemin);
    degradeVertical (g, haut, bas, w, h);
}

// The response of `reglages` from 20 Hz to 20 kHz, one point every two pixels, within +-20 dB.
juce::Path courbe (const quorvane::Reglages& reglages, double taux, int w, float h)
{
    juce::Path chemin;
    if (w < 0)
        return chemin;

    const quorvane::Courbe reponse (reglages, taux);
    const auto y = [&] (double f)
    {
        const double g = reponse.gainDb (f);
        // jlimit lets NaN through, so it is tested first and drawn at 0 dB; an infinite gain ends
        // at -20 or +20 dB.
        return yDeNiveau (std::isnan (g) ? 0.0f : static_cast<float> (juce::jlimit (-20.0, 20.0, g)), h);
    };

    // A path point takes three floats: marker, x and y. The curve has w / 2 + 1 points, which
    // leaves room for three more.
    chemin.preallocateSpace (3 * (w / 2 + 4));
    chemin.startNewSubPath (0.0f, y (20.0));
    const double largeur = std::max (w, 1);
    // Equal steps in x are equal frequency ratios: with w = 800, x = 400 gives 20 * 1000^0.5,
    // about 632 Hz, and x = 800 gives 20 kHz.
    for (int x = 2; x <= w; x += 2)
        chemin.lineTo (static_cast<float> (x), y (20.0 * std::pow (1000.0, std::min (1.0, x / largeur))));
    return chemin;
}

// A value another thread wrote, or `neutre` when it is not a number.
float ou (float valeur, float neutre)
{
    // An infinite value passes unchanged; the clamps applied later bound it before it becomes a
    // height.
    return std::isnan (valeur) ? neutre : valeur;
}

} // namespace

void QuorvaneEditor::Ecran::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // Nothing of an empty screen would show, and a gradient needs two distinct points.
    if (w <= 0 || h <= 0)
        return;

    const float wf = static_cast<float> (w);
    const float hf = static_cast<float> (h);

    juce::Path fond;
    fond.addRoundedRectangle (0.0f, 0.0f, wf, hf, 10.0f);
    remplirDegrade (g, fond, clair (13), clair (14), w, h);

    g.setFont (quorvane::police (10.5f, false));

    for (const int f : { 30, 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const float x = xDeFrequence (static_cast<float> (f), wf);
        g.setColour (clair (15));
        g.drawVerticalLine (static_cast<int> (x), 0.0f, hf);
        g.setColour (clair (9));
        // Integer division is enough because the listed values from 1000 up are whole thousands:
        // 2000 reads 2k, but an added 1500 would read 1k.
        g.drawText (f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f),
                    juce::Rectangle<float> (x + 3.0f, hf - 16.0f, 40.0f, 14.0f), juce::Justification::left, true);
    }

    for (const int v : { -12, -6, 0, 6, 12 })
    {
        const float y = yDeNiveau (static_cast<float> (v), hf);
        g.setColour (clair (v == 0 ? 16 : 15));
        g.drawHorizontalLine (static_cast<int> (y), 0.0f, wf);
        g.setColour (clair (9));
        g.drawText (v > 0 ? "+" + juce::String (v) : juce::String (v),
                    juce::Rectangle<float> (wf - 34.0f, y - 14.0f, 30.0f, 13.0f), juce::Justification::right, true);
    }

    if (! spectre.empty())
    {
        juce::Path niveaux;
        niveaux.preallocateSpace (3 * static_cast<int> (spectre.size()) + 9);
        niveaux.startNewSubPath (0.0f, hf);
        for (size_t i = 0; i < spectre.size(); ++i)
        {
            // Maps -96 dB to the bottom and -12 dB to 8 pixels below the top: -54 dB gives 42 / 84
            // = 0.5. NaN is replaced before jlimit, which would let it through.
            const float q = juce::jlimit (0.0f, 1.0f, ou ((spectre[i] + 96.0f) / 84.0f, 0.0f));
            niveaux.lineTo (static_cast<float> (i), hf - q * (hf - 8.0f));
        }
        niveaux.lineTo (wf, hf);
        niveaux.closeSubPath();
        remplirDegrade (g, niveaux, clair (17, 0x38), clair (17, 0x0A), w, h);
    }

    // The curve as the bells act now: a Dynamic bell at the gain it applies at this moment.
    const auto statique = processeur.reglagesActuels();
    // The copy receives the live gains; `statique` keeps the set ones for the dashed curve.
    auto actuel = statique;
    bool dynamique = false;
    for (int i = 0; i < 3; ++i)
    {
        if (! statique.cloches[i].dynamique)
            continue;
        dynamique = true;
        actuel.cloches[i].gain = ou (processeur.gainsCloches[i].load (std::memory_order_relaxed), 0.0f);
    }

    const double taux = tauxEcran (processeur);
    const auto chemin = courbe (actuel, taux, w, hf);
    // The fill closes a copy along the middle of the screen. `chemin` must stay open, or the
    // stroke below would also draw that closing line.
    auto rempli = chemin;
    rempli.lineTo (wf, hf * 0.5f);
    rempli.lineTo (0.0f, hf * 0.5f);
    rempli.closeSubPath();
    g.setColour (clair (17, 0x1A));
    g.fillPath (rempli);

    if (dynamique)
    {
        const float tirets[] = { 5.0f, 4.0f };
        juce::Path pointille;
        // createDashedStroke returns the outline of the dashes, 5 pixels on and 4 off, so the
        // result is filled and not stroked. It is painted before the solid curve, which stays on
        // top.
        juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (pointille, courbe (statique, taux, w, hf), tirets, 2);
        g.setColour (clair (18, 0x80));
        g.fillPath (pointille);
    }

    g.setColour (clair (18));
    g.strokePath (chemin, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    for (int i = 0; i < static_cast<int> (POINTS.size()); ++i)
    {
        const auto& point = POINTS[static_cast<size_t> (i)];
        const bool choisi = i == selection;

        // Neutral: a cut at its off position, a shelf or a bell at 0 dB; a value that is not a
        // number counts as neutral, as the point then sits where a neutral one would.
        bool neutre;
        if (point.genre == 0)
        {
            const float f = valeurParametre (processeur, point.idFreq);
            // The comparisons are negated so that NaN gives true. A low cut at 20.4 Hz is neutral,
            // one at 21 Hz is not; the other cut is neutral from 19500 Hz up.
            neutre = std::strcmp (point.idFreq, "coupeBas") == 0 ? ! (f > 20.5f) : ! (f < 19500.0f);
        }
        else
        {
            neutre = ! (std::abs (valeurParametre (processeur, point.idGain)) >= 0.05f);
        }

        const auto centre = position (i);
        const float rayon = choisi ? 12.0f : 10.0f;
        const auto carre = juce::Rectangle<float> (2.0f * rayon, 2.0f * rayon).withCentre (centre);

        if (choisi)
        {
            g.setColour (clair (17, 0x40));
            g.fillEllipse (carre.expanded (6.0f));
        }

        // Bells are points 2 to 4 and their gains sit at 0 to 2, hence i - 2 below; a point
        // outside that range must keep a null idDyn.
        if (point.idDyn != nullptr && valeurParametre (processeur, point.idDyn) > 0.5f)
        {
            const float v = ou (processeur.gainsCloches[i - 2].load (std::memory_order_relaxed), 0.0f);
            // Holds the small dot within +-18 dB: 9 gives t = 0.5 and a dot at 9 dB, 24 gives t =
            // 1 and a dot at 18 dB.
            const float t = v < -18.0f ? -1.0f : std::min (v, 18.0f) / 18.0f;
            const float yd = yDeNiveau (18.0f * t, hf);

            // A dot whose centre lies within the disc's radius needs no connecting line, as the
            // disc would hide it.
            if (std::abs (yd - centre.y) > rayon)
            {
                const float tirets[] = { 2.0f, 3.0f };
                juce::Path ligne, trait;
                ligne.startNewSubPath (centre);
                ligne.lineTo (centre.x, yd);
                juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                    .createDashedStroke (trait, ligne, tirets, 2);
                g.setColour (clair (18, 0x99));
                g.fillPath (trait);
            }

            const juce::Rectangle<float> pastille (centre.x - 4.0f, yd - 4.0f, 8.0f, 8.0f);
            g.setColour (juce::Colours::white);
            g.fillEllipse (pastille);
            g.setColour (quorvane::cuivreVif);
            g.drawEllipse (pastille, 1.5f);

            g.setColour (clair (18, 0xE6));
            g.drawEllipse (carre.expanded (choisi ? 3.5f : 4.0f), 1.6f);
        }

        // The disc comes after the connecting line and covers its start, which lies at the disc's
        // centre.
        g.setColour (neutre ? clair (0, 0xD9) : quorvane::cuivreVif);
        g.fillEllipse (carre);
        g.setColour (choisi ? juce::Colours::white : neutre ? clair (17, 0xB2) : clair (18));
        g.drawEllipse (carre, choisi ? 2.0f : 1.4f);

        g.setColour (neutre ? clair (7) : juce::Colours::white);
        // Longer labels get a smaller font to fit the same disc.
        g.setFont (quorvane::police (std::strlen (point.etiquette) == 1 ? 11.0f : 9.5f, true));
        g.drawText (point.etiquette, carre, juce::Justification::centred, false);
    }

    const juce::String lien = processeur.membre.relie.load() ? juce::String::fromUTF8 ("reli\xc3\xa9 \xc3\xa0 Keltrova") : juce::String();
    const auto message = processeur.autoReglage.messageActuel();
    const juce::String separation = juce::String::fromUTF8 ("  \xc2\xb7  ");

    // A message takes the place of the loudness reading, with the link note appended if there is
    // one; the return below keeps the two texts from overlapping.
    if (message.isNotEmpty())
    {
        g.setFont (quorvane::police (11.5f, true));
        g.setColour (quorvane::teinte (processeur.autoReglage.etat.load() == melvorn::autoreglage::Auto::echec ? 7 : 18));
        g.drawFittedText (lien.isEmpty() ? message : message + separation + lien, { 12, 7, w - 24, 18 },
                          juce::Justification::centredLeft, 1, 0.8f);
        return;
    }

    bool valide;
    double lufs;
    {
        // Both fields are copied under one lock so that they belong together. The text is built
        // after its release, since a thread waiting on a SpinLock keeps spinning.
        const juce::SpinLock::ScopedLockType verrou (processeur.verrouMesures);
        valide = processeur.dernieresMesures.valide;
        lufs = processeur.dernieresMesures.lufs;
    }

    const juce::String sortie = valide && std::isfinite (lufs)
                                    ? "sortie : " + juce::String (lufs, 1).replaceCharacter ('.', ',') + " LUFS"
                                    : juce::String();
    // The separator appears just when both parts exist; otherwise the sum is the one that is
    // there, or an empty text.
    const auto texte = sortie.isNotEmpty() && lien.isNotEmpty() ? sortie + separation + lien : sortie + lien;
    g.setFont (quorvane::police (11.0f, false));
    g.setColour (clair (8));
    g.drawText (texte, juce::Rectangle<int> (12, 8, w - 24, 16), juce::Justification::left, true);
}
