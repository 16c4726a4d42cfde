/*
 * Draws the logo into a small in-memory image and checks it by pixel position, colour and alpha.
 * Rendering goes through `dessiner`, which fixes the anchor point, and `encre` then reduces a
 * range of columns to the box around its ink, so the icon and the wordmark can be measured apart.
 * The parsed paths are checked in their own units, and the drawn sizes follow from those units
 * times a scale proportional to the requested size.
 */
#include "editor/Logo.h"
#include "editor/Theme.h"
#include "helpers/Rendu.h"

#include <gtest/gtest.h>

#include <limits>

using quorvane::dessinerLogo;
using quorvane::interne::lesTraces;

namespace
{

// At size 40 the icon is 60 pixels high and just fits this height, while the wordmark runs past
// the right edge and is clipped.
constexpr int largeur = 200;
constexpr int hauteur = 60;
// The header's logo point at the window's layout.
const juce::Point<float> point { 16.0f, 30.0f };

// The default `fond` is transparent, so a pixel's alpha tells how much ink covers it. The software
// image type keeps the rendering independent of the platform's native image.
juce::Image dessiner (float grandeur, juce::Colour couleur, float opacite, juce::Colour fond = {})
{
    juce::Image image (juce::Image::ARGB, largeur, hauteur, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (fond);
    dessinerLogo (g, point, grandeur, couleur, opacite);
    return image;
}

// The bounds of the pixels with some ink in columns [gauche, droite).
juce::Rectangle<int> encre (const juce::Image& image, int gauche, int droite)
{
    juce::Rectangle<int> boite;
    // The first inked pixel starts the box instead of being joined to the initial one at the
    // origin. With no ink, the result is an empty rectangle.
    bool vide = true;
    // The alpha threshold of 64 leaves out faint antialiased edges, which would widen the box. The
    // right and bottom of the result are exclusive: ink ending in column 41 gives a right edge of
    // 42.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = gauche; x < droite; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 64)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                boite = vide ? pixel : boite.getUnion (pixel);
                vide = false;
            }
    return boite;
}

} // namespace

TEST (Logo, ThePathsAreParsedOnceAndNeverChangedByDrawing)
{
    const auto& traces = lesTraces();
    EXPECT_EQ (&traces, &lesTraces());
    // The bounds are copied here, before drawing, so the comparison at the end can detect a path
    // transformed in place. The icon spans 91 x 80 units.
    const auto icone = traces.icone.getBounds();
    EXPECT_NEAR (icone.getX(), 4.5f, 0.01f);
    EXPECT_NEAR (icone.getY(), 10.0f, 0.01f);
    EXPECT_NEAR (icone.getRight(), 95.5f, 0.01f);
    EXPECT_NEAR (icone.getBottom(), 90.0f, 0.01f);

    // The size corresponds to 750 wordmark units, with the baseline at 0 and y pointing down: at
    // size 15, 816 units make 816 * 15 / 750 = 16.32 pixels.
    const auto mot = traces.mot.getBounds();
    EXPECT_NEAR (mot.getX(), 50.0f, 0.5f);
    EXPECT_NEAR (mot.getY(), -816.0f, 0.5f);

    dessiner (15.0f, juce::Colours::white, 1.0f);
    dessiner (40.0f, juce::Colours::white, 0.5f);
    EXPECT_EQ (traces.icone.getBounds(), icone);
    EXPECT_EQ (traces.mot.getBounds(), mot);
}

TEST (Logo, AtSize15TheIconAndTheWordmarkHaveTheirSizes)
{
    const auto image = dessiner (15.0f, juce::Colours::white, 1.0f);
    // The saved picture has an opaque background, so it is rendered separately: there every pixel
    // would count as ink for `encre`.
    essai::enregistrerPng (dessiner (15.0f, quorvane::CLAIR[25], 1.0f, quorvane::CLAIR[0]), "logo-15");

    // The icon: 25.6 x 22.5 pixels from the point, centred on its height.
    const auto icone = encre (image, 0, 44);
    // Column 44 falls in the gap between the two parts: the icon ends near 41.6 and the wordmark
    // starts near 46.85.
    EXPECT_NEAR (icone.getX(), 16, 1);
    EXPECT_NEAR (icone.getRight(), 16 + 25.6, 1);
    EXPECT_NEAR (icone.getY(), 30 - 11.25, 1);
    EXPECT_NEAR (icone.getBottom(), 30 + 11.25, 1);

    // The wordmark 5.25 pixels to its right, capitals 16.3 pixels above a baseline 7.5 below
    // the point; the letters after the Q sit on the baseline.
    const auto mot = encre (image, 44, largeur);
    EXPECT_NEAR (mot.getX(), 16 + 25.6 + 5.25, 1);
    EXPECT_NEAR (mot.getY(), 30 + 7.5 - 16.32, 1);
    const auto suite = encre (image, 65, largeur);
    EXPECT_NEAR (suite.getBottom(), 30 + 7.5, 1);
    // The word is 5894 units wide, or 117.88 pixels, which puts its right edge near 164.7.
    EXPECT_NEAR (mot.getRight(), 16 + 25.6 + 5.25 + (5944 - 50) * 15.0 / 750.0, 1);
    EXPECT_LT (mot.getRight(), 16 + 154);
}

TEST (Logo, OpacityFadesBothPartsAndTheWordmarkKeepsItsColour)
{
    const juce::Colour couleur (0xFF17151F);
    const auto plein = dessiner (40.0f, couleur, 1.0f);
    const auto moitie = dessiner (40.0f, couleur, 0.5f);
    const auto translucide = dessiner (40.0f, couleur.withAlpha (static_cast<juce::uint8> (0x80)), 1.0f);

    int mot = 0, icone = 0;
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x)
        {
            const auto p = plein.getPixelAt (x, y);
            // Only fully covered pixels are compared; on an antialiased edge the coverage would
            // mix with the opacity.
            if (p.getAlpha() != 255)
                continue;

            const auto m = moitie.getPixelAt (x, y);
            EXPECT_NEAR (m.getAlpha(), 128, 1) << x << " " << y;

            // The wordmark is one flat colour and the icon a copper gradient, so an exact match
            // tells them apart. For the wordmark, halving the opacity must equal halving the alpha
            // of the colour passed in.
            if (p == couleur)
            {
                ++mot;
                EXPECT_TRUE (essai::proche (m, couleur.withAlpha (static_cast<juce::uint8> (128)), 2));
                EXPECT_TRUE (essai::proche (translucide.getPixelAt (x, y), m, 1));
            }
            else
            {
                ++icone;
            }
        }

    // Without these counts the test would pass even if the loop had skipped every pixel.
    EXPECT_GT (mot, 100);
    EXPECT_GT (icone, 100);
}

TEST (Logo, TheIconRunsFromLightCopperAtTheLowerLeftToDarkCopperAtTheUpperRight)
{
    // At size 30 the scale is 0.5625: the first bar's foot and the last bar's head.
    const auto image = dessiner (30.0f, juce::Colours::white, 1.0f);
    // Undoing the scale and the offset, these two pixels fall near (8, 84) and (90, 29) in the
    // icon's own units.
    const auto pied = image.getPixelAt (18, 49);
    const auto tete = image.getPixelAt (64, 18);

    EXPECT_LT (essai::ecart (pied, quorvane::cuivreClair), essai::ecart (pied, quorvane::cuivreFonce));
    EXPECT_LT (essai::ecart (tete, quorvane::cuivreFonce), essai::ecart (tete, quorvane::cuivreClair));
}

TEST (Logo, NoSizeDrawsNothing)
{
    // NaN needs its own case because it fails every ordered comparison, so a check for sizes at or
    // below zero does not catch it.
    for (float grandeur : { 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        const auto image = dessiner (grandeur, juce::Colours::white, 1.0f);
        EXPECT_EQ (essai::compter (image, juce::Colour(), 0), largeur * hauteur) << grandeur;
    }

    const auto invisible = dessiner (15.0f, juce::Colours::white, 0.0f);
    EXPECT_EQ (essai::compter (invisible, juce::Colour(), 0), largeur * hauteur);
}
