// The whole window under the display's real dark and light themes, as the software renderer
// draws it, children included. Its pictures are saved in the build folder's captures.
#include "editor/Bouton.h"
#include "editor/Ecran.h"
#include "editor/Pilule.h"
#include "editor/PluginEditor.h"
#include "editor/VuReduction.h"
#include "helpers/ReglagesX.h"
#include "helpers/Rendu.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <memory>

using quorvane::CLAIR;
using quorvane::SOMBRE;

namespace
{

// Publishes the theme, then waits until the framework reports the matching appearance. The ASSERT
// leaves only this helper: after a failed wait the calling test still runs on, with the failure
// recorded.
void passerA (const char* theme, bool sombre)
{
    essai::reglagesX().changerTheme (theme);
    ASSERT_TRUE (essai::attendreApparence (sombre)) << theme;
}

// A track playing through a working strip: a bell and a shelf moved, a dynamic bell, the
// compressor reducing, and the screen's spectrum analysed.
void jouer (QuorvaneProcessor& p, QuorvaneEditor& e)
{
    essai::regler (p, "cloche1Gain", 4.5f);
    essai::regler (p, "graveGain", -3.0f);
    essai::regler (p, "cloche2Dyn", 1.0f);
    essai::regler (p, "cloche2Gain", -6.0f);
    essai::regler (p, "compActif", 1.0f);
    essai::regler (p, "compSeuil", -30.0f);
    p.prepareToPlay (48000.0, 512);
    // 40 blocks of 512 samples are 20480, about 0.43 s at 48 kHz. The index is the seed, so the
    // noise is not the same block repeated.
    for (int i = 0; i < 40; ++i)
    {
        auto bloc = essai::bruit (2, 512, static_cast<unsigned> (i));
        essai::traiter (p, bloc);
    }
    for (int i = 0; i < 3; ++i)
        e.timerCallback();
}

juce::Image photo (QuorvaneEditor& e)
{
    // At scale 1 a pixel of the picture has the coordinates of the same point in the editor, which
    // the fixed positions in the tests depend on.
    return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
}

// Copper of the logo's gradient, from its light to its dark end.
bool cuivre (juce::Colour c)
{
    // The strict order of red, green and blue keeps greys out, whose channels are equal: 0xC08040
    // passes, 0xC0C0C0 does not.
    return c.getRed() >= 0xC0 && c.getRed() > c.getGreen() && c.getGreen() > c.getBlue() && c.getBlue() <= 0x80;
}

// Nearly white, as the screen's background in both appearances.
bool clair (juce::Colour c)
{
    return c.getRed() >= 0xF0 && c.getGreen() >= 0xF0 && c.getBlue() >= 0xF0;
}

// One row of the parameterised test: the theme to publish and what the window must then look like.
// `avant` is the opposite of `palette`, and `fond` is the exact ARGB colour expected near the
// window's corner.
struct Theme
{
    const char* nom;
    bool sombre;
    const quorvane::Palette* palette;
    const quorvane::Palette* avant; // what an earlier editor left in the pointer
    juce::uint32 fond;
    const char* photo;
};

class FenetreApparence : public ::testing::TestWithParam<Theme>
{
};

} // namespace

TEST_P (FenetreApparence, AWindowOpensInTheSystemsAppearanceWhateverAnEarlierOneLeft)
{
    const auto& theme = GetParam();
    passerA (theme.nom, theme.sombre);
    // Set after the theme has been seen and before the editor is built. The pointer starts out
    // wrong, so the palette expected below has to come from opening the window.
    quorvane::paletteActuelle = theme.avant;

    QuorvaneProcessor p;
    QuorvaneEditor e (p);
    EXPECT_EQ (quorvane::paletteActuelle, theme.palette);
    EXPECT_EQ (&e.choixInstrument.getLookAndFeel(), theme.sombre ? &e.apparenceSombre : &e.apparenceClaire);
    EXPECT_EQ (e.choixInstrument.findColour (juce::ComboBox::backgroundColourId), (*theme.palette)[1]);
    EXPECT_EQ (e.choixInstrument.findColour (juce::ComboBox::arrowColourId), theme.sombre ? quorvane::cuivre : CLAIR[17]);
    if (theme.sombre)
    {
        EXPECT_EQ (&e.bulles.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    }
    else
    {
        EXPECT_EQ (&e.bulles.getLookAndFeel(), &e.apparenceBulles);
        EXPECT_EQ (e.bulles.findColour (juce::TooltipWindow::backgroundColourId), CLAIR[1]);
        EXPECT_EQ (e.bulles.findColour (juce::TooltipWindow::textColourId), CLAIR[6]);
        EXPECT_EQ (e.bulles.findColour (juce::TooltipWindow::outlineColourId), CLAIR[3]);
    }

    jouer (p, e);
    const auto image = photo (e);
    essai::enregistrerPng (image, theme.photo);

    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (theme.fond));
    // Inside the band panel, above its pills.
    EXPECT_EQ (image.getPixelAt (30, 424), (*theme.palette)[1]);
    // The screen keeps its light background, left of its first grid line.
    EXPECT_TRUE (clair (image.getPixelAt (e.zoneEcran.getX() + 5, e.zoneEcran.getY() + 40)));

    // The box is 27 x 24 pixels, 648 in all. A little under a quarter of them must be copper,
    // which leaves room for the logo's gaps and blended edges.
    int logo = 0;
    for (int y = 18; y < 42; ++y)
        for (int x = 16; x < 43; ++x)
            logo += cuivre (image.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (logo, 150);

    // The selected band pill (Bell 1), Zero Latency and the compressor's switch, now ON.
    for (const auto* pilule : { e.pilulesPoints[2].get(), e.piluleZeroLatence.get(), e.piluleComp.get() })
    {
        // A point 3 pixels inside the left edge, at half height. getBounds is relative to the
        // pill's parent, so it matches the picture only while that parent starts at the editor's
        // origin.
        const auto gauche = pilule->getBounds().getPosition() + juce::Point<int> (3, pilule->getHeight() / 2);
        EXPECT_TRUE (essai::proche (image.getPixelAt (gauche.x, gauche.y), quorvane::cuivreVif, 12)) << pilule->texte;
    }
    // The neighbouring pill is not selected. The tolerance is wider than above because this check
    // is negative: even a colour loosely near copper must fail it.
    EXPECT_FALSE (essai::proche (image.getPixelAt (e.pilulesPoints[3]->getX() + 3, e.pilulesPoints[3]->getBounds().getCentreY()),
                                 quorvane::cuivreVif, 40));
    EXPECT_EQ (e.piluleComp->texte, "ON");
}

// Each row puts the other appearance's palette in `avant`. The last argument names the cases, and
// those names must differ from each other and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P (Themes, FenetreApparence,
                          ::testing::Values (Theme { "Adwaita-dark", true, &SOMBRE, &CLAIR, 0xFF0C0A09, "fenetre-sombre" },
                                             Theme { "Adwaita", false, &CLAIR, &SOMBRE, 0xFFF4F3F8, "fenetre-claire" }),
                          [] (const auto& info) { return info.param.sombre ? "Sombre" : "Clair"; });

TEST (FenetreApparenceChangee, AnOpenWindowFollowsTheSystemBothWays)
{
    passerA ("Adwaita", false);
    QuorvaneProcessor p;
    QuorvaneEditor e (p);
    ASSERT_EQ (photo (e).getPixelAt (2, 2), juce::Colour (0xFFF4F3F8));

    passerA ("Adwaita-dark", true);
    EXPECT_EQ (quorvane::paletteActuelle, &SOMBRE);
    auto image = photo (e);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xFF0C0A09));
    EXPECT_TRUE (clair (image.getPixelAt (e.zoneEcran.getX() + 5, e.zoneEcran.getY() + 40)));
    EXPECT_EQ (&e.choixInstrument.getLookAndFeel(), &e.apparenceSombre);
    EXPECT_EQ (&e.bulles.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    passerA ("Adwaita", false);
    EXPECT_EQ (quorvane::paletteActuelle, &CLAIR);
    // A picture shows one moment, so a new one is needed after the switch. Going back to light
    // also catches anything the dark appearance left behind.
    image = photo (e);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xFFF4F3F8));
    EXPECT_TRUE (clair (image.getPixelAt (e.zoneEcran.getX() + 5, e.zoneEcran.getY() + 40)));
    EXPECT_EQ (&e.choixInstrument.getLookAndFeel(), &e.apparenceClaire);
    EXPECT_EQ (&e.bulles.getLookAndFeel(), &e.apparenceBulles);
}

// Both editors share the one palette pointer, but each has its own follower and looks. Whichever
// is told second finds the pointer already on the dark palette and must still change its own
// looks, so each window is checked and drawn separately.
TEST (FenetreApparenceChangee, TwoOpenWindowsFollowTheSameSwitch)
{
    passerA ("Adwaita", false);
    QuorvaneProcessor p1, p2;
    QuorvaneEditor e1 (p1), e2 (p2);

    passerA ("Adwaita-dark", true);
    EXPECT_EQ (quorvane::paletteActuelle, &SOMBRE);
    for (auto* e : { &e1, &e2 })
    {
        EXPECT_TRUE (e->suivi.sombre);
        EXPECT_EQ (&e->choixInstrument.getLookAndFeel(), &e->apparenceSombre);
        EXPECT_EQ (photo (*e).getPixelAt (2, 2), juce::Colour (0xFF0C0A09));
    }
    passerA ("Adwaita", false);
}
