// The processor's measurement thread, driven through processBlock as a host would, with the fake
// assistant on loopback. Real time passes: the thread publishes every 300 ms.
#include "helpers/Allocations.h"
#include "helpers/FauxAssistant.h"
#include "link/Membre.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using essai::TrameRecue;

namespace
{

constexpr double taux = 48000.0;
constexpr int bloc = 512;
// The loudness standard's reference tone: its K-weighting reads 0 dB there, so a stereo sine of
// peak P dBFS (mean square P - 3 dB in each of two channels) reads P LUFS.
constexpr double frequence = 997.0;
constexpr double pi = 3.14159265358979323846;

// A host transport that plays or stands still, always with a position.
struct Transport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying (enLecture);
        return position;
    }

    bool enLecture = true;
};

double tempsProcesseurMs (juce::Thread& fil)
{
    clockid_t horloge {};
    if (::pthread_getcpuclockid (reinterpret_cast<pthread_t> (fil.getThreadId()), &horloge) != 0)
        return -1.0;
    timespec t {};
    ::clock_gettime (horloge, &t);
    return static_cast<double> (t.tv_sec) * 1000.0 + static_cast<double> (t.tv_nsec) * 1e-6;
}

double nombre (const juce::var& v)
{
    return static_cast<double> (v);
}

double mediane (std::vector<double> valeurs)
{
    std::sort (valeurs.begin(), valeurs.end());
    return valeurs.empty() ? 0.0 : valeurs[valeurs.size() / 2];
}

} // namespace

class FilMesure : public ::testing::Test
{
protected:
    void TearDown() override
    {
        processeur.reset();
        if (assistant != nullptr)
            for (const auto& faute : assistant->erreurs())
                ADD_FAILURE() << faute;
    }

    // The assistant listens first, so that the instance finds it on its first search.
    void demarrer (bool avecAssistant, bool preparer = true)
    {
        if (avecAssistant)
        {
            assistant = std::make_unique<essai::FauxAssistant> (melvorn::reseau::premierPort());
            ASSERT_TRUE (assistant->ecoute());
        }
        processeur = std::make_unique<QuorvaneProcessor>();
        processeur->setPlayHead (&transport);
        if (preparer)
        {
            processeur->prepareToPlay (taux, bloc);
            // The thread drops whatever is queued when it takes a preparation in: wait for its
            // first snapshot, whose peak floor (-400 dB) sets it apart from the defaults.
            ASSERT_TRUE (essai::attendreQue ([&] { return std::isfinite (mesures().crete); }, 2000));
        }
        if (avecAssistant)
            ASSERT_TRUE (assistant->attendreType ("bonjour", 5000).has_value());
    }

    void regler (const char* id, float valeurBrute)
    {
        auto* p = processeur->parametres.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (valeurBrute));
    }

    // n samples of the sine at `niveauDb` (digital silence at -inf) through the processor, in
    // host blocks of at most 512.
    void alimenter (int n)
    {
        const double a = std::pow (10.0, niveauDb / 20.0);
        while (n > 0)
        {
            const int k = std::min (n, bloc);
            juce::AudioBuffer<float> tampon (2, k);
            for (int i = 0; i < k; ++i)
            {
                const auto x = static_cast<float> (a * std::sin (2.0 * pi * frequence * static_cast<double> (position + i) / taux));
                tampon.setSample (0, i, x);
                tampon.setSample (1, i, x);
            }
            juce::MidiBuffer midi;
            processeur->processBlock (tampon, midi);
            position += k;
            n -= k;
        }
    }

    // Plays in step with the clock for `dureeMs`, pumping the message thread between blocks.
    void jouer (double dureeMs, const std::function<void()>& aChaqueTour = {})
    {
        const double debut = juce::Time::getMillisecondCounterHiRes();
        long long joues = 0;
        for (double ecoule = 0.0; ecoule < dureeMs; ecoule = juce::Time::getMillisecondCounterHiRes() - debut)
        {
            while (static_cast<double> (joues) < ecoule * taux / 1000.0)
            {
                alimenter (bloc);
                joues += bloc;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            if (aChaqueTour)
                aChaqueTour();
        }
    }

    void attendre (int ms)
    {
        essai::attendreQue ([] { return false; }, ms);
    }

    melvorn::Mesures mesures() const
    {
        const juce::SpinLock::ScopedLockType verrou (processeur->verrouMesures);
        return processeur->dernieresMesures;
    }

    std::vector<TrameRecue> mesuresRecues() const
    {
        std::vector<TrameRecue> recues;
        for (auto& t : assistant->trames())
            if (t.type() == "mesures")
                recues.push_back (std::move (t));
        return recues;
    }

    std::unique_ptr<essai::FauxAssistant> assistant;
    std::unique_ptr<QuorvaneProcessor> processeur;
    Transport transport;
    double niveauDb = -23.0;
    long long position = 0;
};

TEST_F (FilMesure, UnSinusA23DbfsSeLitA23LufsApresUneSeconde)
{
    demarrer (false);
    alimenter (48000);

    // Within a second of the audio, the snapshot covers all of it.
    ASSERT_TRUE (essai::attendreQue ([&] { return mesures().secondes >= 1.0; }, 1000));
    const auto m = mesures();
    EXPECT_TRUE (m.valide);
    EXPECT_DOUBLE_EQ (m.secondes, 1.0);
    EXPECT_NEAR (m.lufs, -23.0, 0.1);
    // The true peak of a sine is its amplitude.
    EXPECT_NEAR (m.crete, -23.0, 0.1);
    ASSERT_TRUE (m.spectreValide);
    for (int b = 0; b < 6; ++b)
        if (b == 3)
            EXPECT_NEAR (m.bandes[b], 0.0, 0.1) << "the 400-2000 Hz band holds the tone";
        else
            EXPECT_LT (m.bandes[b], -20.0) << b;

    // Unconnected all along: the snapshots are kept all the same.
    EXPECT_FALSE (processeur->membre.relie.load());
}

TEST_F (FilMesure, LesMesuresPartentToutesLes300msPuisSeTaisentQuandLeTransportSArrete)
{
    demarrer (true);
    // Bell 1 cuts 6 dB in full, being far above its threshold; the compressor then sees the
    // tone at -29 dBFS, 11 dB over its -40 dB threshold: at 4:1 it takes 11 x 3/4 = 8.25 dB.
    regler ("cloche1Freq", 1000.0f);
    regler ("cloche1Gain", -6.0f);
    regler ("cloche1Dyn", 1.0f);
    regler ("cloche1Seuil", -50.0f);
    regler ("compActif", 1.0f);
    regler ("compSeuil", -40.0f);
    regler ("compRatio", 4.0f);
    regler ("compGain", 0.0f);
    regler ("compMix", 100.0f);
    const double reductionAttendue = (-23.0 - 6.0 + 40.0) * (1.0 - 1.0 / 4.0);

    const double debut = juce::Time::getMillisecondCounterHiRes();
    jouer (3000);
    const double duree = juce::Time::getMillisecondCounterHiRes() - debut;

    // Paused without stopping: the second message after the pause covers no block and shows
    // the bells as the last block left them.
    const size_t avantPause = mesuresRecues().size();
    ASSERT_TRUE (essai::attendreQue ([&] { return mesuresRecues().size() > avantPause + 1; }, 1000));
    const auto enPause = mesuresRecues().back().json();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (static_cast<float> (nombre (enPause["clochesAppliquees"][i])), processeur->gainsCloches[i].load()) << i;
    EXPECT_NEAR (nombre (enPause["clochesAppliquees"][0]), -6.0, 0.05);
    EXPECT_EQ (nombre (enPause["clochesAppliquees"][1]), 0.0);
    // Nothing reached the compressor since the previous report.
    EXPECT_EQ (nombre (enPause["reduction"]), 0.0);
    EXPECT_EQ (nombre (enPause["reductionCrete"]), 0.0);

    const auto recues = mesuresRecues();
    std::vector<double> ecarts;
    for (size_t i = 1; i < recues.size(); ++i)
        ecarts.push_back (recues[i].instant - recues[i - 1].instant);
    // Never more often than every 300 ms; the first needs 400 ms of audio.
    EXPECT_LE (static_cast<double> (avantPause), (duree - 400.0) / 300.0 + 1.0);
    EXPECT_GE (avantPause, 4u);
    EXPECT_NEAR (mediane (ecarts), 300.0, 100.0);

    double secondesAvant = 0.0;
    for (size_t i = 0; i < avantPause; ++i)
    {
        const auto json = recues[i].json();
        const double secondes = nombre (json["secondes"]);
        EXPECT_GT (secondes, secondesAvant);
        secondesAvant = secondes;
        ASSERT_EQ (json["bandes"].size(), 6);
        ASSERT_EQ (json["clochesAppliquees"].size(), 3);
        if (secondes < 1.0)
            continue; // the compressor and the bell are still settling
        const double reduction = nombre (json["reduction"]);
        EXPECT_NEAR (reduction, reductionAttendue, 0.2) << i;
        EXPECT_GE (nombre (json["reductionCrete"]), reduction);
        EXPECT_NEAR (nombre (json["reductionCrete"]), reductionAttendue, 0.05);
        EXPECT_NEAR (nombre (json["lufs"]), -23.0 - 6.0 - reductionAttendue, 0.2) << i;
        EXPECT_NEAR (nombre (json["bandes"][3]), 0.0, 0.1);
    }

    // The host stops: blocks still come, the FIFO no longer fills, and a second later the
    // messages stop while the compressor's meters are still collected.
    transport.enLecture = false;
    jouer (1300);
    const size_t apresArret = mesuresRecues().size();
    double compteMax = 0.0;
    jouer (1000, [&] { compteMax = std::max (compteMax, processeur->compresseur.nombreReduction.load()); });
    EXPECT_EQ (mesuresRecues().size(), apresArret);
    EXPECT_GT (compteMax, 0.0);
    EXPECT_TRUE (essai::attendreQue ([&] { return processeur->compresseur.nombreReduction.load() == 0.0; }, 1000));
}

TEST_F (FilMesure, SansAssistantLesMesuresSontGardeesEtLesEnvoisReprennentApresLeBonjour)
{
    demarrer (true);
    jouer (800);
    ASSERT_FALSE (mesuresRecues().empty());

    // The assistant quits: the instance finds nobody to greet and keeps measuring.
    for (const auto& faute : assistant->erreurs())
        ADD_FAILURE() << faute;
    assistant.reset();
    ASSERT_TRUE (essai::attendreQue ([&] { return ! processeur->membre.relie.load(); }, 2000));
    bool relieEnJouant = false;
    jouer (1000, [&] { relieEnJouant = relieEnJouant || processeur->membre.relie.load(); });
    ASSERT_FALSE (relieEnJouant);
    const double secondesDeconnecte = mesures().secondes;
    EXPECT_GT (secondesDeconnecte, 1.3) << "snapshots go on while unconnected";

    // It comes back on the same port: the greeting first (the fake assistant checks the order),
    // then only live snapshots, no backlog of what was measured meanwhile.
    assistant = std::make_unique<essai::FauxAssistant> (melvorn::reseau::premierPort());
    ASSERT_TRUE (assistant->ecoute());
    jouer (3000);
    const auto recues = mesuresRecues();
    ASSERT_GE (recues.size(), 2u);
    EXPECT_GT (nombre (recues.front().json()["secondes"]), secondesDeconnecte);
    for (size_t i = 1; i < recues.size(); ++i)
        EXPECT_GT (recues[i].instant - recues[i - 1].instant, 200.0);
}

TEST_F (FilMesure, AvantToutePreparationRienNEstPublieEtLeFilAttend)
{
    demarrer (false, false);

    // Frames queued before any preparation (a host that plays first) wait, and the thread
    // idles. Its very first pass drops what is queued: let it go by first.
    attendre (200);
    {
        const auto ecriture = processeur->fifoMesure.write (4096);
        EXPECT_EQ (ecriture.blockSize1 + ecriture.blockSize2, 4096);
    }
    const double cpuAvant = tempsProcesseurMs (*processeur->filMesure);
    ASSERT_GE (cpuAvant, 0.0);
    attendre (500);
    EXPECT_LT (tempsProcesseurMs (*processeur->filMesure) - cpuAvant, 50.0) << "half a second of waiting, not spinning";
    EXPECT_EQ (processeur->fifoMesure.getNumReady(), 4096);

    const auto m = mesures();
    const melvorn::Mesures neuves;
    EXPECT_FALSE (m.valide);
    EXPECT_FALSE (m.spectreValide);
    EXPECT_EQ (m.secondes, 0.0);
    EXPECT_EQ (m.lufs, neuves.lufs);
    EXPECT_EQ (m.crete, neuves.crete);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ (m.bandes[b], 0.0);

    // The first preparation drops them: they belong to no stream that was announced.
    processeur->prepareToPlay (taux, bloc);
    ASSERT_TRUE (essai::attendreQue ([&] { return processeur->fifoMesure.getNumReady() == 0; }, 1000));
    attendre (400);
    EXPECT_EQ (mesures().secondes, 0.0);
    EXPECT_FALSE (mesures().valide);
}

TEST_F (FilMesure, AvantLePremierMorceauLesBandesGardentLeurDefaut)
{
    demarrer (false);
    // Less than one FFT frame (4096 samples at 48 kHz): analysed, yet no spectrum to share out.
    alimenter (4000);
    ASSERT_TRUE (essai::attendreQue ([&] { return mesures().secondes > 0.08; }, 2000));
    const auto m = mesures();
    EXPECT_FALSE (m.spectreValide);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ (m.bandes[b], 0.0) << b;
    EXPECT_FALSE (m.valide);
}

TEST_F (FilMesure, UnePreparationNouvelleRepartDeZero)
{
    demarrer (false);
    alimenter (96000);
    ASSERT_TRUE (essai::attendreQue ([&] { return mesures().secondes >= 2.0; }, 2000));

    // Another rate and level: the queued audio goes, the analysis starts again at the new rate.
    alimenter (48000);
    const double autreTaux = 44100.0;
    processeur->prepareToPlay (autreTaux, bloc);
    ASSERT_TRUE (essai::attendreQue ([&] { return mesures().secondes == 0.0; }, 2000));
    EXPECT_FALSE (mesures().valide);

    niveauDb = -33.0;
    juce::AudioBuffer<float> tampon (2, 22050);
    for (int i = 0; i < tampon.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            tampon.setSample (c, i, static_cast<float> (std::pow (10.0, niveauDb / 20.0) * std::sin (2.0 * pi * frequence * i / autreTaux)));
    juce::MidiBuffer midi;
    processeur->processBlock (tampon, midi);

    // The analyser resamples 44.1 kHz and holds back its resampler's few samples of delay.
    ASSERT_TRUE (essai::attendreQue ([&] { return mesures().secondes >= 0.49; }, 2000));
    attendre (400);
    const auto m = mesures();
    EXPECT_NEAR (m.secondes, 0.5, 1e-3) << "half a second at 44.1 kHz, nothing from before";
    EXPECT_TRUE (m.valide);
    EXPECT_NEAR (m.lufs, -33.0, 0.1);
}

TEST_F (FilMesure, LeSilenceNumeriqueNEstNiValideNiEnvoye)
{
    demarrer (true);
    niveauDb = -std::numeric_limits<double>::infinity();
    jouer (1200);
    attendre (400);

    auto m = mesures();
    EXPECT_GT (m.secondes, 1.0) << "the silence was analysed";
    EXPECT_FALSE (m.valide);
    EXPECT_EQ (m.lufs, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE (mesuresRecues().empty());

    // The sound that follows is measured and sent as soon as a 400 ms block holds it.
    niveauDb = -23.0;
    jouer (1000);
    ASSERT_FALSE (mesuresRecues().empty());
    EXPECT_NEAR (nombre (mesuresRecues().back().json()["lufs"]), -23.0, 0.1);
}

TEST_F (FilMesure, UneExceptionRelanceLaMesureDepuisUnePreparationNeuve)
{
    demarrer (true);
    jouer (1500);
    const auto avant = mesuresRecues();
    ASSERT_FALSE (avant.empty());
    const double secondesAvant = nombre (avant.back().json()["secondes"]);
    ASSERT_GT (secondesAvant, 1.0);

    // The next message to build fails to allocate.
    essai::echouerProchaineAllocation (processeur->filMesure->getThreadId());
    jouer (2000);
    EXPECT_TRUE (essai::allocationEchouee());

    const auto apres = mesuresRecues();
    ASSERT_GT (apres.size(), avant.size() + 1);
    const double secondesApres = nombre (apres.back().json()["secondes"]);
    EXPECT_LT (secondesApres, secondesAvant + 1.0) << "the analysis started again";
    EXPECT_GT (secondesApres, 0.4);
    EXPECT_NEAR (nombre (apres.back().json()["lufs"]), -23.0, 0.1);
}
