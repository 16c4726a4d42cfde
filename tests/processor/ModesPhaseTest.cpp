#include "engine/OutilsMoteur.h"
#include "helpers/Allocations.h"
#include "helpers/Signaux.h"
#include "helpers/Verrous.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using essai::bruit;
using essai::regler;
using essai::traiter;

constexpr double taux = 48000.0;
constexpr int bloc = 512;

// The two engines as the processor is meant to drive them, where every engine entered is a new
// one, prepared as the processor prepares its own: a block that changes mode fades from the old
// engine's output to the new one's over its first `bloc` samples (j / f of the new at sample j),
// then the new engine alone; a block of no samples leaves the change for the next one.
class Modele
{
public:
    Modele (int canauxEnService, const quorvane::Reglages& r, int depart)
        : canaux (canauxEnService), reglages (r), courant (depart)
    {
        creer (0);
        creer (1);
    }

    void traiter (juce::AudioBuffer<float>& audio, int mode)
    {
        const int n = audio.getNumSamples();
        lineaire->demander (reglages, reglages.volume);
        if (n == 0)
            return;
        if (mode == courant)
        {
            passer (mode, audio, 0, n);
            return;
        }

        creer (mode);
        const int f = std::min (n, bloc);
        juce::AudioBuffer<float> nouveau;
        nouveau.makeCopyOf (audio);
        passer (courant, audio, 0, f);
        passer (mode, nouveau, 0, f);
        passer (mode, nouveau, f, n - f);
        for (int c = 0; c < canaux; ++c)
        {
            auto* x = audio.getWritePointer (c);
            const auto* y = nouveau.getReadPointer (c);
            for (int j = 0; j < n; ++j)
            {
                const double part = j < f ? static_cast<double> (j) / f : 1.0;
                x[j] = static_cast<float> (x[j] * (1.0 - part) + y[j] * part);
            }
        }
        courant = mode;
    }

    int courant;

private:
    void creer (int mode)
    {
        if (mode == 0)
        {
            moteur = std::make_unique<quorvane::Moteur>();
            moteur->preparer (taux, bloc, canaux);
            return;
        }
        lineaire = std::make_unique<quorvane::PhaseLineaire>();
        lineaire->preparer (taux, bloc, canaux, reglages);
    }

    void passer (int mode, juce::AudioBuffer<float>& audio, int debut, int n)
    {
        if (n <= 0)
            return;
        if (mode == 1)
        {
            juce::AudioBuffer<float> vue (audio.getArrayOfWritePointers(), canaux, debut, n);
            lineaire->traiter (vue, canaux, n);
            return;
        }
        float* pointeurs[] = { audio.getWritePointer (0, debut), canaux == 2 ? audio.getWritePointer (1, debut) : nullptr };
        moteur->traiter (pointeurs, canaux, n, reglages);
    }

    int canaux;
    quorvane::Reglages reglages;
    std::unique_ptr<quorvane::Moteur> moteur;
    std::unique_ptr<quorvane::PhaseLineaire> lineaire;
};

quorvane::Reglages avecClocheDynamique()
{
    auto r = essai::toutEnMarche();
    r.cloches[1].dynamique = true;
    r.cloches[1].seuil = -24.0f;
    return r;
}

// Every later block hears of the latency through the message thread: runs it until the
// latency reads `attendue`, two seconds at most.
void attendreLatence (QuorvaneProcessor& p, int attendue)
{
    for (int i = 0; i < 200 && p.getLatencySamples() != attendue; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// The latency reports the host receives, with the thread they came on.
struct EcouteLatence : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        rapports.push_back (p->getLatencySamples());
        surLeFilDesMessages = surLeFilDesMessages && juce::MessageManager::existsAndIsCurrentThread();
    }

    std::vector<int> rapports;
    bool surLeFilDesMessages = true;
};

// Runs `blocs` blocks of noise through the processor and through a linear-phase engine freshly
// prepared with the processor's settings; from block `depuis` on, both give the same samples.
void sonneCommeUnMoteurNeuf (QuorvaneProcessor& p, unsigned& graine, int blocs, int depuis, float tolerance)
{
    const auto reglages = p.reglagesActuels();
    quorvane::PhaseLineaire reference;
    reference.preparer (taux, bloc, 2, reglages);
    for (int i = 0; i < blocs; ++i)
    {
        auto audio = bruit (2, bloc, graine++);
        auto attendu = audio;
        traiter (p, audio);
        reference.demander (reglages, reglages.volume);
        reference.traiter (attendu, 2, bloc);
        for (int canal = 0; i >= depuis && canal < 2; ++canal)
            for (int j = 0; j < bloc; ++j)
                ASSERT_NEAR (audio.getSample (canal, j), attendu.getSample (canal, j), tolerance)
                    << "bloc " << i << ", canal " << canal << ", echantillon " << j;
    }
}

} // namespace

// Each case: the channels, the settings, the mode at preparation and the blocks as (mode,
// samples); a negative count is a silent block of that length, flagged clear as hosts may give it.
TEST (ModesPhase, LeChangementDeModeFondLesDeuxMoteursEtRepartDuMoteurEntreNeuf)
{
    struct Cas
    {
        const char* nom;
        int canaux;
        quorvane::Reglages reglages;
        int depart;
        std::vector<std::pair<int, int>> blocs;
    };
    const Cas cas[] = {
        { "vers la phase lineaire apres un historique", 2, essai::toutEnMarche(), 0,
          { { 0, bloc }, { 0, bloc }, { 1, bloc }, { 1, bloc } } },
        { "retour a la latence nulle", 2, avecClocheDynamique(), 1, { { 1, bloc }, { 1, bloc }, { 0, bloc }, { 0, bloc } } },
        { "chaque moteur re-entre repart de zero", 2, avecClocheDynamique(), 0,
          { { 0, bloc }, { 1, bloc }, { 1, bloc }, { 0, bloc }, { 0, bloc }, { 1, bloc }, { 0, bloc } } },
        { "un changement a chaque bloc", 2, essai::toutEnMarche(), 0,
          { { 1, 256 }, { 0, 256 }, { 1, 300 }, { 0, 100 }, { 1, 512 }, { 0, 512 } } },
        { "blocs plus longs que la reserve", 2, avecClocheDynamique(), 0,
          { { 0, bloc }, { 1, 1024 }, { 1, bloc }, { 0, 1500 }, { 0, 3000 } } },
        { "blocs minuscules", 2, essai::toutEnMarche(), 1, { { 1, 7 }, { 0, 1 }, { 0, 7 }, { 1, 7 }, { 0, 1 }, { 1, 1 } } },
        { "un bloc vide laisse le changement en attente", 2, essai::toutEnMarche(), 0,
          { { 0, bloc }, { 1, 0 }, { 1, 0 }, { 1, bloc }, { 0, 0 }, { 0, bloc } } },
        { "mono", 1, avecClocheDynamique(), 0, { { 0, bloc }, { 1, bloc }, { 1, 700 }, { 0, bloc }, { 0, bloc } } },
        { "silence marque vide", 2, essai::toutEnMarche(), 0,
          { { 0, bloc }, { 1, bloc }, { 1, bloc }, { 0, -bloc }, { 0, -bloc }, { 1, -bloc }, { 1, bloc } } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        QuorvaneProcessor p;
        if (c.canaux == 1)
            essai::passerMono (p);
        essai::reglerEgaliseur (p, c.reglages);
        regler (p, "phase", static_cast<float> (c.depart));
        p.prepareToPlay (taux, bloc);
        Modele modele (c.canaux, p.reglagesActuels(), c.depart);

        unsigned graine = 11;
        for (const auto& [mode, longueur] : c.blocs)
        {
            regler (p, "phase", static_cast<float> (mode));
            const int n = std::abs (longueur);
            auto audio = bruit (c.canaux, n, graine += 2);
            if (longueur < 0)
                audio.clear();
            auto attendu = audio;
            traiter (p, audio);
            modele.traiter (attendu, mode);

            EXPECT_EQ (p.modePrecedent, modele.courant) << "bloc " << graine;
            for (int canal = 0; canal < c.canaux; ++canal)
                for (int j = 0; j < n; ++j)
                    ASSERT_NEAR (audio.getSample (canal, j), attendu.getSample (canal, j), 1e-6f)
                        << "bloc " << graine << ", canal " << canal << ", echantillon " << j;
        }
    }
}

// Flat settings on DC: zero latency passes it, and a linear-phase engine that starts from
// silence gives silence for its first 8192 samples. A block entering linear phase is therefore
// 0.5 (1 - j/512) and one leaving it 0.5 j/512, however many times it was entered before.
TEST (ModesPhase, SurUnContinuLeFonduSuitLaDroiteDeLAncienAuNouveau)
{
    QuorvaneProcessor p;
    p.prepareToPlay (taux, bloc);

    std::vector<int> modes = { 1, 1, 0, 0 };
    for (int i = 0; i < 40; ++i)
        modes.push_back (i % 2 == 0 ? 1 : 0);

    int precedent = 0;
    for (size_t k = 0; k < modes.size(); ++k)
    {
        const int mode = modes[k];
        regler (p, "phase", static_cast<float> (mode));
        auto audio = essai::constant (2, bloc, 0.5f);
        traiter (p, audio);
        for (int j = 0; j < bloc; ++j)
        {
            const double part = static_cast<double> (j) / bloc;
            const double attendu = mode == precedent ? (mode == 0 ? 0.5 : 0.0) : (mode == 1 ? 0.5 * (1.0 - part) : 0.5 * part);
            for (int canal = 0; canal < 2; ++canal)
                ASSERT_NEAR (audio.getSample (canal, j), attendu, 1e-6) << "bloc " << k << ", echantillon " << j;
        }
        precedent = mode;
    }
}

// While zero latency runs, the linear-phase filter follows the settings once they rest: entering
// linear phase plays the newest design from the first sample, as an engine prepared with those
// settings.
TEST (ModesPhase, LeFiltreConcuPendantLaLatenceNulleSertDesLEntreeEnPhaseLineaire)
{
    QuorvaneProcessor p;
    p.prepareToPlay (taux, bloc);
    regler (p, "graveGain", 9.0f);
    regler (p, "cloche2Gain", -6.0f);
    unsigned graine = 50;
    for (int i = 0; i < 4; ++i)
    {
        auto audio = bruit (2, bloc, graine++);
        traiter (p, audio);
    }
    for (int i = 0; i < 500; ++i)
    {
        const juce::SpinLock::ScopedLockType verrou (p.phaseLineaire.verrouReponse);
        if (p.phaseLineaire.reponsePrete)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    regler (p, "phase", 1.0f);
    // Past the cross-fade from zero latency.
    sonneCommeUnMoteurNeuf (p, graine, 24, 1, 1e-6f);
}

// Offline, linear phase entered while a bell's gain moves at every block plays, from the first
// sample, the filter of the very block that enters it: nothing waits for the designer's pace.
TEST (ModesPhase, HorsLigneLEntreeEnPhaseLineaireJoueLeFiltreDeSonBloc)
{
    QuorvaneProcessor p;
    p.setNonRealtime (true);
    p.prepareToPlay (taux, bloc);
    regler (p, "graveGain", 6.0f);
    unsigned graine = 70;
    for (int i = 0; i < 40; ++i)
    {
        regler (p, "cloche2Gain", -12.0f + 0.5f * static_cast<float> (i));
        auto audio = bruit (2, bloc, graine++);
        traiter (p, audio);
    }

    regler (p, "cloche2Gain", 9.0f);
    regler (p, "phase", 1.0f);
    sonneCommeUnMoteurNeuf (p, graine, 24, 1, 1e-6f);
}

// A host that goes offline and back between renders is followed at the next block: offline a
// change starts its filter's hand-over in the block that carries it, in real time the audio
// thread never waits for a design, and a request left by real time is designed by the first
// offline block.
TEST (ModesPhase, LePassageHorsLigneEtRetourEstSuiviAuBlocSuivant)
{
    QuorvaneProcessor p;
    regler (p, "phase", 1.0f);
    p.prepareToPlay (taux, bloc);
    auto& convolution = p.phaseLineaire.convolution;
    unsigned graine = 90;
    const auto bloquer = [&] (bool horsLigne, float gain) {
        p.setNonRealtime (horsLigne);
        regler (p, "cloche2Gain", gain);
        auto audio = bruit (2, bloc, graine++);
        traiter (p, audio);
    };
    // Offline, until the hand-over under way is over.
    const auto finirRemise = [&] {
        for (int i = 0; i < 100 && ! convolution.peutCharger(); ++i)
            bloquer (true, p.reglagesActuels().cloches[1].gain);
        ASSERT_TRUE (convolution.peutCharger());
    };

    bloquer (true, 0.0f); // past the first block, whose filter would be active at once
    bloquer (true, 6.0f);
    EXPECT_FALSE (convolution.peutCharger());
    finirRemise();

    bloquer (false, -6.0f);
    EXPECT_TRUE (convolution.peutCharger());

    bloquer (true, -6.0f);
    EXPECT_FALSE (convolution.peutCharger());
    finirRemise();

    // The last filter loaded is that of the settings in use: once a fresh engine's history is
    // full, both sound the same.
    sonneCommeUnMoteurNeuf (p, graine, 16384 / bloc + 8, 16384 / bloc, 1e-5f);
}

TEST (ModesPhase, RevenirALaLatenceNulleRendLeSonIntactDesLeBlocSuivant)
{
    QuorvaneProcessor p;
    regler (p, "phase", 1.0f);
    p.prepareToPlay (taux, bloc);
    for (int i = 0; i < 20; ++i)
    {
        auto audio = bruit (2, bloc, 100u + static_cast<unsigned> (i));
        traiter (p, audio);
    }

    regler (p, "phase", 0.0f);
    auto fondu = bruit (2, bloc, 200);
    traiter (p, fondu);

    const auto entree = bruit (2, bloc, 300);
    auto apres = entree;
    traiter (p, apres);
    for (int canal = 0; canal < 2; ++canal)
        EXPECT_EQ (std::memcmp (apres.getReadPointer (canal), entree.getReadPointer (canal), sizeof (float) * bloc), 0);
}

// The latency is half the filter length in linear phase, 0 in zero latency: reported by the
// message thread after a change of "phase" and by the preparation.
TEST (ModesPhase, LaLatenceSuitLeTauxEtLeMode)
{
    struct Cas
    {
        double taux;
        int lineaire;
    };
    const Cas cas[] = { { 44100.0, 8192 }, { 48000.0, 8192 }, { 96000.0, 16384 }, { 192000.0, 32768 } };

    for (const auto& c : cas)
        for (int depart = 0; depart < 2; ++depart)
        {
            SCOPED_TRACE (testing::Message() << c.taux << " Hz, depart " << depart);
            QuorvaneProcessor p;
            regler (p, "phase", static_cast<float> (depart));
            // Before any preparation the filter length is 16384.
            attendreLatence (p, depart * 8192);
            EXPECT_EQ (p.getLatencySamples(), depart * 8192);
            p.prepareToPlay (c.taux, bloc);
            EXPECT_EQ (p.getLatencySamples(), depart == 1 ? c.lineaire : 0);

            regler (p, "phase", static_cast<float> (1 - depart));
            const int attendue = depart == 1 ? 0 : c.lineaire;
            attendreLatence (p, attendue);
            EXPECT_EQ (p.getLatencySamples(), attendue);
        }
}

// Changes made before the message thread runs merge into one update, which reads the final mode.
TEST (ModesPhase, PlusieursChangementsDonnentUneMiseAJourDuDernierMode)
{
    struct Cas
    {
        std::vector<float> valeurs;
        std::vector<int> rapports;
    };
    const Cas cas[] = {
        { { 1.0f, 0.0f }, {} },
        { { 1.0f, 0.0f, 1.0f }, { 8192 } },
        { { 1.0f, 1.0f }, { 8192 } },
    };
    for (const auto& c : cas)
    {
        QuorvaneProcessor p;
        p.prepareToPlay (taux, bloc);
        EcouteLatence ecoute;
        p.addListener (&ecoute);
        for (const float v : c.valeurs)
            regler (p, "phase", v);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (ecoute.rapports, c.rapports);
        EXPECT_EQ (p.getLatencySamples(), c.rapports.empty() ? 0 : c.rapports.back());
        EXPECT_TRUE (ecoute.surLeFilDesMessages);
        p.removeListener (&ecoute);
    }
}

// Hosts automate on their audio thread, where a change of "phase" must neither allocate nor post
// a message (a lock and a system call): the timer takes it to the host from the message thread.
TEST (ModesPhase, UnChangementVenuDUnAutreFilAtteintLHote)
{
    QuorvaneProcessor p;
    p.prepareToPlay (taux, bloc);
    EcouteLatence ecoute;
    p.addListener (&ecoute);

    auto* phase = p.parametres.getParameter ("phase");
    long allocations = -1;
    std::thread audio ([&]
    {
        const essai::CompteAllocations compte;
        phase->setValueNotifyingHost (0.0f);
        phase->setValueNotifyingHost (1.0f);
        allocations = compte.nombre();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    // The updater is a private base; the C cast reaches it to see that nothing was posted.
    EXPECT_FALSE (((juce::AsyncUpdater&) p).isUpdatePending());

    attendreLatence (p, 8192);
    EXPECT_EQ (ecoute.rapports, std::vector<int> { 8192 });
    EXPECT_TRUE (ecoute.surLeFilDesMessages);
    p.removeListener (&ecoute);
}

// The processor's notice of a change of "phase", which a host's audio thread may deliver, takes
// no mutex off the message thread; on the message thread it posts the update at once.
TEST (ModesPhase, LAvisDUnChangementNeVerrouilleRienHorsDuFilDesMessages)
{
    QuorvaneProcessor p;
    p.prepareToPlay (taux, bloc);
    // Private bases; the C casts reach them as the parameter state and the updater do.
    auto& ecouteur = (juce::AudioProcessorValueTreeState::Listener&) p;
    auto& miseAJour = (juce::AsyncUpdater&) p;

    long verrous = -1;
    std::thread audio ([&]
    {
        const essai::CompteVerrous compte;
        ecouteur.parameterChanged ("phase", 1.0f);
        verrous = compte.nombre();
    });
    audio.join();
    EXPECT_EQ (verrous, 0);
    EXPECT_FALSE (miseAJour.isUpdatePending());

    ecouteur.parameterChanged ("phase", 1.0f);
    EXPECT_TRUE (miseAJour.isUpdatePending());
}
