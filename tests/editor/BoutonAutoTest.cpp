/*
 * Exercises the AUTO button by calling its mouse, refresh and paint handlers directly, then
 * looking at the caption, the pixels and the processor's autoReglage. A click starts listening
 * from rest or after a failure, cancels while listening, is ignored while computing and restores
 * the earlier values once a result is applied. Several tests write the state and the captured
 * count straight into autoReglage instead of running a capture; the button shows such a change
 * only after a refresh, a click or a paint. The last test runs a real audio thread beside the
 * button.
 */
#include "editor/BoutonAuto.h"
#include "helpers/Rendu.h"
#include "helpers/Souris.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using melvorn::autoreglage::Auto;
using BoutonAuto = QuorvaneEditor::BoutonAuto;

namespace
{

constexpr int largeur = 152;
constexpr int hauteur = 30;

juce::String utf8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

class BoutonAutoTest : public ::testing::Test
{
protected:
    void SetUp() override { bouton.setSize (largeur, hauteur); }

    // Runs before the members are destroyed, so the adjustment is stopped while the processor and
    // the button still exist.
    void TearDown() override { p.autoReglage.arreter(); }

    void cliquer() { bouton.mouseUp (essai::souris (bouton, { 76.0f, 15.0f })); }

    // The button painted by itself at the left of a wider image over `fond`, so that anything
    // drawn past its right edge would show.
    juce::Image peindre (juce::Colour fond = juce::Colours::magenta)
    {
        juce::Image image (juce::Image::ARGB, largeur + 40, hauteur, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (fond);
        // Calling paint directly skips the clip that JUCE normally sets to a component's bounds,
        // so an overflow reaches the extra 40 columns.
        bouton.paint (g);
        return image;
    }

    // Order matters: a and bouton refer to p, so it must be built first and destroyed last.
    QuorvaneProcessor p;
    Auto& a = p.autoReglage;
    BoutonAuto bouton { p };
};

// Copper of the progress bar, whatever the palette.
bool cuivre (juce::Colour c)
{
    return essai::proche (c, quorvane::cuivreVif, 6);
}

} // namespace

TEST_F (BoutonAutoTest, BeforePreparationAClickFailsAndTheNextClickTriesAgain)
{
    essai::SurLeBureau bureau (bouton);
    cliquer();
    EXPECT_EQ (a.etat.load(), Auto::echec);
    EXPECT_EQ (a.messageActuel(), utf8 (u8"Auto : le plugin n'est pas encore prêt : relance la lecture."));
    // A click sets this pointer even when it fails, which makes it a trace of whether a click was
    // handled.
    EXPECT_EQ (a.parametres, &p.parametres);
    EXPECT_EQ (bouton.texte, "AUTO");
    EXPECT_EQ (bouton.dernierEtat, Auto::echec);

    p.prepareToPlay (48000.0, 512);
    cliquer();
    EXPECT_EQ (a.etat.load(), Auto::ecoute);
    EXPECT_TRUE (a.messageActuel().isEmpty());
    // Nothing is captured yet, so the caption asks for playback instead of counting seconds.
    EXPECT_EQ (bouton.texte, utf8 (u8"LANCE LA LECTURE…"));

    cliquer();
    EXPECT_EQ (a.etat.load(), Auto::repos);
    EXPECT_EQ (a.messageActuel(), utf8 (u8"Auto arrêté."));
    EXPECT_EQ (bouton.texte, "AUTO");

    // A component without its computation is not ready either.
    a.calcul = nullptr;
    cliquer();
    EXPECT_EQ (a.etat.load(), Auto::echec);
}

TEST_F (BoutonAutoTest, AClickWhileComputingChangesNothingButRefreshes)
{
    essai::SurLeBureau bureau (bouton);
    p.prepareToPlay (48000.0, 512);
    a.etat = Auto::enCalcul;
    cliquer();
    EXPECT_EQ (a.etat.load(), Auto::enCalcul);
    EXPECT_TRUE (a.messageActuel().isEmpty());
    EXPECT_EQ (bouton.texte, utf8 (u8"CALCUL…"));
    EXPECT_EQ (bouton.dernierEtat, Auto::enCalcul);
    // No computation is really running, so the state goes back to rest before TearDown stops the
    // adjustment.
    a.etat = Auto::repos;
}

TEST_F (BoutonAutoTest, AClickOnAnAppliedResultPutsTheValuesBack)
{
    essai::SurLeBureau bureau (bouton);
    essai::regler (p, "volume", -3.0f);
    // Differs from the current -3, so reading -7.5 after the click shows that the value came from
    // here.
    a.avant = { { "volume", -7.5f } };
    a.etat = Auto::applique;
    bouton.rafraichir();
    EXPECT_EQ (bouton.texte, "ANNULER L'AUTO");

    cliquer();
    EXPECT_EQ (a.etat.load(), Auto::repos);
    EXPECT_FLOAT_EQ (p.parametres.getRawParameterValue ("volume")->load(), -7.5f);
    EXPECT_EQ (a.messageActuel(), utf8 (u8"Réglages d'avant l'Auto remis."));
    EXPECT_EQ (bouton.texte, "AUTO");
}

TEST_F (BoutonAutoTest, AReleaseOutsideTheButtonDoesNothing)
{
    essai::SurLeBureau bureau (bouton);
    // x 160 lies past the width of 152, while the last point is inside the button: where the mouse
    // is released decides.
    bouton.mouseUp (essai::souris (bouton, { 160.0f, 15.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 76.0f, 15.0f }));
    EXPECT_EQ (a.etat.load(), Auto::repos);
    EXPECT_EQ (a.parametres, nullptr);
}

TEST_F (BoutonAutoTest, RefreshRepaintsOnlyForANewCaptionStateOrAVisibleProgress)
{
    p.prepareToPlay (48000.0, 512);
    const int capacite = a.capacite();
    // Six seconds at 48 kHz; the captions and fractions below rest on it.
    ASSERT_EQ (capacite, 288000);

    // The first refresh always takes the component's state.
    bouton.rafraichir();
    EXPECT_EQ (bouton.texte, "AUTO");
    EXPECT_EQ (bouton.derniereProgression, 0.0f);

    a.etat = Auto::ecoute;
    // 1152 frames are too small a step to count alone, but the new state and caption make the
    // refresh take them. About 5.98 s remain, shown as 6.
    a.ecrits = capacite / 250; // 0.004
    bouton.rafraichir();
    EXPECT_EQ (bouton.texte, utf8 (u8"ÉCOUTE… 6 s"));
    EXPECT_FLOAT_EQ (bouton.derniereProgression, 0.004f);

    a.ecrits = 2 * capacite / 250; // 0.008: the same caption, a change below 0.005
    bouton.rafraichir();
    EXPECT_FLOAT_EQ (bouton.derniereProgression, 0.004f);

    // The step is measured from the stored 0.004, not from the skipped 0.008: 0.006 passes where
    // 0.002 would not. Small steps therefore add up until they show.
    a.ecrits = capacite / 100; // 0.010
    bouton.rafraichir();
    EXPECT_FLOAT_EQ (bouton.derniereProgression, 0.01f);

    a.ecrits = capacite / 2;
    bouton.rafraichir();
    EXPECT_EQ (bouton.texte, utf8 (u8"ÉCOUTE… 3 s"));

    // A count past the buffer's end is not clamped here.
    a.ecrits = 2 * capacite;
    bouton.rafraichir();
    EXPECT_FLOAT_EQ (bouton.derniereProgression, 2.0f);
    // No time is left to listen, so the caption already says computing though the state is still
    // ecoute.
    EXPECT_EQ (bouton.texte, utf8 (u8"CALCUL…"));
    a.etat = Auto::repos;
}

TEST_F (BoutonAutoTest, TheProgressGrowsWithTheCaptureAndNeverLeavesTheButton)
{
    p.prepareToPlay (48000.0, 512);
    const int capacite = a.capacite();
    a.etat = Auto::ecoute;

    struct Cas
    {
        int ecrits;
        int finCuivre; // last column of the copper bar on row 27, -1 for none
    };

    // Row 27 lies inside the shape from x 8 to x 143; near the ends the outline covers its last columns.
    for (const auto& cas : { Cas { 0, -1 }, Cas { capacite / 2, 75 }, Cas { capacite, 142 }, Cas { 3 * capacite, 142 } })
    {
        a.ecrits = cas.ecrits;
        const auto image = peindre();
        // Stays -1 when no column is copper. The scan covers the whole image, so a bar running
        // past the button would raise it too.
        int fin = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (cuivre (image.getPixelAt (x, 27)))
                fin = x;
        EXPECT_NEAR (fin, cas.finCuivre, 2) << cas.ecrits;

        // Only the outline's anti-aliased edge may touch the column just past the button.
        for (int y = 0; y < hauteur; ++y)
            for (int x = largeur + 1; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::magenta) << cas.ecrits << " at " << x << ", " << y;
    }

    // Computing shows the whole bar.
    a.etat = Auto::enCalcul;
    a.ecrits = 0;
    EXPECT_TRUE (cuivre (peindre().getPixelAt (140, 27)));
    a.etat = Auto::repos;
}

TEST_F (BoutonAutoTest, FacesFollowTheStateAndTheMouseInBothAppearances)
{
    for (const auto* palette : { &quorvane::SOMBRE, &quorvane::CLAIR })
    {
        essai::AvecPalette avec (*palette);

        for (const bool survol : { false, true })
        {
            bouton.survol = survol;
            a.etat = Auto::repos;
            auto image = peindre();
            EXPECT_TRUE (essai::proche (image.getPixelAt (20, 15), quorvane::teinte (survol ? 4 : 1))) << survol;
            EXPECT_TRUE (essai::proche (image.getPixelAt (76, 0), quorvane::teinte (survol ? 18 : 17), 40)) << survol;

            a.etat = Auto::applique;
            image = peindre();
            EXPECT_TRUE (essai::proche (image.getPixelAt (2, 15), quorvane::cuivreVif, 14)) << survol;
            EXPECT_GT (essai::compter (image, juce::Colours::white, 2, { 10, 0, 132, 30 }), 10) << survol;
        }
    }
    a.etat = Auto::repos;
}

// The message thread clicks, refreshes and paints while the audio thread captures and, now and
// then, the host prepares again: the capture's length changes under the button's readers.
TEST_F (BoutonAutoTest, NoWaitForEachOtherWithTheAudioThreadCapturing)
{
    essai::SurLeBureau bureau (bouton);
    p.prepareToPlay (48000.0, 512);
    std::atomic<bool> fin { false };
    std::atomic<int> blocs { 0 };

    std::thread audio ([&]
    {
        auto bloc = essai::bruit (2, 512, 5);
        juce::MidiBuffer midi;
        for (int i = 0; ! fin; ++i)
        {
            // Every 64th block prepares again at the other rate: 44100 at i = 63, 48000 at i =
            // 127. Doing it on this thread keeps it from overlapping processBlock.
            if (i % 64 == 63)
                p.prepareToPlay (i % 128 == 127 ? 48000.0 : 44100.0, 512);
            auto copie = bloc;
            p.processBlock (copie, midi);
            ++blocs;
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        if (i % 40 == 0)
            cliquer();
        bouton.rafraichir();
        peindre();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // The flag must be set before join, or the thread never ends. An ASSERT that returns between
    // the thread's start and the join would destroy a joinable std::thread, which terminates the
    // program.
    fin = true;
    audio.join();
    EXPECT_GT (blocs.load(), 0);
}
