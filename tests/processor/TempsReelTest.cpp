#include "engine/OutilsMoteur.h"
#include "helpers/Allocations.h"
#include "helpers/Signaux.h"
#include "helpers/Verrous.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace
{

using essai::bruit;
using essai::regler;

// Everything the audio road can run at once: every band, the three dynamic bells, the
// compressor and a pan away from the centre.
void toutAllumer (QuorvaneProcessor& p)
{
    auto r = essai::toutEnMarche();
    for (auto& cloche : r.cloches)
    {
        cloche.dynamique = true;
        cloche.seuil = -35.0f;
    }
    essai::reglerEgaliseur (p, r);
    regler (p, "compActif", 1.0f);
    regler (p, "compSeuil", -30.0f);
    regler (p, "pan", 40.0f);
}

// One block of the sequences below: the phase mode, the sample count, the pan, and whether the
// designer gets time to hand a new filter over before the block.
struct Pas
{
    int mode;
    int n;
    float pan;
    bool nouveauFiltre = false;
};

std::vector<Pas> parcours()
{
    std::vector<Pas> pas = {
        { 0, 512, 40.0f },  { 0, 512, -60.0f }, { 1, 512, -60.0f },      { 1, 512, -60.0f, true }, { 1, 512, 0.0f },
        { 0, 1, 0.0f },     { 1, 7, 0.0f },     { 0, 7, 100.0f },        { 0, 1, 100.0f },         { 1, 1, 100.0f },
        { 1, 4096, 20.0f }, { 0, 3000, 20.0f }, { 0, 0, 20.0f },         { 1, 0, 20.0f },          { 1, 512, 20.0f },
        { 1, 8192, -20.0f, true },
    };
    // Enough oversize blocks to fill the measurement FIFO, which nobody drains here.
    for (int i = 0; i < 18; ++i)
        pas.push_back ({ i % 3 == 0 ? 1 : 0, 8192, i % 2 == 0 ? 10.0f : -10.0f });
    return pas;
}

// Whether the designer hands over a filter within `delai`.
bool filtrePret (QuorvaneProcessor& p, std::chrono::milliseconds delai)
{
    const auto fin = std::chrono::steady_clock::now() + delai;
    for (;;)
    {
        {
            const juce::SpinLock::ScopedLockType verrou (p.phaseLineaire.verrouReponse);
            if (p.phaseLineaire.reponsePrete)
                return true;
        }
        if (std::chrono::steady_clock::now() > fin)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

} // namespace

TEST (TempsReel, LeTraitementNAlloueRienEtNeVerrouilleAucunMutex)
{
    for (const int canaux : { 2, 1 })
    {
        SCOPED_TRACE (testing::Message() << canaux << " canaux");
        QuorvaneProcessor p;
        p.filMesure->stopThread (2000);
        if (canaux == 1)
            essai::passerMono (p);
        essai::TeteEssai tete;
        tete.transport (true, false);
        p.setPlayHead (&tete);
        toutAllumer (p);
        p.prepareToPlay (48000.0, 512);

        juce::MidiBuffer midi;
        float gain = 0.0f;
        unsigned graine = 1;
        for (const auto& pas : parcours())
        {
            regler (p, "phase", static_cast<float> (pas.mode));
            regler (p, "pan", pas.pan);
            if (pas.nouveauFiltre)
            {
                regler (p, "graveGain", gain += 1.0f);
                auto audio = bruit (canaux, 64, graine++);
                p.processBlock (audio, midi);
                // In zero latency the designer waits for the settings to rest first; a sanitised
                // build designs several times slower.
                EXPECT_TRUE (filtrePret (p, std::chrono::seconds (10)));
            }

            auto audio = bruit (canaux, pas.n, graine++);
            long allocations = 0, verrous = 0;
            {
                const essai::CompteAllocations compte;
                const essai::CompteVerrous compteVerrous;
                p.processBlock (audio, midi);
                allocations = compte.nombre();
                verrous = compteVerrous.nombre();
            }
            EXPECT_EQ (allocations, 0) << "mode " << pas.mode << ", " << pas.n << " echantillons";
            EXPECT_EQ (verrous, 0) << "mode " << pas.mode << ", " << pas.n << " echantillons";
        }
        EXPECT_EQ (p.fifoMesure.getNumReady(), QuorvaneProcessor::tailleFifo - 1);
        EXPECT_NE (p.compresseur.reductionActuelle.load(), 0.0f);
        p.setPlayHead (nullptr);
    }
}

// Another thread holds every lock that the designer, the measurement thread, the editor and the
// link take; the audio thread goes on through both modes, a switch and a new filter request.
TEST (TempsReel, AucunVerrouDesAutresFilsNeBloqueLeTraitement)
{
    QuorvaneProcessor p;
    toutAllumer (p);
    p.prepareToPlay (48000.0, 512);

    std::promise<void> tenus;
    std::atomic<bool> liberer { false };
    std::thread gardien ([&]
    {
        const juce::SpinLock::ScopedLockType demande (p.phaseLineaire.verrouDemande);
        const juce::SpinLock::ScopedLockType reponse (p.phaseLineaire.verrouReponse);
        const juce::SpinLock::ScopedLockType mesures (p.verrouMesures);
        const std::lock_guard<std::mutex> lien (p.membre.verrou);
        const std::lock_guard<std::mutex> piste (p.membre.verrouPiste);
        tenus.set_value();
        while (! liberer.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    tenus.get_future().wait();

    auto fini = std::async (std::launch::async, [&p]
    {
        juce::MidiBuffer midi;
        unsigned graine = 1;
        for (const auto& pas : parcours())
        {
            p.brutPhase->store (static_cast<float> (pas.mode));
            p.valeursBrutes[6]->store (pas.pan / 10.0f);
            auto audio = bruit (2, pas.n, graine++);
            p.processBlock (audio, midi);
        }
    });

    // A blocked audio thread would never finish; the locks are let go either way.
    const bool termine = fini.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    liberer.store (true);
    gardien.join();
    fini.wait();
    EXPECT_TRUE (termine);
}
