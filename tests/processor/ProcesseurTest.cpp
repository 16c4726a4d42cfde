/*
 * Checks the processor as a host sees it and, through its members, what it sets up inside:
 * accepted layouts, identity, settings read from the parameters, sizes and rates fixed by
 * prepareToPlay, and the samples processBlock leaves. Values are set either by id or by storing
 * straight into the raw atomics, which skips the parameter's own rounding. processBlock works in
 * place, so a test that compares with its input keeps a copy. The last tests cover the background
 * threads and a block that arrives before any preparation.
 */
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{

using Jeu = juce::AudioChannelSet;

// One bus each way; whether the pair is acceptable is left to the processor.
juce::AudioProcessor::BusesLayout disposition (const Jeu& entree, const Jeu& sortie)
{
    juce::AudioProcessor::BusesLayout d;
    d.inputBuses.add (entree);
    d.outputBuses.add (sortie);
    return d;
}

// Compares bits, which is stricter than comparing floats: 0.0 and -0.0 count as different. The
// length comes from a, so b must hold at least as many samples.
void memesOctets (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    for (int c = 0; c < a.getNumChannels(); ++c)
        EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()), 0)
            << "canal " << c;
}

} // namespace

TEST (Processeur, AccepteMonoEtStereoSeulement)
{
    QuorvaneProcessor p;
    struct Cas
    {
        Jeu entree, sortie;
        bool accepte;
    };
    // Equal input and output are not enough: two disabled buses match and are still refused, as
    // are the sets larger than stereo.
    const Cas cas[] = {
        { Jeu::mono(), Jeu::mono(), true },
        { Jeu::stereo(), Jeu::stereo(), true },
        { Jeu::mono(), Jeu::stereo(), false },
        { Jeu::stereo(), Jeu::mono(), false },
        { Jeu::disabled(), Jeu::disabled(), false },
        { Jeu::create5point1(), Jeu::create5point1(), false },
        { Jeu::quadraphonic(), Jeu::quadraphonic(), false },
    };
    for (const auto& c : cas)
        EXPECT_EQ (p.checkBusesLayoutSupported (disposition (c.entree, c.sortie)), c.accepte)
            << c.entree.getDescription() << " -> " << c.sortie.getDescription();
}

TEST (Processeur, SePresenteCommeUnEffetSansMidiNiQueue)
{
    QuorvaneProcessor p;
    EXPECT_EQ (p.getName(), "Quorvane");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Entree");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Sortie");
}

TEST (Processeur, NaQuUnProgrammeSansNom)
{
    QuorvaneProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    // An index outside the single program leaves the current one at 0, and asking for its name
    // gives an empty text.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (3), juce::String());
}

// Skewed ranges store a default through its normalised value, so a few ulps may differ.
TEST (Processeur, LesReglagesDUneInstanceNeuveSontCeuxParDefaut)
{
    QuorvaneProcessor p;
    const auto r = p.reglagesActuels();
    // A default-built Reglages and the defaults of the parameters are two separate sets of
    // numbers; a default changed in one has to change in the other.
    const quorvane::Reglages d;
    const float champs[][2] = { { r.volume, d.volume },       { r.coupeBas, d.coupeBas },   { r.coupeHaut, d.coupeHaut },
                                { r.graveFreq, d.graveFreq }, { r.graveGain, d.graveGain }, { r.aiguFreq, d.aiguFreq },
                                { r.aiguGain, d.aiguGain } };
    for (const auto& c : champs)
        EXPECT_FLOAT_EQ (c[0], c[1]);
    EXPECT_EQ (r.penteBas, d.penteBas);
    EXPECT_EQ (r.penteHaut, d.penteHaut);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (r.cloches[i].freq, d.cloches[i].freq);
        // Gains and thresholds have linear ranges and must match exactly; only the skewed
        // frequency and Q are allowed the few ulps.
        EXPECT_EQ (r.cloches[i].gain, d.cloches[i].gain);
        EXPECT_FLOAT_EQ (r.cloches[i].q, d.cloches[i].q);
        EXPECT_EQ (r.cloches[i].dynamique, d.cloches[i].dynamique);
        EXPECT_EQ (r.cloches[i].seuil, d.cloches[i].seuil);
    }
}

TEST (Processeur, LesPentesEtLesInterrupteursSeLisentAuDelaDeLaMoitie)
{
    QuorvaneProcessor p;
    // Stored raw, since a parameter would snap the value first. The slope limit is strict: 0.5
    // still reads as 12 and 0.51 as 24. The indexes do not follow the host order throughout: 27
    // drives the second bell's switch, which stands at 28, counting from 0, in the host's list.
    p.valeursBrutes[2]->store (0.5f);
    p.valeursBrutes[4]->store (0.51f);
    p.valeursBrutes[27]->store (0.9f);
    const auto r = p.reglagesActuels();
    EXPECT_EQ (r.penteBas, 12);
    EXPECT_EQ (r.penteHaut, 24);
    EXPECT_TRUE (r.cloches[1].dynamique);
    EXPECT_FALSE (r.cloches[0].dynamique);
}

TEST (Processeur, LesReglagesSuiventLesParametres)
{
    QuorvaneProcessor p;
    const std::pair<const char*, float> valeurs[] = {
        { "volume", -6.0f },     { "coupeBas", 80.0f },    { "coupeHaut", 12000.0f }, { "graveGain", 3.0f },
        { "cloche2Freq", 2500.0f }, { "cloche2Gain", -4.5f }, { "cloche2Q", 2.0f },    { "cloche3Seuil", -40.0f },
        { "aiguFreq", 10000.0f }, { "aiguGain", 2.0f },
    };
    for (const auto& [id, v] : valeurs)
        essai::regler (p, id, v);
    const auto r = p.reglagesActuels();
    EXPECT_FLOAT_EQ (r.volume, -6.0f);
    EXPECT_FLOAT_EQ (r.coupeBas, 80.0f);
    EXPECT_FLOAT_EQ (r.coupeHaut, 12000.0f);
    EXPECT_FLOAT_EQ (r.graveGain, 3.0f);
    // Ids count the bells from 1 and the array from 0, so cloche2 is cloches[1]. The tolerance
    // leaves room for the round trip through a skewed range.
    EXPECT_NEAR (r.cloches[1].freq, 2500.0f, 0.01f);
    EXPECT_FLOAT_EQ (r.cloches[1].gain, -4.5f);
    EXPECT_NEAR (r.cloches[1].q, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ (r.cloches[2].seuil, -40.0f);
    EXPECT_NEAR (r.aiguFreq, 10000.0f, 0.01f);
    EXPECT_FLOAT_EQ (r.aiguGain, 2.0f);
}

TEST (Processeur, LesReglagesParDefautLaissentLeSonIntact)
{
    QuorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> bloc (2, 512);
    for (int c = 0; c < 2; ++c)
    {
        const auto x = essai::bruit (512, 0.5, 7u + (unsigned) c);
        bloc.copyFrom (c, 0, x.data(), 512);
    }
    const auto original = bloc;
    juce::MidiBuffer midi;
    // Four blocks in a row, so that state carried from one to the next is covered too. Each starts
    // from a fresh copy, as processBlock overwrites its buffer.
    for (int i = 0; i < 4; ++i)
    {
        auto copie = original;
        p.processBlock (copie, midi);
        memesOctets (copie, original);
    }
}

// A host that ignores the refused layouts may send a buffer without channels: nothing to do,
// and the ring that the editor reads does not move.
TEST (Processeur, UnTamponSansCanalNeFaitRien)
{
    QuorvaneProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> vide (0, 256);
    juce::MidiBuffer midi;
    p.processBlock (vide, midi);
    EXPECT_EQ (p.indexAnneau.load(), 0);
}

TEST (Processeur, LesCanauxEnTropSontEffaces)
{
    QuorvaneProcessor p;
    ASSERT_TRUE (p.setBusesLayout (disposition (Jeu::mono(), Jeu::mono())));
    p.prepareToPlay (44100.0, 64);
    // Three channels against a mono layout: the first is in use and passes unchanged at the
    // default settings, the other two must come out silent.
    juce::AudioBuffer<float> bloc (3, 64);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i)
            bloc.setSample (c, i, 0.25f);
    juce::MidiBuffer midi;
    p.processBlock (bloc, midi);
    EXPECT_EQ (bloc.getSample (0, 10), 0.25f);
    EXPECT_EQ (bloc.getMagnitude (1, 0, 64), 0.0f);
    EXPECT_EQ (bloc.getMagnitude (2, 0, 64), 0.0f);
}

TEST (Processeur, LeVolumeEtLEgaliseurAgissentSurLeSon)
{
    QuorvaneProcessor p;
    essai::regler (p, "volume", -6.0f);
    p.prepareToPlay (48000.0, 480);

    const auto sinus = essai::sinus (1000.0, 48000.0, 480, 0.5);
    juce::AudioBuffer<float> bloc (2, 480);
    for (int c = 0; c < 2; ++c)
        bloc.copyFrom (c, 0, sinus.data(), 480);
    juce::MidiBuffer midi;
    p.processBlock (bloc, midi);

    // -6 dB is a factor of about 0.501. The volume is set before the preparation and sample 0 is
    // checked, so the gain must be in place from the first sample, without a ramp.
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    // The sine repeats every 48 samples. A step of 37 shares no factor with 48, so the 13 samples
    // checked fall at different points of the cycle.
    for (int i = 0; i < 480; i += 37)
        EXPECT_NEAR (bloc.getSample (1, i), sinus[(size_t) i] * gain, 1e-6f);
}

namespace
{

// A host that imposes any layout, even one whose input has no channel or no bus at all.
struct HoteImposant : QuorvaneProcessor
{
    // setBusesLayout depends on the first of these and removeBus on the second; a false from
    // either would leave the buses as they were.
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    bool canRemoveBus (bool) const override { return true; }
};

} // namespace

TEST (Processeur, LaPreparationPrendAuMoins32Echantillons)
{
    struct Cas
    {
        double taux;
        int demande, prepare;
    };
    // 33 stays 33: a size below 32 is raised to 32, but a larger one is not rounded to a multiple.
    // A request of 0 also gives 32.
    const Cas cas[] = { { 44100.0, 16, 32 }, { 48000.0, 1, 32 }, { 48000.0, 0, 32 }, { 48000.0, 33, 33 }, { 96000.0, 512, 512 } };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.demande);
        QuorvaneProcessor p;
        p.prepareToPlay (c.taux, c.demande);
        EXPECT_EQ (p.fonduMode.getNumChannels(), 2);
        EXPECT_EQ (p.fonduMode.getNumSamples(), c.prepare);
        EXPECT_EQ (p.moteur.blocMax, c.prepare);
        EXPECT_EQ (p.phaseLineaire.blocMax, c.prepare);
    }
}

// A host that gives no usable rate gets 48 kHz everywhere: the engines, the latency, the
// measurement thread and the AUTO capture.
TEST (Processeur, UnTauxInvalideVaut48kHzPartout)
{
    // NaN compares false with everything, so a check such as taux <= 0 would let it through, and
    // infinity too; both have to be caught as well as zero and negative rates.
    for (const double taux : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (taux);
        QuorvaneProcessor p;
        // Selects linear phase before the preparation, so that the latency read below is the one
        // of that mode, 8192 samples at 48 kHz.
        p.brutPhase->store (1.0f);
        p.prepareToPlay (taux, 256);
        EXPECT_EQ (p.moteur.taux, 48000.0);
        EXPECT_EQ (p.phaseLineaire.taux, 48000.0);
        EXPECT_EQ (p.getLatencySamples(), 8192);
        EXPECT_EQ (p.tauxMesure.load(), 48000.0);
        EXPECT_EQ (p.autoReglage.capacite(), 6 * 48000);
    }
}

// The channels in use come from the input bus: one when it has none; channels of the buffer
// beyond them are cleared, the ones in use go through the volume.
TEST (Processeur, LesCanauxEnServiceViennentDuBusDEntree)
{
    enum Entree
    {
        stereo,
        mono,
        sansCanal,
        sansBus
    };
    struct Cas
    {
        const char* nom;
        Entree entree;
        int canaux;
    };
    const Cas cas[] = { { "stereo", stereo, 2 }, { "mono", mono, 1 }, { "bus sans canal", sansCanal, 1 }, { "pas de bus", sansBus, 1 } };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        HoteImposant p;
        if (c.entree == mono)
            ASSERT_TRUE (p.setBusesLayout (disposition (Jeu::mono(), Jeu::mono())));
        // The output stays stereo here, yet one channel is expected in use: the output bus must
        // not decide the count.
        if (c.entree == sansCanal)
            ASSERT_TRUE (p.setBusesLayout (disposition (Jeu::disabled(), Jeu::stereo())));
        if (c.entree == sansBus)
            ASSERT_TRUE (p.removeBus (true));
        essai::regler (p, "volume", -6.0f);
        p.prepareToPlay (48000.0, 256);

        EXPECT_EQ (p.moteur.canaux, c.canaux);
        EXPECT_EQ (p.phaseLineaire.canaux, c.canaux);
        EXPECT_EQ (p.canauxMesure.load(), c.canaux);

        // Four channels, more than any of the layouts uses, so each case has at least two to
        // clear.
        juce::AudioBuffer<float> bloc (4, 256);
        for (int canal = 0; canal < 4; ++canal)
            juce::FloatVectorOperations::fill (bloc.getWritePointer (canal), 0.5f, 256);
        juce::MidiBuffer midi;
        p.processBlock (bloc, midi);
        // About 0.251 in the channels in use; the others must read 0.
        const float attendu = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
        for (int canal = 0; canal < 4; ++canal)
            EXPECT_NEAR (bloc.getSample (canal, 100), canal < c.canaux ? attendu : 0.0f, 1e-6f) << "canal " << canal;
    }
}

// A fresh processor runs its measurement and link threads; the filter designer starts with the
// first preparation. One destroyed unprepared stops the two threads and deletes a designer that
// never ran.
TEST (Processeur, LeConcepteurDeFiltresAttendLaPremierePreparation)
{
    // Both passes end in the destructor at the closing brace, the first with the designer never
    // started, the second with it running.
    for (const bool prepare : { false, true })
    {
        SCOPED_TRACE (prepare);
        QuorvaneProcessor p;
        // Private bases; the C casts reach them.
        const auto& concepteur = (const juce::Thread&) p.phaseLineaire;
        const auto& lien = (const juce::Thread&) p.membre;
        EXPECT_EQ (concepteur.getThreadName(), "Quorvane phase lineaire");
        EXPECT_EQ (p.filMesure->getThreadName(), "Quorvane mesure");
        EXPECT_EQ (lien.getThreadName(), "Reseau Melvorn");
        EXPECT_FALSE (concepteur.isThreadRunning());
        EXPECT_TRUE (p.filMesure->isThreadRunning());
        EXPECT_TRUE (lien.isThreadRunning());

        if (prepare)
        {
            p.prepareToPlay (48000.0, 512);
            EXPECT_TRUE (concepteur.isThreadRunning());
        }
    }
}

// Before any preparation the engines hold their defaults: a block in either mode goes through
// without a cross-fade and stays finite.
TEST (Processeur, UnBlocAvantToutePreparation)
{
    for (const float phase : { 0.0f, 1.0f })
    {
        QuorvaneProcessor p;
        p.brutPhase->store (phase);
        juce::AudioBuffer<float> bloc (2, 256);
        // The noise is a temporary that lives until the end of this statement, which is enough
        // because copyFrom copies the samples.
        for (int canal = 0; canal < 2; ++canal)
            bloc.copyFrom (canal, 0, essai::bruit (256, 0.5, 3).data(), 256);
        juce::MidiBuffer midi;
        p.processBlock (bloc, midi);
        // The mode of the block has to be recorded even without a preparation: 0 for zero latency,
        // 1 for linear phase.
        EXPECT_EQ (p.modePrecedent, static_cast<int> (phase));
        for (int canal = 0; canal < 2; ++canal)
            EXPECT_TRUE (essai::toutFini ({ bloc.getReadPointer (canal), bloc.getReadPointer (canal) + 256 }));
    }
}
