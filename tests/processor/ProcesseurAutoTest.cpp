/*
 * Checks how the processor feeds its automatic setting, autoReglage. prepareToPlay sizes the
 * capture buffer, demarrer opens the capture, processBlock copies the input into it, and calcul
 * turns a capture into a text or an error. The first tests take these steps one at a time and read
 * the members directly; the last runs the chain up to the worker and destroys the processor there.
 */
#include "helpers/Signaux.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <cmath>

using melvorn::autoreglage::Auto;

namespace
{

using essai::regler;

// Copies both channels into a new buffer, so temporaries may be passed. gauche sets the length,
// and droite must be at least as long.
juce::AudioBuffer<float> stereo (const std::vector<float>& gauche, const std::vector<float>& droite)
{
    juce::AudioBuffer<float> b (2, static_cast<int> (gauche.size()));
    b.copyFrom (0, 0, gauche.data(), b.getNumSamples());
    b.copyFrom (1, 0, droite.data(), b.getNumSamples());
    return b;
}

} // namespace

TEST (ProcesseurAuto, LaPreparationDimensionneLaCapture)
{
    QuorvaneProcessor p;
    EXPECT_EQ (p.autoReglage.capacite(), 0);
    p.prepareToPlay (44100.0, 256);
    // Six seconds at the prepared rate, 264600 samples here. The second preparation has to change
    // both the length and the channel count.
    EXPECT_EQ (p.autoReglage.capacite(), 6 * 44100);
    EXPECT_EQ (p.autoReglage.enregistrement.getNumChannels(), 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (96000.0, 256);
    EXPECT_EQ (p.autoReglage.capacite(), 6 * 96000);
    EXPECT_EQ (p.autoReglage.enregistrement.getNumChannels(), 1);
}

TEST (ProcesseurAuto, LaCaptureEntendLEntreeSeche)
{
    QuorvaneProcessor p;
    regler (p, "volume", -20.0f);
    regler (p, "cloche1Gain", 12.0f);
    p.prepareToPlay (48000.0, 512);
    p.autoReglage.demarrer();

    const auto gauche = essai::sinus (250.0, 48000.0, 512, 0.5);
    const auto droite = essai::sinus (700.0, 48000.0, 512, 0.25);
    auto bloc = stereo (gauche, droite);
    juce::MidiBuffer midi;
    p.processBlock (bloc, midi);

    ASSERT_EQ (p.autoReglage.ecrits, 512);
    // The volume and the bell must have changed the block, or the exact comparison below could not
    // tell the dry input from the output.
    EXPECT_GT (std::abs (bloc.getSample (0, 300) - gauche[300]), 0.01f);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (p.autoReglage.enregistrement.getSample (0, i), gauche[static_cast<size_t> (i)]);
        ASSERT_EQ (p.autoReglage.enregistrement.getSample (1, i), droite[static_cast<size_t> (i)]);
    }
    p.autoReglage.arreter();
}

// Channels beyond those in use are cleared before the capture hears the block: loud noise there
// does not make a quiet mono track count as playing.
TEST (ProcesseurAuto, LaCaptureNEntendPasLesCanauxEnTrop)
{
    QuorvaneProcessor p;
    essai::passerMono (p);
    p.prepareToPlay (48000.0, 512);
    p.autoReglage.demarrer();

    // An amplitude of 0.0005 is about -66 dB, too quiet to start the capture. The second block, at
    // 0.5, shows that it was armed all along.
    auto bloc = stereo (essai::sinus (250.0, 48000.0, 512, 0.0005), essai::bruit (512, 0.5, 3));
    juce::MidiBuffer midi;
    p.processBlock (bloc, midi);
    EXPECT_EQ (p.autoReglage.ecrits, 0);

    bloc = stereo (essai::sinus (250.0, 48000.0, 512, 0.5), essai::bruit (512, 0.5, 4));
    p.processBlock (bloc, midi);
    EXPECT_EQ (p.autoReglage.ecrits, 512);
    p.autoReglage.arreter();
}

TEST (ProcesseurAuto, LeCalculPrendLeNomDeLaPisteEtLInstrument)
{
    QuorvaneProcessor p;
    juce::AudioProcessor::TrackProperties piste;
    piste.name = "Master";
    p.updateTrackProperties (piste);

    // A bass line: one note a second, pure and low.
    std::vector<float> ligne (6 * 48000);
    for (size_t i = 0; i < ligne.size(); ++i)
    {
        const double t = static_cast<double> (i) / 48000.0;
        // Six notes from 55 to 105 Hz. Each is a whole number of hertz and changes on a whole
        // second, where the phase is a whole number of cycles, so the wave has no jump at the
        // joins.
        ligne[i] = static_cast<float> (0.5 * std::sin (2.0 * essai::pi * (55.0 + 10.0 * std::floor (t)) * t));
    }
    const auto capture = stereo (ligne, ligne);
    const std::atomic<bool> annule { false };

    const auto sortie = p.autoReglage.calcul (capture, 48000.0, annule);
    EXPECT_TRUE (sortie.erreur.contains ("sur la sortie")) << sortie.erreur;

    // The track is still named Master, so a chosen instrument has to win over the name, which
    // counted while the choice was left at Auto.
    regler (p, "instrument", 5.0f);
    const auto basse = p.autoReglage.calcul (capture, 48000.0, annule);
    EXPECT_EQ (basse.erreur, "");
    EXPECT_TRUE (basse.texte.startsWith ("Basse : ")) << basse.texte;

    regler (p, "instrument", 12.0f);
    EXPECT_TRUE (p.autoReglage.calcul (capture, 48000.0, annule).erreur.contains ("Ne pas toucher"));
}

// The worker reads the link member and the raw parameter values: the processor's end must wait
// for it and nothing may be gone under it.
TEST (ProcesseurAuto, DetruitPendantUnCalcul)
{
    auto p = std::make_unique<QuorvaneProcessor>();
    p->prepareToPlay (48000.0, 480);
    p->autoReglage.parametres = &p->parametres;
    p->autoReglage.demarrer();

    const auto son = essai::sinus (220.0, 48000.0, 480, 0.5);
    juce::MidiBuffer midi;
    // 600 blocks of 480 make 288000 samples, exactly the six seconds that the capture holds at 48
    // kHz.
    for (int i = 0; i < 600; ++i)
    {
        auto bloc = stereo (son, son);
        p->processBlock (bloc, midi);
    }
    // Runs the message loop in turns of 20 ms, about two seconds at most, and leaves as soon as
    // the calculation is under way, so that the reset falls during it.
    for (int i = 0; i < 100 && p->autoReglage.etat != Auto::enCalcul; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (p->autoReglage.etat, Auto::enCalcul);
    p.reset();
}
