// The window while the other threads run: the audio thread processing and capturing, the AUTO
// worker computing, and two instances side by side.
#include "editor/BoutonAuto.h"
#include "editor/PluginEditor.h"
#include "helpers/Editeur.h"
#include "helpers/FauxAssistant.h"
#include "helpers/Lecture.h"
#include "helpers/Rendu.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>


using melvorn::autoreglage::Auto;

namespace
{

// The processor's editor, on the desktop as a host shows it.
essai::Editeur<QuorvaneEditor> ouvrir (QuorvaneProcessor& p)
{
    // createEditorIfNeeded registers the window as the processor's active editor, which
    // getActiveEditor checks later. If the cast gives null, the desktop calls are skipped and the
    // caller receives a null holder.
    essai::Editeur<QuorvaneEditor> e (dynamic_cast<QuorvaneEditor*> (p.createEditorIfNeeded()));
    if (e != nullptr)
    {
        e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e->setVisible (true);
    }
    return e;
}

void cliquerAuto (QuorvaneEditor& e)
{
    auto& b = *e.boutonAuto;
    // The release is handed straight to the button with no press before it. Press and release
    // share the centre point, with one click and no drag, so it counts as a plain left click.
    b.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), b.getLocalBounds().getCentre().toFloat(),
                                 juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &b, &b,
                                 juce::Time::getCurrentTime(), b.getLocalBounds().getCentre().toFloat(),
                                 juce::Time::getCurrentTime(), 1, false));
}

void pomper (int ms)
{
    // Timers and asynchronous updates are delivered only while this loop runs, so a test that
    // never pumps sees no tick of its own accord.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

} // namespace

TEST (FenetreFils, OpenedAndClosedManyTimesWhileTheAudioThreadPlaysAndTheAutoListens)
{
    essai::AvecPalette garde { *quorvane::paletteActuelle };
    QuorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Declared after p, so it is destroyed before the processor it plays.
    essai::Lecture audio (p, 5);

    for (int i = 0; i < 8; ++i)
    {
        auto e = ouvrir (p);
        ASSERT_NE (e, nullptr);
        // Rounds 0, 2, 4 and 6 click AUTO. Each window closes at the end of its round, while the
        // audio goes on.
        if (i % 2 == 0)
            cliquerAuto (*e);
        pomper (150);
        e->createComponentSnapshot (e->getLocalBounds());
    }

    EXPECT_GT (audio.blocs.load(), 0);
    EXPECT_EQ (p.getActiveEditor(), nullptr);
}

TEST (FenetreFils, ClosedWhileTheAutoComputesAndReopenedOnItsResult)
{
    essai::AvecPalette garde { *quorvane::paletteActuelle };
    QuorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto e = ouvrir (p);
    cliquerAuto (*e);
    ASSERT_EQ (p.autoReglage.etat.load(), Auto::ecoute);

    // Six seconds of a track, faster than they would play.
    juce::MidiBuffer midi;
    // 288000 / 512 is 562 in whole numbers, and one more block makes 563, or 288256 samples: just
    // over six seconds at 48 kHz.
    for (int i = 0; i < 48000 * 6 / 512 + 1; ++i)
    {
        auto bloc = essai::bruit (2, 512, static_cast<unsigned> (i));
        p.processBlock (bloc, midi);
    }
    ASSERT_TRUE (essai::attendreQue ([&] { return p.autoReglage.etat.load() == Auto::enCalcul; }, 5000));

    // From here only the processor is left to receive the worker's result; the waits below read p
    // and never the window.
    e.reset();
    ASSERT_TRUE (essai::attendreQue ([&] { return p.autoReglage.etat.load() != Auto::enCalcul; }, 120000));
    EXPECT_EQ (p.autoReglage.etat.load(), Auto::applique) << p.autoReglage.messageActuel();

    e = ouvrir (p);
    // The tick is called by hand, so the new window takes over the finished state without waiting
    // for its timer.
    e->timerCallback();
    EXPECT_EQ (e->boutonAuto->texte, "ANNULER L'AUTO");
    EXPECT_EQ (e->dernierMessage, p.autoReglage.messageActuel());
    cliquerAuto (*e);
    EXPECT_EQ (p.autoReglage.etat.load(), Auto::repos);
}

TEST (FenetreFils, TwoInstancesEachWithItsEditorShareOnePaletteAndOutliveEachOther)
{
    essai::AvecPalette garde { *quorvane::paletteActuelle };
    QuorvaneProcessor p1, p2;
    // Only p1 is prepared here. The same click below then gives ecoute on p1 and echec on p2.
    p1.prepareToPlay (48000.0, 512);
    essai::Lecture audio1 (p1, 5), audio2 (p2, 5);

    auto e1 = ouvrir (p1);
    auto e2 = ouvrir (p2);
    ASSERT_TRUE (e1 != nullptr && e2 != nullptr);
    // Apart, so that neither window hides the other's AUTO button.
    e2->setTopLeftPosition (500, 400);
    cliquerAuto (*e1);
    cliquerAuto (*e2);
    EXPECT_EQ (p1.autoReglage.etat.load(), Auto::ecoute);
    EXPECT_EQ (p2.autoReglage.etat.load(), Auto::echec);
    pomper (300);

    const auto* palette = quorvane::paletteActuelle;
    EXPECT_EQ (palette, juce::Desktop::getInstance().isDarkModeActive() ? &quorvane::SOMBRE : &quorvane::CLAIR);
    // Each argument asks for the opposite of what is shown, then for the first palette again.
    // Starting from CLAIR, e1 gets true and the shared pointer moves to SOMBRE; e2 gets false and
    // brings it back.
    e1->appliquerApparence (palette != &quorvane::SOMBRE);
    EXPECT_NE (quorvane::paletteActuelle, palette);
    e2->appliquerApparence (palette == &quorvane::SOMBRE);
    EXPECT_EQ (quorvane::paletteActuelle, palette);

    // With e1 gone, e2 still has to tick, paint and remain its own processor's active editor.
    e1.reset();
    pomper (150);
    e2->createComponentSnapshot (e2->getLocalBounds());
    EXPECT_EQ (p2.getActiveEditor(), e2.get());
    e2.reset();
    p1.autoReglage.arreter();
}
