// The window's own painting, under its children: every text compared with the same text drawn
// where and how it belongs, over the colour it lies on.
#include "editor/Logo.h"
#include "editor/Pilule.h"
#include "editor/PluginEditor.h"
#include "editor/Points.h"
#include "editor/Polices.h"
#include "helpers/Rendu.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using essai::regler;
using quorvane::police;
using quorvane::teinte;

namespace
{

// A juce::String built straight from a char pointer expects plain ASCII, so accented text has to
// pass through here.
juce::String utf8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

using Dessin = std::function<void (juce::Graphics&)>;

// The window's paint alone, without its children.
juce::Image peindre (QuorvaneEditor& e)
{
    // A software image keeps the drawing in JUCE's own renderer, and its pixels can be read back
    // directly.
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    e.paint (g);
    return image;
}

// Whether `zone` of `image` holds exactly `dessin` over `fond`; an empty `dessin` asks for
// nothing but `fond` there.
testing::AssertionResult montre (const juce::Image& image, juce::Rectangle<int> zone, juce::Colour fond, const Dessin& dessin)
{
    // The expected image has the window's full size, so a drawing can use the window's coordinates
    // unchanged. The inner block destroys the Graphics before the pixels are read.
    juce::Image attendu (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (attendu);
        g.reduceClipRegion (zone);
        g.fillAll (fond);
        if (dessin)
            dessin (g);
    }

    // differents counts the pixels that do not match, and encre those where the expected drawing
    // leaves a mark.
    int differents = 0, encre = 0;
    for (int y = zone.getY(); y < zone.getBottom(); ++y)
        for (int x = zone.getX(); x < zone.getRight(); ++x)
        {
            // The clip's edge may shift a glyph's edge pixel by a unit.
            differents += essai::proche (image.getPixelAt (x, y), attendu.getPixelAt (x, y), 1) ? 0 : 1;
            encre += attendu.getPixelAt (x, y) != fond ? 1 : 0;
        }

    // A drawing that marks nothing, because its text is empty or its box lies outside the zone,
    // would match a bare background, so it counts as a failure.
    if (dessin && encre == 0)
        return testing::AssertionFailure() << "nothing to draw in " << zone.toString();
    if (differents > 0)
        return testing::AssertionFailure() << differents << " pixels differ in " << zone.toString();
    return testing::AssertionSuccess();
}

// Everything is captured by copy, since the drawing runs after this function has returned. The
// colour is looked up only then, in the palette current at that moment.
Dessin texte (const juce::String& t, juce::Font police, int couleur, juce::Rectangle<int> boite, juce::Justification j)
{
    return [=] (juce::Graphics& g)
    {
        g.setColour (teinte (couleur));
        g.setFont (police);
        g.drawText (t, boite.toFloat(), j, true);
    };
}

// For text that wraps over at most `lignes` lines. The final 1.0 forbids squeezing the letters to
// make them fit.
Dessin texteAjuste (const juce::String& t, juce::Font police, int couleur, juce::Rectangle<int> boite, juce::Justification j,
                    int lignes)
{
    return [=] (juce::Graphics& g)
    {
        g.setColour (teinte (couleur));
        g.setFont (police);
        g.drawFittedText (t, boite, j, lignes, 1.0f);
    };
}

// Boxes of the window's texts at 1040 x 776.
const juce::Rectangle<int> devise { 170, 10, 224, 40 };
// The zone is also the box the text is laid out in, so moving a text in the window means changing
// its rectangle here.
const juce::Rectangle<int> aide { 35, 510, 346, 42 };
const juce::Rectangle<int> legendeDynamique { 668, 430, 72, 16 };
const juce::Rectangle<int> gainVivant { 668, 536, 72, 16 };
const juce::Rectangle<int> titreComp { 35, 586, 147, 28 };
const juce::Rectangle<int> explication { 35, 626, 147, 82 };
const juce::Rectangle<int> legendeSortie { 884, 672, 130, 32 };

Dessin aideDe (const juce::String& t)
{
    return texteAjuste (t, police (11.5f, false), 8, aide, juce::Justification::topLeft, 3);
}

Dessin gain (const char* t)
{
    return texte (t, quorvane::chasse (12.0f, true), 18, gainVivant, juce::Justification::centred);
}

// The lines are broken by quorvane::paragraphe and not by drawFittedText, so this text needs its
// own helper.
Dessin paragrapheComp (const char* t)
{
    return [=] (juce::Graphics& g)
    {
        quorvane::paragraphe (g, utf8 (t), explication, police (11.5f, false), teinte (8), juce::Justification::topLeft);
    };
}

// Replaces the band's usual help while the selected bell is dynamic.
const char* const AIDE_DYNAMIQUE = u8"Bell en Dynamic : elle n'agit que quand sa zone dépasse le Threshold. Le Gain devient le "
                                   u8"maximum, atteint 10 dB au-dessus (sur l'écran : le petit point montre ce qu'elle fait en ce moment).";

// Runs each test once per palette. The editor is built on the processor, so it is declared after
// it and destroyed before it.
class FenetreDessin : public ::testing::TestWithParam<const quorvane::Palette*>
{
protected:
    // The parameter is compared by address, so it must point to one of the quorvane palettes
    // themselves and not to a copy.
    void SetUp() override { e->appliquerApparence (GetParam() == &quorvane::SOMBRE); }

    // Declared first, so it takes the current palette before the editor exists and before SetUp
    // changes the appearance.
    essai::AvecPalette garde { *quorvane::paletteActuelle };
    QuorvaneProcessor p;
    std::unique_ptr<QuorvaneEditor> e = std::make_unique<QuorvaneEditor> (p);
};

} // namespace

TEST_P (FenetreDessin, BackgroundLogoTaglinePanelsAndOutputCaption)
{
    const auto image = peindre (*e);
    // Two places away from the logo, the tagline and the panels, where nothing but the background
    // may show.
    EXPECT_EQ (image.getPixelAt (2, 2), teinte (0));
    EXPECT_EQ (image.getPixelAt (500, 30), teinte (0));

    EXPECT_TRUE (montre (image, { 16, 10, 154, 40 }, teinte (0), [] (juce::Graphics& g)
    {
        quorvane::dessinerLogo (g, { 16.0f, 30.0f }, 15.0f, teinte (25), 1.0f);
    }));
    EXPECT_TRUE (montre (image, devise, teinte (0),
                         texte (utf8 (u8"l'égaliseur de tes pistes"), police (12.0f, false), 8, devise, juce::Justification::centredLeft)));

    for (const auto& panneau : { e->zonePoint, e->zoneComp, e->zoneSortie })
    {
        // Four pixels below the top edge the border is over and the panel's own colour shows. On
        // the edge itself the border may be blended with its surroundings, hence the wide
        // tolerance of 40.
        EXPECT_EQ (image.getPixelAt (panneau.getCentreX(), panneau.getY() + 4), teinte (1)) << panneau.toString();
        EXPECT_TRUE (essai::proche (image.getPixelAt (panneau.getCentreX(), panneau.getY()), teinte (2), 40)) << panneau.toString();
        // One pixel in from the corner is still the window's background, as the rounding cuts the
        // panel off there.
        EXPECT_EQ (image.getPixelAt (panneau.getX() + 1, panneau.getY() + 1), teinte (0)) << "rounded corner";
    }

    EXPECT_TRUE (montre (image, legendeSortie, teinte (1),
                         texteAjuste (utf8 (u8"la sortie de la piste,\naprès l'EQ et le comp"), police (11.0f, false), 8,
                                      legendeSortie, juce::Justification::centredBottom, 2)));
}

TEST_P (FenetreDessin, TheBandPanelShowsTheBandsHelpAndTheDynamicColumnOnlyForABell)
{
    // The cuts and the shelves: they show their own help, and the dynamic column must stay bare.
    for (const int bande : { 0, 1, 5, 6 })
    {
        e->choisirPoint (bande);
        const auto image = peindre (*e);
        EXPECT_TRUE (montre (image, aide, teinte (1), aideDe (utf8 (quorvane::POINTS[static_cast<size_t> (bande)].aide)))) << bande;
        EXPECT_TRUE (montre (image, e->zoneDynamique, teinte (1), nullptr)) << bande;
    }

    e->choisirPoint (3);
    // gainsCloches counts the bells from 0 and they start at point 2, so point 3 reads index 1.
    // The value is set while the switch is still off, to show that it stays hidden until then.
    p.gainsCloches[1] = -4.3f;
    auto image = peindre (*e);
    EXPECT_TRUE (montre (image, aide, teinte (1), aideDe (utf8 (quorvane::POINTS[3].aide))));
    EXPECT_TRUE (montre (image, legendeDynamique, teinte (1),
                         texte ("DYNAMIC", police (11.5f, true).withExtraKerningFactor (0.1f), 7, legendeDynamique,
                                juce::Justification::centred)));
    EXPECT_TRUE (montre (image, gainVivant, teinte (1), nullptr));

    regler (p, "cloche2Dyn", 1.0f);
    // No timer call is needed here: the paint reads the bell's switch and its live gain by itself.
    image = peindre (*e);
    EXPECT_TRUE (montre (image, aide, teinte (1), aideDe (utf8 (AIDE_DYNAMIQUE))));
    EXPECT_TRUE (montre (image, gainVivant, teinte (1), gain ("-4,3 dB")));

    // The switch of another bell is not this one's.
    e->choisirPoint (2);
    // Bell 2 is still dynamic, but bell 1 is now selected and its own switch is off.
    EXPECT_TRUE (montre (peindre (*e), gainVivant, teinte (1), nullptr));
}

TEST_P (FenetreDessin, TheLiveGainOfADynamicBellReadsWithOneDecimalAndItsSign)
{
    // No band is chosen here: the window opens on bell 1, whose live gain is index 0.
    regler (p, "cloche1Dyn", 1.0f);
    // The sign belongs to the rounded value: -0.04 shows as 0,0 without a minus, while 0.05 rounds
    // up to +0,1. Values that are not finite read as zero, and the decimal mark is a comma.
    const struct
    {
        float gain;
        const char* texte;
    } cas[] = {
        { -0.04f, "0,0 dB" }, { 0.049f, "0,0 dB" }, { 2.46f, "+2,5 dB" },  { -4.3f, "-4,3 dB" },
        { -15.0f, "-15,0 dB" }, { 0.05f, "+0,1 dB" }, { std::numeric_limits<float>::quiet_NaN(), "0,0 dB" },
        { std::numeric_limits<float>::infinity(), "0,0 dB" },
    };

    for (const auto& c : cas)
    {
        p.gainsCloches[0] = c.gain;
        EXPECT_TRUE (montre (peindre (*e), gainVivant, teinte (1), gain (c.texte))) << c.gain;
    }
}

TEST_P (FenetreDessin, TheCompressorsTitleAndExplanationFollowItsStateAndTheLink)
{
    // The title keeps its text, font and place; only its colour tells the state, 8 when off and 6
    // when on.
    const auto titre = [] (int couleur)
    {
        return texte ("COMP", police (15.0f, true).withExtraKerningFactor (0.08f), couleur, titreComp, juce::Justification::centredLeft);
    };
    // Left of the ON/OFF pill, which covers the title's box from x 118.
    const auto sousLeTitre = titreComp.withWidth (80);

    auto image = peindre (*e);
    EXPECT_TRUE (montre (image, sousLeTitre, teinte (1), titre (8)));
    EXPECT_TRUE (montre (image, explication, teinte (1), paragrapheComp (u8"Éteint : il ne touche pas au son. Clique sur OFF pour l'allumer.")));

    // The switch shows at the refresh that sees it.
    regler (p, "compActif", 1.0f);
    // The parameter has changed but the timer has not run yet, so the title keeps its off colour.
    EXPECT_TRUE (montre (peindre (*e), sousLeTitre, teinte (1), titre (8)));
    e->timerCallback();
    image = peindre (*e);
    EXPECT_TRUE (montre (image, sousLeTitre, teinte (1), titre (6)));
    EXPECT_TRUE (montre (image, explication, teinte (1), paragrapheComp (u8"Tient le niveau de la piste, avant le volume et le pan.")));

    // Unlike the switch, the link is seen at the next paint without a timer call.
    p.membre.relie = true;
    EXPECT_TRUE (montre (peindre (*e), explication, teinte (1),
                         paragrapheComp (u8"Tient le niveau de la piste. Keltrova le règle pendant le mix automatique.")));

    // The link is still on, yet the off text wins: the state is looked at before the link.
    regler (p, "compActif", 0.0f);
    e->timerCallback();
    EXPECT_TRUE (montre (peindre (*e), explication, teinte (1), paragrapheComp (u8"Éteint : il ne touche pas au son. Clique sur OFF pour l'allumer.")));
    p.membre.relie = false;
}

// The names end each test's name in the results, so a failure tells which palette it came from.
INSTANTIATE_TEST_SUITE_P (Apparences, FenetreDessin, ::testing::Values (&quorvane::SOMBRE, &quorvane::CLAIR),
                          [] (const auto& info) { return info.param == &quorvane::SOMBRE ? "Sombre" : "Claire"; });
