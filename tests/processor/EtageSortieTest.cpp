#include "helpers/Signaux.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using essai::regler;
using essai::traiter;

// The pan law in double precision: left and right gains at position p.
std::pair<double, double> loiPan (double p)
{
    const double a = (p / 100.0 + 1.0) * essai::pi / 4.0;
    return { std::min (std::sqrt (2.0) * std::cos (a), 1.0), std::min (std::sqrt (2.0) * std::sin (a), 1.0) };
}

// A processor whose FIFO nobody drains but the test.
struct SansMesure
{
    explicit SansMesure (int canaux = 2)
    {
        p.filMesure->stopThread (2000);
        if (canaux == 1)
            essai::passerMono (p);
    }

    // Every frame waiting in the FIFO, left and right, read out as the measurement thread would.
    std::vector<float> lire (int canal, int combien)
    {
        std::vector<float> x;
        const auto lecture = p.fifoMesure.read (combien);
        const auto copier = [&] (int debut, int taille)
        {
            const auto& tampon = p.tamponsMesure[canal];
            x.insert (x.end(), tampon.begin() + debut, tampon.begin() + debut + taille);
        };
        copier (lecture.startIndex1, lecture.blockSize1);
        copier (lecture.startIndex2, lecture.blockSize2);
        return x;
    }

    // Reads without consuming: each channel's waiting frames.
    std::vector<float> enAttente (int canal)
    {
        int debut1, taille1, debut2, taille2;
        p.fifoMesure.prepareToRead (p.fifoMesure.getNumReady(), debut1, taille1, debut2, taille2);
        const auto& tampon = p.tamponsMesure[canal];
        std::vector<float> x (tampon.begin() + debut1, tampon.begin() + debut1 + taille1);
        x.insert (x.end(), tampon.begin() + debut2, tampon.begin() + debut2 + taille2);
        return x;
    }

    QuorvaneProcessor p;
};

// Bell 2 dynamic, -6 dB over a -40 dB threshold, prepared for blocks of 512 at 48 kHz and fed
// a loud sine at its frequency.
struct ClocheDynamique
{
    explicit ClocheDynamique (QuorvaneProcessor& processeur) : p (processeur)
    {
        regler (p, "cloche2Dyn", 1.0f);
        regler (p, "cloche2Gain", -6.0f);
        regler (p, "cloche2Seuil", -40.0f);
        p.prepareToPlay (48000.0, 512);
    }

    // The next `n` samples of the sine, on both channels.
    void passer (int n)
    {
        juce::AudioBuffer<float> audio (2, n);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, sinus.data() + position, n);
        position += n;
        traiter (p, audio);
    }

    QuorvaneProcessor& p;
    const std::vector<float> sinus = essai::sinus (1000.0, 48000.0, 512 * 40, 0.5);
    int position = 0;
};

std::vector<float> canal (const juce::AudioBuffer<float>& b, int c)
{
    return { b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples() };
}

} // namespace

// Gains from the law, except where the pan stays within 0.01 of the centre: untouched there,
// even though the law gives 0.99999994 at the centre in float.
TEST (EtageSortie, LoiDePanoramique)
{
    struct Cas
    {
        float pan;
        bool applique;
        double gauche, droite;
    };
    const Cas cas[] = {
        { 0.0f, false, 1.0, 1.0 },      { 0.005f, false, 1.0, 1.0 },     { -0.005f, false, 1.0, 1.0 },
        { 0.02f, true, 0.9998429, 1.0 }, { 50.0f, true, 0.5411961, 1.0 }, { -50.0f, true, 1.0, 0.5411961 },
        { 100.0f, true, 0.0, 1.0 },      { -100.0f, true, 1.0, 0.0 },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.pan);
        QuorvaneProcessor p;
        p.brutPan->store (c.pan);
        p.prepareToPlay (48000.0, 256);
        auto audio = essai::constant (2, 256, 1.0f);
        traiter (p, audio);

        const auto [g, d] = loiPan (c.pan);
        if (c.applique)
        {
            EXPECT_NEAR (g, c.gauche, 5e-7);
            EXPECT_NEAR (d, c.droite, 5e-7);
        }
        for (int j = 0; j < 256; j += 51)
        {
            if (! c.applique)
            {
                EXPECT_EQ (audio.getSample (0, j), 1.0f);
                EXPECT_EQ (audio.getSample (1, j), 1.0f);
                continue;
            }
            EXPECT_NEAR (audio.getSample (0, j), g, 2e-6);
            EXPECT_NEAR (audio.getSample (1, j), d, 2e-6);
        }
    }
}

// From the centre to full right, 20 ms of linear steps: position 100 (k + 1) / length at
// sample k (up to the float sum of the steps), the right side at unity throughout and the left
// silent from the last step on.
TEST (EtageSortie, LePanoramiqueGlisseEnVingtMillisecondes)
{
    struct Cas
    {
        double taux;
        int rampe;
    };
    const Cas cas[] = { { 44100.0, 882 }, { 48000.0, 960 }, { 96000.0, 1920 } };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.taux);
        QuorvaneProcessor p;
        p.prepareToPlay (c.taux, 128);
        p.brutPan->store (100.0f);

        std::vector<float> gauche, droite;
        for (int i = 0; i < (c.rampe + 256) / 128; ++i)
        {
            auto audio = essai::constant (2, 128, 1.0f);
            traiter (p, audio);
            const auto l = canal (audio, 0), r = canal (audio, 1);
            gauche.insert (gauche.end(), l.begin(), l.end());
            droite.insert (droite.end(), r.begin(), r.end());
        }

        for (int k = 0; k < c.rampe; ++k)
            ASSERT_NEAR (gauche[(size_t) k], loiPan (100.0 * (k + 1) / c.rampe).first, 1e-4) << "echantillon " << k;
        EXPECT_GT (gauche[(size_t) c.rampe - 2], 1e-4f);
        for (size_t k = (size_t) c.rampe - 1; k < gauche.size(); ++k)
            ASSERT_LT (std::abs (gauche[k]), 1e-7f) << "echantillon " << k;
        for (const float x : droite)
            ASSERT_EQ (x, 1.0f);
    }
}

// A pan that is not a finite number is the centre, whether the preparation or a block meets it.
TEST (EtageSortie, UnPanoramiqueNonFiniEstLeCentre)
{
    const float valeurs[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    for (const float v : valeurs)
        for (const bool avantPreparation : { true, false })
        {
            SCOPED_TRACE (testing::Message() << v << (avantPreparation ? " avant" : " apres") << " la preparation");
            QuorvaneProcessor p;
            p.brutPan->store (avantPreparation ? v : 50.0f);
            p.prepareToPlay (48000.0, 480);
            p.brutPan->store (v);

            juce::AudioBuffer<float> audio;
            for (int i = 0; i < 4; ++i)
            {
                audio = essai::constant (2, 480, 1.0f);
                traiter (p, audio);
                for (int c = 0; c < 2; ++c)
                    ASSERT_TRUE (essai::toutFini (canal (audio, c)));
            }
            // The ramp from 50 lasted 960 samples: the last block is at the centre.
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (audio.findMinMax (c, 0, 480), juce::Range<float> (1.0f, 1.0f));
        }
}

// A centred pan with no ramp is not applied to a mono block, nor is any other; the ramp still
// moves on by each block's length.
TEST (EtageSortie, EnMonoLePanoramiqueNAgitPasMaisSaRampeAvance)
{
    QuorvaneProcessor p;
    essai::passerMono (p);
    p.prepareToPlay (48000.0, 480);
    p.brutPan->store (-100.0f);

    auto audio = essai::constant (1, 480, 0.5f);
    traiter (p, audio);
    EXPECT_EQ (audio.findMinMax (0, 0, 480), juce::Range<float> (0.5f, 0.5f));
    EXPECT_TRUE (p.panLisse.isSmoothing());
    EXPECT_NEAR (p.panLisse.getCurrentValue(), -50.0f, 1e-3f);
    traiter (p, audio);
    EXPECT_FALSE (p.panLisse.isSmoothing());
    EXPECT_EQ (p.panLisse.getCurrentValue(), -100.0f);
}

TEST (EtageSortie, LaFifoNeRecoitQueCeQueLeTransportJoueOuUnHoteSansPosition)
{
    enum Tete
    {
        aucune,
        sansPosition,
        arret,
        lecture,
        enregistrement
    };
    struct Cas
    {
        const char* nom;
        Tete tete;
        bool nourrie;
    };
    const Cas cas[] = {
        { "pas de tete de lecture", aucune, true },  { "pas de position", sansPosition, true },
        { "transport arrete", arret, false },        { "lecture", lecture, true },
        { "enregistrement", enregistrement, true },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        SansMesure m;
        essai::TeteEssai tete;
        if (c.tete == sansPosition)
            tete.sansPosition();
        else
            tete.transport (c.tete == lecture, c.tete == enregistrement);
        m.p.setPlayHead (c.tete == aucune ? nullptr : &tete);
        m.p.prepareToPlay (48000.0, 256);

        for (int i = 0; i < 3; ++i)
        {
            auto audio = essai::constant (2, 256, 0.25f);
            audio.applyGain (1, 0, 256, -1.0f);
            traiter (m.p, audio);
        }
        EXPECT_EQ (m.p.fifoMesure.getNumReady(), c.nourrie ? 768 : 0);
        EXPECT_EQ (m.p.indexAnneau.load(), 768);
        for (const float x : m.enAttente (0))
            ASSERT_EQ (x, 0.25f);
        for (const float x : m.enAttente (1))
            ASSERT_EQ (x, -0.25f);
        m.p.setPlayHead (nullptr);
    }
}

// Once 131071 frames wait, further frames are dropped, never written over unread ones; frames
// that the reader frees take new ones again, across the end of the buffers.
TEST (EtageSortie, UneFifoPleineNEcraseRien)
{
    constexpr int n = 4096;
    SansMesure m;
    m.p.prepareToPlay (48000.0, n);
    const auto valeur = [] (int bloc) { return static_cast<float> (bloc + 1) / 64.0f; };
    const auto passer = [&] (int bloc)
    {
        auto audio = essai::constant (2, n, valeur (bloc));
        audio.applyGain (1, 0, n, -1.0f);
        traiter (m.p, audio);
    };

    for (int bloc = 0; bloc < 34; ++bloc)
        passer (bloc);
    EXPECT_EQ (m.p.fifoMesure.getNumReady(), QuorvaneProcessor::tailleFifo - 1);
    const auto gauche = m.enAttente (0);
    const auto droite = m.enAttente (1);
    for (size_t i = 0; i < gauche.size(); ++i)
    {
        ASSERT_EQ (gauche[i], valeur (static_cast<int> (i) / n)) << "trame " << i;
        ASSERT_EQ (droite[i], -gauche[i]) << "trame " << i;
    }

    m.lire (0, 10000);
    passer (34);
    EXPECT_EQ (m.p.fifoMesure.getNumReady(), QuorvaneProcessor::tailleFifo - 1 - 10000 + n);
    const auto suite = m.lire (0, m.p.fifoMesure.getNumReady());
    const auto limite = suite.size() - (size_t) n;
    for (size_t i = 0; i < suite.size(); ++i)
        ASSERT_EQ (suite[i], i < limite ? valeur (static_cast<int> (i + 10000) / n) : valeur (34)) << "trame " << i;
}

// A block of no samples writes nothing to the FIFO or the ring, in either mode, yet its settings
// reach the linear-phase engine.
TEST (EtageSortie, UnBlocVideNEcritRienMaisSesReglagesPassent)
{
    for (const float mode : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mode);
        SansMesure m;
        regler (m.p, "phase", mode);
        m.p.prepareToPlay (48000.0, 512);
        regler (m.p, "graveGain", 6.0f);

        juce::AudioBuffer<float> vide (2, 0);
        traiter (m.p, vide);
        EXPECT_EQ (m.p.fifoMesure.getNumReady(), 0);
        EXPECT_EQ (m.p.indexAnneau.load(), 0);
        EXPECT_EQ (m.p.phaseLineaire.reglagesCourants.graveGain, 6.0f);
        const juce::SpinLock::ScopedLockType verrou (m.p.phaseLineaire.verrouDemande);
        EXPECT_EQ (m.p.phaseLineaire.demande.graveGain, 6.0f);
    }
}

// The newest 8192 mono samples end just before the index, which moved on by the block's length.
TEST (EtageSortie, LAnneauSeReferme)
{
    QuorvaneProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto premier = essai::constant (2, 100, 0.1f);
    traiter (p, premier);

    constexpr int n = 10000;
    juce::AudioBuffer<float> audio (2, n);
    for (int k = 0; k < n; ++k)
    {
        audio.setSample (0, k, static_cast<float> (k + 1) / 16384.0f);
        audio.setSample (1, k, -static_cast<float> (k % 977) / 4096.0f);
    }
    const auto entree = audio;
    traiter (p, audio);

    const int index = p.indexAnneau.load();
    EXPECT_EQ (index, (100 + n) % QuorvaneProcessor::tailleAnneau);
    for (int m = 0; m < QuorvaneProcessor::tailleAnneau; ++m)
    {
        const int k = n - 1 - m;
        const float attendu = (entree.getSample (0, k) + entree.getSample (1, k)) * 0.5f;
        ASSERT_EQ (p.anneauSortie[(index - 1 - m) & (QuorvaneProcessor::tailleAnneau - 1)], attendu) << "echantillon " << k;
    }
}

// In mono the measurement thread still reads two channels, the same one twice, and the ring
// holds the channel itself.
TEST (EtageSortie, EnMonoLaFifoDoubleLeCanalEtLAnneauLeGarde)
{
    SansMesure m (1);
    m.p.prepareToPlay (48000.0, 512);
    const auto x = essai::bruit (300, 0.5, 5);
    juce::AudioBuffer<float> audio (1, 300);
    audio.copyFrom (0, 0, x.data(), 300);
    traiter (m.p, audio);

    const auto sortie = canal (audio, 0);
    EXPECT_EQ (m.enAttente (0), sortie);
    EXPECT_EQ (m.enAttente (1), sortie);
    EXPECT_EQ (std::vector<float> (m.p.anneauSortie, m.p.anneauSortie + 300), sortie);
    EXPECT_EQ (m.p.indexAnneau.load(), 300);
}

// The gain each dynamic bell applies, from the engine of the block's mode; 0 for a bell whose
// Dynamic switch is off, even while its engine still fades it out, and 0 after a preparation.
TEST (EtageSortie, LesGainsDesClochesDynamiquesSontPublies)
{
    QuorvaneProcessor p;
    ClocheDynamique cloche (p);
    const auto passer = [&] (int n) { cloche.passer (n); };

    const auto publies = [&p] (const quorvane::Moteur& moteur)
    {
        for (int i = 0; i < 3; ++i)
        {
            const float attendu = i == 1 ? static_cast<float> (moteur.dynamiques[1].gainApplique) : 0.0f;
            EXPECT_EQ (p.gainsCloches[i].load(), attendu) << "cloche " << i + 1;
        }
    };

    for (int i = 0; i < 10; ++i)
        passer (512);
    publies (p.moteur);
    EXPECT_NEAR (p.gainsCloches[1].load(), -6.0f, 0.5f);

    // The linear-phase engine's bells start again from rest, the zero-latency ones stay where they were.
    regler (p, "phase", 1.0f);
    passer (64);
    publies (p.phaseLineaire.moteur);
    EXPECT_NE (p.phaseLineaire.moteur.dynamiques[1].gainApplique, p.moteur.dynamiques[1].gainApplique);
    for (int i = 0; i < 10; ++i)
        passer (512);
    publies (p.phaseLineaire.moteur);

    regler (p, "cloche2Dyn", 0.0f);
    passer (64);
    EXPECT_NE (p.phaseLineaire.moteur.dynamiques[1].gainApplique, 0.0);
    EXPECT_EQ (p.gainsCloches[1].load(), 0.0f);

    regler (p, "cloche2Dyn", 1.0f);
    for (int i = 0; i < 10; ++i)
        passer (512);
    ASSERT_NE (p.gainsCloches[1].load(), 0.0f);
    p.prepareToPlay (48000.0, 512);
    for (const auto& g : p.gainsCloches)
        EXPECT_EQ (g.load(), 0.0f);
}

// A block of no samples leaves a change of mode for the next block with audio: until then the
// published gains are those of the engine still in use.
TEST (EtageSortie, UnBlocVideGardeLesGainsDuMoteurEnService)
{
    QuorvaneProcessor p;
    ClocheDynamique cloche (p);
    for (int i = 0; i < 10; ++i)
        cloche.passer (512);
    const float gain = p.gainsCloches[1].load();
    ASSERT_LT (gain, -1.0f);

    regler (p, "phase", 1.0f);
    juce::AudioBuffer<float> vide (2, 0);
    traiter (p, vide);
    EXPECT_EQ (p.modePrecedent, 0);
    EXPECT_EQ (p.gainsCloches[1].load(), gain);
}

// The compressor follows the equaliser and its volume in every block, on or off: it reads the
// level before the volume, so 24 dB of volume cut do not keep it from reducing a -6 dB sine by
// (6 dB over a -12 dB threshold) x (1 - 1/4).
TEST (EtageSortie, LeCompresseurSuitLEgaliseurAvecLeVolume)
{
    QuorvaneProcessor p;
    regler (p, "volume", -24.0f);
    regler (p, "compActif", 1.0f);
    regler (p, "compSeuil", -12.0f);
    p.prepareToPlay (48000.0, 480);

    const auto reglages = p.reglagesActuels();
    quorvane::Moteur moteur;
    moteur.preparer (48000.0, 480, 2);
    quorvane::Compresseur compresseur;
    compresseur.preparer (48000.0);

    const auto sinus = essai::sinus (1000.0, 48000.0, 480 * 60, 0.5);
    for (int i = 0; i < 60; ++i)
    {
        if (i == 50)
            regler (p, "compActif", 0.0f);
        quorvane::ReglagesComp comp;
        comp.actif = i < 50;
        comp.seuil = -12.0f;

        juce::AudioBuffer<float> audio (2, 480);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, sinus.data() + i * 480, 480);
        auto attendu = audio;
        traiter (p, audio);
        moteur.traiter (attendu.getArrayOfWritePointers(), 2, 480, reglages);
        compresseur.traiter (attendu.getArrayOfWritePointers(), 2, 480, comp, reglages.volume);

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 480; ++j)
                ASSERT_EQ (audio.getSample (c, j), attendu.getSample (c, j)) << "bloc " << i << ", echantillon " << j;
        if (i == 49)
            EXPECT_NEAR (p.compresseur.reductionActuelle.load(), 6.0 * 0.75, 0.3);
    }
    EXPECT_EQ (p.compresseur.reductionActuelle.load(), 0.0f);
}
