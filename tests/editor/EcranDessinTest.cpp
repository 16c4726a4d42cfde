#include "editor/OutilsEcran.h"
#include "editor/Polices.h"
#include "engine/Courbe.h"
#include "helpers/FauxAssistant.h"
#include "helpers/Rendu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using essai::regler;
using essai::Scene;
using essai::yEcran;
using quorvane::CLAIR;
using quorvane::SOMBRE;

namespace
{

juce::Image rendreEcran (QuorvaneEditor::Ecran& ecran)
{
    return essai::rendre (ecran, juce::Colours::black);
}

int differences (const juce::Image& a, const juce::Image& b, int tolerance = 2)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! essai::proche (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                ++n;
    return n;
}

// Frequency of the curve's point at pixel x of the window-sized screen.
double frequenceEnX (int x)
{
    return 20.0 * std::pow (1000.0, x / static_cast<double> (essai::largeurEcran));
}

// Something like a mix: low-passed noise with a few partials.
std::vector<float> musique (int n)
{
    const auto blanc = essai::bruit (n, 0.6, 3);
    std::vector<float> x (static_cast<size_t> (n));
    float etat = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        etat = 0.97f * etat + 0.03f * blanc[i];
        x[i] = 2.0f * etat + 0.02f * blanc[i];
    }
    for (const double f : { 110.0, 220.0, 330.0, 2500.0 })
    {
        const auto s = essai::sinus (f, 48000.0, n, f < 1000.0 ? 0.08 : 0.01);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += s[i];
    }
    return x;
}

void mesurer (QuorvaneProcessor& p, bool valide, double lufs)
{
    const juce::SpinLock::ScopedLockType verrou (p.verrouMesures);
    p.dernieresMesures.valide = valide;
    p.dernieresMesures.lufs = lufs;
}

// `base` with the loudness and link line drawn over it as the screen draws it.
juce::Image avecLigne (const juce::Image& base, const juce::String& texte)
{
    auto image = base.createCopy();
    juce::Graphics g (image);
    g.setFont (quorvane::police (11.0f, false));
    g.setColour (CLAIR[8]);
    g.drawText (texte, juce::Rectangle<int> (12, 8, essai::largeurEcran - 24, 16), juce::Justification::left, true);
    return image;
}

// `base` with the AUTO message line drawn over it in `couleur`.
juce::Image avecMessage (const juce::Image& base, const juce::String& texte, juce::Colour couleur)
{
    auto image = base.createCopy();
    juce::Graphics g (image);
    g.setFont (quorvane::police (11.5f, true));
    g.setColour (couleur);
    g.drawFittedText (texte, { 12, 7, essai::largeurEcran - 24, 18 }, juce::Justification::centredLeft, 1, 0.8f);
    return image;
}

const juce::String point = juce::String::fromUTF8 ("  \xc2\xb7  ");
const juce::String relie = juce::String::fromUTF8 ("reli\xc3\xa9 \xc3\xa0 Keltrova");

} // namespace

TEST (EcranDessin, TheResponseCurveIsStrokedWhereTheSettingsResponseLiesAndFilledToZeroDecibels)
{
    Scene s;
    regler (s.p, "cloche2Gain", 6.0f);
    const auto image = rendreEcran (s.ecran);
    const quorvane::Courbe courbe (s.p.reglagesActuels(), 48000.0);

    for (const int x : { 420, 480, 520, 640, 700, 740 })
    {
        const double y = yEcran (courbe.gainDb (frequenceEnX (x)));
        const int ligne = static_cast<int> (y);
        EXPECT_TRUE (essai::proche (image.getPixelAt (x, ligne), CLAIR[18], 6)) << x << " " << image.getPixelAt (x, ligne).toString();
        EXPECT_GT (essai::ecart (image.getPixelAt (x, ligne - 5), CLAIR[18]), 150) << x;

        // Between the curve and the 0 dB line, the fill; as far below the line, the background.
        const int dedans = static_cast<int> ((y + 176.0) / 2.0);
        EXPECT_GT (essai::ecart (image.getPixelAt (x, dedans), image.getPixelAt (x, 352 - dedans)), 25) << x;
    }

    // The background, the vertical gradient from entry 13 at the top to entry 14 at the bottom,
    // where nothing lies over it.
    juce::Image fond (juce::Image::ARGB, essai::largeurEcran, essai::hauteurEcran, true, juce::SoftwareImageType());
    {
        juce::Graphics g (fond);
        g.setGradientFill (juce::ColourGradient::vertical (CLAIR[13], 0.0f, CLAIR[14], static_cast<float> (essai::hauteurEcran)));
        g.fillRect (fond.getBounds());
    }
    for (int y = 0; y < essai::hauteurEcran; ++y)
        if (y < 60 || (y > 290 && y < 330))
            ASSERT_TRUE (essai::proche (image.getPixelAt (300, y), fond.getPixelAt (300, y), 1)) << y;

    // Bodies: a bell away from 0 dB in copper, a neutral one light; the selected band's halo.
    const auto cloche2 = s.ecran.position (3);
    EXPECT_TRUE (essai::proche (image.getPixelAt (static_cast<int> (cloche2.x) - 6, static_cast<int> (cloche2.y)), quorvane::cuivreVif, 3));
    const auto plateau = s.ecran.position (1);
    EXPECT_TRUE (essai::proche (image.getPixelAt (static_cast<int> (plateau.x) - 6, static_cast<int> (plateau.y) - 4), CLAIR[0], 3));
    const auto cloche1 = s.ecran.position (2);
    EXPECT_GT (essai::ecart (image.getPixelAt (static_cast<int> (cloche1.x) + 15, 170), image.getPixelAt (static_cast<int> (cloche1.x) + 25, 170)), 40);

    // The spectrum of the output fills the screen from the bottom up; the curve stays on top.
    s.jouer (musique (48000));
    s.ecran.majSpectre();
    const auto avecSpectre = rendreEcran (s.ecran);
    essai::enregistrerPng (avecSpectre, "ecran-spectre-courbe");
    EXPECT_GT (essai::ecart (avecSpectre.getPixelAt (300, 300), image.getPixelAt (300, 300)), 5);
    const double y = yEcran (courbe.gainDb (frequenceEnX (640)));
    EXPECT_TRUE (essai::proche (avecSpectre.getPixelAt (640, static_cast<int> (y)), CLAIR[18], 6));
}

TEST (EcranDessin, ADynamicBellDrawsItsDotRingAndTheDashedStaticCurveAtTheGainItApplies)
{
    Scene s;
    essai::regler (s.p, "cloche2Gain", -12.0f);
    essai::regler (s.p, "cloche2Dyn", 1.0f);
    // A sine of peak -6 dB full scale, 5 dB over the threshold: the bell applies half its cut.
    essai::regler (s.p, "cloche2Seuil", -11.0f);
    s.jouer (essai::sinus (1000.0, 48000.0, 48000, 0.5));
    const float v = s.p.gainsCloches[1].load();
    ASSERT_NEAR (v, -6.0f, 1.0f);
    const auto image = rendreEcran (s.ecran);

    const auto centre = s.ecran.position (3);
    const int x = static_cast<int> (centre.x);
    ASSERT_EQ (centre.y, 284.0f);
    const int yd = static_cast<int> (std::round (yEcran (v)));

    // The dot, white inside a copper outline, at the applied gain.
    EXPECT_TRUE (essai::proche (image.getPixelAt (x, yd), juce::Colours::white, 8)) << image.getPixelAt (x, yd).toString();
    EXPECT_GE (essai::compter (image, quorvane::cuivreVif, 40, { x - 5, yd - 5, 11, 11 }), 4);

    // The ring, 4 pixels outside the point (radius 14), at 45 degrees up and right.
    const juce::Colour anneau (0xFFC8533A);
    int plusProche = 1000;
    for (int y = 273; y <= 275; ++y)
        for (int colonne = 579; colonne <= 582; ++colonne)
            plusProche = std::min (plusProche, essai::ecart (image.getPixelAt (colonne, y), anneau));
    EXPECT_LT (plusProche, 40);

    // The dashed line from the point up to the dot, seen against a column beside it (the
    // point's own column holds the 1 kHz grid line).
    int traits = 0, vides = 0;
    for (int y = 240; y <= 266; ++y)
    {
        const int e = essai::ecart (image.getPixelAt (x + 1, y), image.getPixelAt (x - 10, y));
        traits += e > 40 ? 1 : 0;
        vides += e < 10 ? 1 : 0;
    }
    EXPECT_GE (traits, 8);
    EXPECT_GE (vides, 12);

    // Solid: the bell at the gain it applies; dashed: the static cut, with its gaps.
    const quorvane::Courbe actuelle ([&] { auto r = s.p.reglagesActuels(); r.cloches[1].gain = v; return r; }(), 48000.0);
    const quorvane::Courbe statique (s.p.reglagesActuels(), 48000.0);
    EXPECT_TRUE (essai::proche (image.getPixelAt (480, static_cast<int> (yEcran (actuelle.gainDb (frequenceEnX (480))))), CLAIR[18], 6));
    traits = 0;
    vides = 0;
    for (int colonne = 500; colonne <= 545; ++colonne)
    {
        const int y = static_cast<int> (std::round (yEcran (statique.gainDb (frequenceEnX (colonne)))));
        const int e = essai::ecart (image.getPixelAt (colonne, y), image.getPixelAt (colonne, y - 4));
        traits += e > 30 ? 1 : 0;
        vides += e < 8 ? 1 : 0;
    }
    EXPECT_GE (traits, 10);
    EXPECT_GE (vides, 8);

    // A gain that is not a number draws as a bell that applies nothing.
    s.p.gainsCloches[1].store (std::numeric_limits<float>::quiet_NaN());
    const auto nonNombre = rendreEcran (s.ecran);
    s.p.gainsCloches[1].store (0.0f);
    const auto neutre = rendreEcran (s.ecran);
    EXPECT_EQ (differences (nonNombre, neutre), 0);
    EXPECT_GT (differences (neutre, image), 1000);
    // Applying nothing, the solid curve runs flat through the bell.
    EXPECT_TRUE (essai::proche (neutre.getPixelAt (480, 176), CLAIR[18], 6));

    s.p.gainsCloches[1].store (v);
    s.ecran.majSpectre();
    essai::enregistrerPng (rendreEcran (s.ecran), "ecran-cloche-dynamique");
}

TEST (EcranDessin, TheStatusLineShowsTheOutputLoudnessWithADecimalCommaAndNothingForAnUnusableOne)
{
    // Not prepared: the measurement thread publishes nothing over what the test sets.
    Scene s (0.0);
    const auto base = rendreEcran (s.ecran);

    struct Cas
    {
        bool valide;
        double lufs;
        const char* texte;
    };
    for (const auto& cas : { Cas { true, -14.3, "sortie : -14,3 LUFS" }, Cas { true, -9.0, "sortie : -9,0 LUFS" },
                             Cas { true, -23.96, "sortie : -24,0 LUFS" }, Cas { false, -14.3, "" },
                             Cas { true, std::numeric_limits<double>::quiet_NaN(), "" },
                             Cas { true, -std::numeric_limits<double>::infinity(), "" },
                             Cas { true, std::numeric_limits<double>::infinity(), "" } })
    {
        mesurer (s.p, cas.valide, cas.lufs);
        const auto image = rendreEcran (s.ecran);
        EXPECT_EQ (differences (image, avecLigne (base, cas.texte)), 0) << cas.lufs << " " << cas.valide;
        if (*cas.texte == 0)
            EXPECT_EQ (differences (image, base), 0) << cas.lufs;
    }
}

TEST (EcranDessin, TheStatusLineAddsTheLinkToTheAssistant)
{
    juce::Image base;
    {
        Scene s (0.0);
        base = rendreEcran (s.ecran);
    }

    essai::FauxAssistant assistant { melvorn::reseau::premierPort() };
    ASSERT_TRUE (assistant.ecoute());
    Scene s (0.0);
    ASSERT_TRUE (essai::attendreQue ([&] { return s.p.membre.relie.load(); }, 10000));

    mesurer (s.p, true, -14.3);
    const auto sortie = rendreEcran (s.ecran);
    essai::enregistrerPng (sortie, "ecran-statut-sortie-relie");
    EXPECT_EQ (differences (sortie, avecLigne (base, "sortie : -14,3 LUFS" + point + relie)), 0);
    mesurer (s.p, true, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (differences (rendreEcran (s.ecran), avecLigne (base, relie)), 0);

    s.p.autoReglage.echouer ("aucun signal");
    const auto image = rendreEcran (s.ecran);
    essai::enregistrerPng (image, "ecran-statut-echec-relie");
    EXPECT_EQ (differences (image, avecMessage (base, "Auto : aucun signal." + point + relie, SOMBRE[7])), 0);
}

TEST (EcranDessin, AnAutoMessageReplacesTheLoudnessInTheCurrentPalettesColoursAndNothingElseFollowsThePalette)
{
    Scene s (0.0);
    mesurer (s.p, true, -14.3);

    juce::Image bases[2];
    for (const auto* palette : { &SOMBRE, &CLAIR })
    {
        const essai::AvecPalette avec (*palette);
        bases[palette == &CLAIR ? 1 : 0] = rendreEcran (s.ecran);
    }
    // Only the AUTO message reads the palette: the rest of the screen keeps its light colours.
    EXPECT_EQ (differences (bases[0], bases[1]), 0);

    mesurer (s.p, false, -14.3);
    const auto base = rendreEcran (s.ecran);
    mesurer (s.p, true, -14.3);

    const juce::String echec = juce::String::fromUTF8 ("Auto : pas assez de signal exploitable, rejouez un passage plus fort.");
    s.p.autoReglage.echouer ("pas assez de signal exploitable, rejouez un passage plus fort");
    for (const auto* palette : { &SOMBRE, &CLAIR })
    {
        const essai::AvecPalette avec (*palette);
        const auto image = rendreEcran (s.ecran);
        EXPECT_EQ (differences (image, avecMessage (base, echec, (*palette)[7])), 0);
        EXPECT_GT (differences (image, avecMessage (base, echec, (*palette)[18])), 0);
        if (palette == &SOMBRE)
            essai::enregistrerPng (image, "ecran-statut-echec");
    }

    // Any other state draws its message in entry 18.
    {
        const std::lock_guard<std::mutex> verrou (s.p.autoReglage.verrou);
        s.p.autoReglage.message = juce::String::fromUTF8 ("Auto : basse \xe2\x80\x94 coupe-bas \xc3\xa0 40 Hz.");
    }
    s.p.autoReglage.etat = melvorn::autoreglage::Auto::applique;
    for (const auto* palette : { &SOMBRE, &CLAIR })
    {
        const essai::AvecPalette avec (*palette);
        EXPECT_EQ (differences (rendreEcran (s.ecran),
                                avecMessage (base, juce::String::fromUTF8 ("Auto : basse \xe2\x80\x94 coupe-bas \xc3\xa0 40 Hz."), (*palette)[18])),
                   0);
    }
}
