/*
 * Renders pills over the panel colour and samples chosen pixels for the fill, the outline and the
 * caption. The look depends on two public flags, `survol` and `choisie`, and on the current
 * palette, so most tests set the flags directly and paint again. The mouse tests call the handlers
 * themselves with made-up events and watch the click action or the hover flag. The last tests
 * cover extreme sizes and a caption wider than its pill.
 */
#include "editor/Pilule.h"
#include "helpers/Rendu.h"
#include "helpers/Souris.h"

#include <gtest/gtest.h>

using quorvane::CLAIR;
using quorvane::SOMBRE;
using Pilule = QuorvaneEditor::Pilule;

namespace
{

// The window's band pill size, laid on a panel.
constexpr int largeur = 82;
constexpr int hauteur = 30;

// The backdrop is also the fill expected of a plain pill, so at rest only the outline and the
// caption stand out from it.
juce::Image rendrePilule (Pilule& pilule)
{
    return essai::rendre (pilule, quorvane::teinte (1));
}

// Inside the capsule, left of any caption.
juce::Colour remplissage (const juce::Image& image)
{
    return image.getPixelAt (8, hauteur / 2);
}

// The top edge of the straight part: the 1-pixel outline over half a row of fill.
juce::Colour contour (const juce::Image& image)
{
    return image.getPixelAt (largeur / 2, 0);
}

// Pixels of the caption drawn at full strength in `couleur`.
int encre (const juce::Image& image, juce::Colour couleur)
{
    // The margins keep the rounded ends and the outline out of the count: for an 82 x 30 pill the
    // area is 50 x 18, starting at (16, 6).
    return essai::compter (image, couleur, 2, { 16, 6, largeur - 32, hauteur - 12 });
}

} // namespace

TEST (Pilule, FillsOutlinesAndCaptionsFollowSelectionAndHoverInBothAppearances)
{
    for (const auto* palette : { &SOMBRE, &CLAIR })
    {
        // Stays in scope for the whole pass, so the pill and the expected `teinte` colours come
        // from the same palette.
        essai::AvecPalette avec (*palette);
        Pilule pilule ("Bell 1");
        pilule.setSize (largeur, hauteur);

        struct Cas
        {
            bool survol;
            // Palette indices. `autreTexte` is the caption colour of the opposite hover state,
            // which must not appear at all.
            int fond, trait, texte, autreTexte;
        };

        // At rest: fill 1, outline 3, caption 7. Under the mouse: fill 4, outline 17, caption 6.
        for (const auto& cas : { Cas { false, 1, 3, 7, 6 }, Cas { true, 4, 17, 6, 7 } })
        {
            pilule.survol = cas.survol;
            const auto image = rendrePilule (pilule);
            EXPECT_TRUE (essai::proche (remplissage (image), quorvane::teinte (cas.fond))) << cas.survol;
            EXPECT_TRUE (essai::proche (contour (image), quorvane::teinte (cas.trait))) << cas.survol;
            EXPECT_GT (encre (image, quorvane::teinte (cas.texte)), 3) << cas.survol;
            EXPECT_EQ (encre (image, quorvane::teinte (cas.autreTexte)), 0) << cas.survol;
        }
    }
}

TEST (Pilule, ASelectedPillIsCopperAndHoverOnlyBrightensItsWhiteOutline)
{
    Pilule pilule ("Bell 1");
    pilule.setSize (largeur, hauteur);
    pilule.choisie = true;

    // The same pill is painted twice with only `survol` changed, so any difference between the
    // images comes from hovering.
    const auto calme = rendrePilule (pilule);
    pilule.survol = true;
    const auto survolee = rendrePilule (pilule);

    // The gradient runs along x from the bright copper to the dark one.
    EXPECT_TRUE (essai::proche (calme.getPixelAt (1, hauteur / 2), quorvane::cuivreVif, 12));
    EXPECT_TRUE (essai::proche (calme.getPixelAt (largeur - 2, hauteur / 2), quorvane::cuivreNuit, 12));
    EXPECT_GT (essai::compter (calme, juce::Colours::white, 2), 3);

    // Row 1 lies just under the outline and the middle row crosses the caption area. Exact
    // equality is required, since neither may depend on hovering.
    for (int x : { 20, largeur / 2, largeur - 21 })
    {
        // Fill and caption stay; only the outline changes.
        EXPECT_EQ (calme.getPixelAt (x, 1), survolee.getPixelAt (x, 1)) << x;
        EXPECT_EQ (calme.getPixelAt (x, hauteur / 2), survolee.getPixelAt (x, hauteur / 2)) << x;
    }

    // The white outline has alpha 0x40, about 25%, at rest and 0x73, about 45%, under the mouse.
    for (const auto& [image, alpha] : { std::pair { &calme, 0x40 }, std::pair { &survolee, 0x73 } })
    {
        const int x = largeur / 2;
        // The gradient only varies along x, so the pixel one row down gives the fill colour of the
        // outline's own column.
        const auto plein = image->getPixelAt (x, 1);
        // Rebuilds the top row in painting order: the panel, the fill covering half of the pixel,
        // then the translucent white line.
        const auto attendu = quorvane::teinte (1)
                                 .overlaidWith (plein.withMultipliedAlpha (0.5f))
                                 .overlaidWith (juce::Colours::white.withAlpha (static_cast<juce::uint8> (alpha)));
        EXPECT_TRUE (essai::proche (image->getPixelAt (x, 0), attendu, 3))
            << image->getPixelAt (x, 0).toDisplayString (true) << " " << attendu.toDisplayString (true);
    }
}

TEST (Pilule, RunsItsActionOnlyWhenReleasedInside)
{
    Pilule pilule ("Zero Latency");
    pilule.setSize (120, hauteur);
    essai::SurLeBureau bureau (pilule);
    int clics = 0;
    pilule.surClic = [&] { ++clics; };

    // The press is inside, but the releases fall at x = 130, past the width of 120, and at y = -1,
    // just above the top. Neither may count as a click.
    pilule.mouseDown (essai::souris (pilule, { 60.0f, 15.0f }));
    pilule.mouseUp (essai::souris (pilule, { 130.0f, 15.0f }, {}, 1, { 60.0f, 15.0f }));
    pilule.mouseUp (essai::souris (pilule, { 60.0f, -1.0f }));
    EXPECT_EQ (clics, 0);

    // Dragged inside, other button, double click: a release inside is a click.
    pilule.mouseUp (essai::souris (pilule, { 119.0f, 29.0f }, {}, 1, { 2.0f, 2.0f }));
    // The position (0, 0) is outside the rounded capsule but inside the component's bounds, so the
    // rectangle decides, not the drawn shape.
    pilule.mouseUp (essai::souris (pilule, { 0.0f, 0.0f }, juce::ModifierKeys::rightButtonModifier, 2));
    EXPECT_EQ (clics, 2);

    // With no action set, a release inside must do nothing; calling an empty `std::function` would
    // throw.
    pilule.surClic = nullptr;
    pilule.mouseUp (essai::souris (pilule, { 60.0f, 15.0f }));
}

TEST (Pilule, HoverFollowsTheMouse)
{
    Pilule pilule ("Low Cut");
    pilule.setSize (largeur, hauteur);

    pilule.mouseEnter (essai::souris (pilule, { 10.0f, 10.0f }));
    EXPECT_TRUE (pilule.survol);
    // The exit event lies at x = 90, beyond the width of 82, as when the pointer leaves on the
    // right.
    pilule.mouseExit (essai::souris (pilule, { 90.0f, 10.0f }));
    EXPECT_FALSE (pilule.survol);
    EXPECT_EQ (pilule.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (Pilule, DegenerateSizesAndEmptyCaptionsPaintWithoutFailing)
{
    for (const bool choisie : { false, true })
    {
        for (const int cote : { 0, 1 })
        {
            Pilule pilule ("Linear Phase");
            pilule.choisie = choisie;
            pilule.survol = true;
            pilule.setSize (cote, cote);

            // The pill paints straight into a separate 4 x 4 image, so there is a valid target
            // even when the pill has no area.
            juce::Image image (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            pilule.paint (g);

            // A pill of size 0 must leave all 16 pixels transparent. At size 1 it is enough that
            // painting returns.
            if (cote == 0)
                EXPECT_EQ (essai::compter (image, juce::Colour()), 16);
        }
    }

    Pilule vide ("");
    vide.setSize (largeur, hauteur);
    const auto image = rendrePilule (vide);
    EXPECT_EQ (encre (image, quorvane::teinte (7)), 0);
}

TEST (Pilule, ACaptionTooWideEndsInAnEllipsisInsideThePill)
{
    Pilule pilule ("Keys / Pads / Chords");
    pilule.setSize (largeur, hauteur);
    const auto image = rendrePilule (pilule);
    const auto texte = quorvane::teinte (7);

    // Caption pixels: nearer the caption's colour than the fill's or the outline's.
    const auto legende = [&] (int x, int y)
    {
        // Small text is mostly antialiased blends, so a pixel is assigned to the nearest colour
        // instead of being matched exactly.
        const auto p = image.getPixelAt (x, y);
        return essai::ecart (p, texte) < essai::ecart (p, quorvane::teinte (1))
            && essai::ecart (p, texte) < essai::ecart (p, quorvane::teinte (3));
    };

    // The caption's last inked columns hold a dot, low in the line, not a cut letter.
    int derniere = -1;
    // Scans from the right edge and stops after the first column that holds caption ink. The inner
    // loop may set `derniere` several times, but to the same column.
    for (int x = largeur - 1; x >= 0 && derniere < 0; --x)
        for (int y = 0; y < hauteur; ++y)
            if (legende (x, y))
                derniere = x;

    // Fatal on failure, because the next loop also reads column `derniere - 1`.
    ASSERT_GT (derniere, largeur / 2);

    // Starting values outside the image let the first caption pixel set both limits.
    int haut = hauteur, bas = -1;
    for (int x = derniere - 1; x <= derniere; ++x)
        for (int y = 0; y < hauteur; ++y)
            if (legende (x, y))
            {
                haut = juce::jmin (haut, y);
                bas = juce::jmax (bas, y);
            }

    // A dot spans at most four rows and lies entirely below the middle; a letter cut at the edge
    // would be taller or reach higher.
    EXPECT_LE (bas - haut, 3);
    EXPECT_GT (haut, hauteur / 2);
}
