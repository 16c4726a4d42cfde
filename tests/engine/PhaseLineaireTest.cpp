#include "engine/Courbe.h"
#include "engine/PhaseLineaire.h"
#include "helpers/Allocations.h"
#include "helpers/Sanitizers.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>

using quorvane::PhaseLineaire;
using quorvane::Reglages;

namespace
{

constexpr float pasUnNombre = std::numeric_limits<float>::quiet_NaN();

// Runs `audio` (one or two channels) through in host blocks of `bloc` samples (0: random
// sizes up to 3000), handing over `reglages` and their volume before each block as the
// processor does; `avant` may change them, given the position of the block.
void passer (PhaseLineaire& phase, std::vector<std::vector<float>>& audio, int bloc, Reglages reglages,
             const std::function<void (int, Reglages&)>& avant = {})
{
    std::mt19937 generateur (11);
    std::uniform_int_distribution<int> loi (1, 3000);
    const int n = static_cast<int> (audio[0].size());
    const int canaux = static_cast<int> (audio.size());
    juce::AudioBuffer<float> tampon (canaux, bloc > 0 ? bloc : 3000);
    for (int debut = 0; debut < n;)
    {
        const int longueur = std::min (n - debut, bloc > 0 ? bloc : loi (generateur));
        if (avant)
            avant (debut, reglages);
        phase.demander (reglages, reglages.volume);
        for (int c = 0; c < canaux; ++c)
            tampon.copyFrom (c, 0, audio[static_cast<size_t> (c)].data() + debut, longueur);
        phase.traiter (tampon, canaux, longueur);
        for (int c = 0; c < canaux; ++c)
            std::copy (tampon.getReadPointer (c), tampon.getReadPointer (c) + longueur, audio[static_cast<size_t> (c)].data() + debut);
        debut += longueur;
    }
}

template <typename Condition>
bool attendre (Condition condition)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

bool filtreEnAttente (PhaseLineaire& phase)
{
    const juce::SpinLock::ScopedLockType verrou (phase.verrouReponse);
    return phase.reponsePrete;
}

bool demandeEnAttente (PhaseLineaire& phase)
{
    const juce::SpinLock::ScopedLockType verrou (phase.verrouDemande);
    return phase.demandeEnAttente;
}

// The filter's settings as the design sees them: no volume, no dynamic bell.
Reglages sansVolumeNiDynamique (Reglages r)
{
    r.volume = 0.0f;
    for (auto& c : r.cloches)
        if (c.dynamique)
            c.gain = 0.0f;
    return r;
}

} // namespace

TEST (PhaseLineaire, LongueurEtLatenceSuiventLeTaux)
{
    const struct
    {
        double taux;
        int taille;
    } cas[] = { { 44100, 16384 }, { 48000, 16384 }, { 50000, 16384 }, { 50001, 32768 }, { 96000, 32768 },
                { 100000, 32768 }, { 100001, 65536 }, { 192000, 65536 }, { 0, 16384 }, { -44100, 16384 },
                { std::numeric_limits<double>::quiet_NaN(), 16384 }, { std::numeric_limits<double>::infinity(), 16384 } };

    PhaseLineaire phase;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.taux);
        phase.preparer (c.taux, 512, 1, Reglages {});
        ASSERT_EQ (phase.taille, c.taille);

        std::vector<std::vector<float>> audio { std::vector<float> (static_cast<size_t> (c.taille), 0.0f) };
        audio[0][0] = 1.0f;
        passer (phase, audio, 512, Reglages {});
        const auto pic = std::max_element (audio[0].begin(), audio[0].end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (pic - audio[0].begin(), c.taille / 2);
        EXPECT_NEAR (*pic, 1.0f, 1e-5f);
    }
}

TEST (PhaseLineaire, ParDefautLaSortieEstLEntreeRetardeeQuelQueSoitLeBloc)
{
    const int retard = 8192, n = 40000;
    const auto gauche = essai::bruit (n, 0.5, 21), droite = essai::bruit (n, 0.5, 22);
    PhaseLineaire phase;
    for (int bloc : { 512, 64, 2000, 0 })
    {
        SCOPED_TRACE (bloc);
        phase.preparer (48000.0, 512, 2, Reglages {});
        std::vector<std::vector<float>> audio { gauche, droite };
        passer (phase, audio, bloc, Reglages {});
        for (int c = 0; c < 2; ++c)
        {
            const auto& entree = c == 0 ? gauche : droite;
            float ecart = 0.0f;
            for (int t = 0; t < n; ++t)
                ecart = std::max (ecart, std::abs (audio[static_cast<size_t> (c)][static_cast<size_t> (t)] - (t >= retard ? entree[static_cast<size_t> (t - retard)] : 0.0f)));
            EXPECT_LT (ecart, 1e-5f);
        }
    }

    // Nothing to process is nothing done.
    juce::AudioBuffer<float> tampon (2, 16);
    tampon.clear();
    tampon.setSample (0, 3, 1.0f);
    phase.traiter (tampon, 2, 0);
    phase.traiter (tampon, 2, -5);
    phase.traiter (tampon, 0, 16);
    EXPECT_EQ (tampon.getSample (0, 3), 1.0f);
}

TEST (PhaseLineaire, LeFiltreConcuSuitLaCourbe)
{
    const struct
    {
        const char* nom;
        std::function<void (Reglages&)> regler;
    } cas[] = {
        { "cloches et etageres", [] (Reglages& r) {
              r.volume = -6.0f;
              r.graveFreq = 120.0f;
              r.graveGain = 4.0f;
              r.cloches[0] = { 250.0f, 6.0f, 1.0f, false, -30.0f };
              r.cloches[1] = { 1200.0f, -8.0f, 4.0f, false, -30.0f };
              r.cloches[2] = { 5000.0f, 4.0f, 0.7f, false, -30.0f };
              r.aiguFreq = 9000.0f;
              r.aiguGain = -3.0f;
          } },
        { "coupes", [] (Reglages& r) {
              r.coupeBas = 80.0f;
              r.penteBas = 24;
              r.coupeHaut = 12000.0f;
          } },
        { "cloche dynamique et cloche etroite", [] (Reglages& r) {
              r.cloches[1] = { 1000.0f, 12.0f, 2.0f, true, -20.0f };
              r.cloches[2] = { 3000.0f, -12.0f, 8.0f, false, -30.0f };
          } },
        { "etageres extremes", [] (Reglages& r) {
              r.graveFreq = 500.0f;
              r.graveGain = 15.0f;
              r.aiguFreq = 1500.0f;
              r.aiguGain = -15.0f;
          } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Reglages r;
        c.regler (r);
        const auto h = PhaseLineaire::concevoir (r, 48000.0, 16384);
        ASSERT_EQ (h.size(), 16384u);
        const quorvane::Courbe courbe (sansVolumeNiDynamique (r), 48000.0);
        for (double f = 200.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 12.0))
            EXPECT_NEAR (essai::dftDb (h, f, 48000.0), courbe.gainDb (f), 0.05) << f << " Hz";
    }
}

TEST (PhaseLineaire, SeulsLesReglagesQuiFormentLeFiltreDemandentUneConception)
{
    Reglages base;
    base.graveGain = pasUnNombre; // read as 0 dB: must not ask for a design at every block
    base.cloches[0] = { 250.0f, 5.0f, 1.0f, true, -30.0f };
    base.cloches[1] = { 1000.0f, 4.0f, 0.2f, false, -30.0f };

    const struct
    {
        const char* nom;
        std::function<void (Reglages&)> changer;
        bool conception;
    } cas[] = {
        { "rien", [] (Reglages&) {}, false },
        { "volume", [] (Reglages& r) { r.volume = -12.0f; }, false },
        { "volume invalide", [] (Reglages& r) { r.volume = pasUnNombre; }, false },
        { "seuil", [] (Reglages& r) { r.cloches[1].seuil = -50.0f; }, false },
        { "gain d'une cloche dynamique", [] (Reglages& r) { r.cloches[0].gain = -9.0f; r.cloches[0].freq = 400.0f; }, false },
        { "Q deja au plancher", [] (Reglages& r) { r.cloches[1].q = pasUnNombre; }, false },
        { "coupe haute eteinte", [] (Reglages& r) { r.coupeHaut = pasUnNombre; r.penteHaut = 24; }, false },
        { "frequence d'une cloche a 0 dB", [] (Reglages& r) { r.cloches[2].freq = 6000.0f; }, false },
        { "etagere grave", [] (Reglages& r) { r.graveGain = 3.0f; }, true },
        { "cloche qui devient statique", [] (Reglages& r) { r.cloches[0].dynamique = false; }, true },
        { "cloche a 0 dB qui devient dynamique", [] (Reglages& r) { r.cloches[2] = { 4000.0f, 6.0f, 1.0f, true, -30.0f }; }, false },
        { "cloche qui devient dynamique", [] (Reglages& r) { r.cloches[1].dynamique = true; }, true },
        { "coupe basse", [] (Reglages& r) { r.coupeBas = 30.0f; }, true },
    };

    PhaseLineaire phase;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        phase.preparer (48000.0, 256, 2, base);
        Reglages r = base;
        c.changer (r);
        std::vector<std::vector<float>> audio { std::vector<float> (1024, 0.0f) };
        passer (phase, audio, 256, r);

        if (c.conception)
        {
            EXPECT_TRUE (attendre ([&] { return filtreEnAttente (phase); }));
            continue;
        }
        EXPECT_FALSE (demandeEnAttente (phase));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_FALSE (filtreEnAttente (phase));
    }
}

// The targets hang on the rate (frequencies stop under 0.49 of it): after a new rate, the same
// settings match the request `preparer` made, and ask for nothing.
TEST (PhaseLineaire, AUnAutreTauxLesMemesReglagesNeDemandentRien)
{
    Reglages r;
    r.cloches[2] = { 18000.0f, 6.0f, 1.0f, false, -30.0f }; // above 0.49 of 32 kHz
    PhaseLineaire phase;
    phase.preparer (96000.0, 256, 2, r);
    phase.demander (r, 0.0f, true, true);
    phase.preparer (32000.0, 256, 2, r);
    phase.demander (r, 0.0f, true, true);
    EXPECT_EQ (phase.numeroDemande, 0u);
}

TEST (PhaseLineaire, SeuleLaDerniereDePlusieursDemandesRapidesEstConcue)
{
    PhaseLineaire phase;
    phase.preparer (48000.0, 256, 2, Reglages {});
    auto avecGrave = [] (float gain) {
        Reglages r;
        r.graveGain = gain;
        return r;
    };

    {
        // The designer finishes its first filter but cannot hand it over: it is busy.
        const juce::SpinLock::ScopedLockType occupe (phase.verrouReponse);
        phase.demander (avecGrave (2.0f), 0.0f);
        ASSERT_TRUE (attendre ([&] { return ! demandeEnAttente (phase); }));
        for (float gain : { 3.0f, 4.0f, 5.0f })
            phase.demander (avecGrave (gain), 0.0f);

        const juce::SpinLock::ScopedLockType verrou (phase.verrouDemande);
        EXPECT_TRUE (phase.demandeEnAttente);
        EXPECT_EQ (phase.demande.graveGain, 5.0f);
    }

    const auto taps = PhaseLineaire::concevoir (avecGrave (5.0f), 48000.0, phase.taille);
    auto attendu = phase.convolution.creerFiltre();
    phase.convolution.transformer (taps.data(), phase.taille, *attendu);
    EXPECT_TRUE (attendre ([&] {
        const juce::SpinLock::ScopedLockType verrou (phase.verrouReponse);
        return phase.reponsePrete && phase.reponse->spectres == attendu->spectres;
    }));
}

// A design that runs out of memory must not end the host's process: the designer tries the
// request again at its next round.
TEST (PhaseLineaire, UneConceptionSansMemoireEstReprise)
{
    PhaseLineaire phase;
    phase.preparer (48000.0, 256, 2, Reglages {});
    Reglages r;
    r.graveGain = 3.0f;
    phase.demander (r, 0.0f);
    // Once a design is done, the designer waits in its loop, past its thread's own start-up.
    ASSERT_TRUE (attendre ([&] { return filtreEnAttente (phase); }));

    // The thread is a private base; the C cast reaches it for its identity.
    essai::echouerProchaineAllocation (((juce::Thread&) phase).getThreadId());
    r.graveGain = 6.0f;
    phase.demander (r, 0.0f);
    ASSERT_TRUE (attendre ([] { return essai::allocationEchouee(); }));

    const auto taps = PhaseLineaire::concevoir (r, 48000.0, phase.taille);
    auto attendu = phase.convolution.creerFiltre();
    phase.convolution.transformer (taps.data(), phase.taille, *attendu);
    EXPECT_TRUE (attendre ([&] {
        const juce::SpinLock::ScopedLockType verrou (phase.verrouReponse);
        return phase.reponsePrete && phase.reponse->spectres == attendu->spectres;
    }));
}

// Offline the audio thread designs: running out of memory there keeps the filter in use and
// the next block tries again.
TEST (PhaseLineaire, HorsLigneUneConceptionSansMemoireEstRepriseAuBlocSuivant)
{
    PhaseLineaire phase;
    phase.preparer (48000.0, 256, 2, Reglages {});
    juce::AudioBuffer<float> tampon (2, 256);
    tampon.clear();
    phase.demander (Reglages {}, 0.0f, true, true);
    phase.traiter (tampon, 2, 256);

    Reglages r;
    r.graveGain = 6.0f;
    essai::echouerProchaineAllocation (reinterpret_cast<void*> (::pthread_self()));
    phase.demander (r, 0.0f, true, true);
    phase.traiter (tampon, 2, 256);
    ASSERT_TRUE (essai::allocationEchouee());
    EXPECT_TRUE (phase.convolution.peutCharger());

    phase.demander (r, 0.0f, true, true);
    phase.traiter (tampon, 2, 256);
    EXPECT_FALSE (phase.convolution.peutCharger());
}

TEST (PhaseLineaire, LeVolumeGlisseVersUneCibleToujoursValide)
{
    const struct
    {
        float volume;
        double gainAttendu;
    } cas[] = { { 0.0f, 1.0 }, { -6.0f, 0.5011872336 }, { pasUnNombre, 1.0 }, { 40.0f, 3.9810717055 },
                { -std::numeric_limits<float>::infinity(), 0.0039810717 } };

    PhaseLineaire phase;
    const int rampe = 960, retard = 8192, changement = 18 * 512;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.volume);
        Reglages r;
        r.volume = -6.0f;
        phase.preparer (48000.0, 512, 1, r);

        std::vector<std::vector<float>> audio { std::vector<float> (static_cast<size_t> (retard + 3 * rampe), 1.0f) };
        passer (phase, audio, 512, r, [&] (int debut, Reglages& reglages) {
            if (debut >= changement)
                reglages.volume = c.volume;
        });
        EXPECT_NEAR (audio[0][static_cast<size_t> (changement - 1)], 0.5011872f, 1e-5f);
        EXPECT_NEAR (audio[0][static_cast<size_t> (changement + rampe - 1)], c.gainAttendu, 1e-4 * c.gainAttendu);
        EXPECT_NEAR (audio[0].back(), c.gainAttendu, 1e-4 * c.gainAttendu);
        EXPECT_TRUE (essai::toutFini (audio[0]));

        // A constant ratio per sample along the ramp.
        const double rapport = std::pow (c.gainAttendu / 0.5011872336, 1.0 / rampe);
        for (int i = changement; i < changement + rampe - 1; ++i)
            ASSERT_NEAR (audio[0][static_cast<size_t> (i + 1)] / audio[0][static_cast<size_t> (i)], rapport, 1e-4) << i;
    }
}

TEST (PhaseLineaire, UneClocheDynamiqueAgitHorsDuFiltre)
{
    Reglages r;
    r.cloches[1] = { 1000.0f, -6.0f, 1.0f, true, -30.0f };
    PhaseLineaire phase;
    phase.preparer (48000.0, 512, 2, r);

    const int n = 48000;
    const auto sinus = essai::sinus (1000.0, 48000.0, n, std::pow (10.0, -10.0 / 20.0));
    std::vector<std::vector<float>> audio { sinus, sinus };
    passer (phase, audio, 512, r);

    // Cut by the dynamic bell alone: 6 dB, not 12.
    EXPECT_NEAR (essai::rmsDb (audio[0], n - 4800, n) - essai::rmsDb (sinus, n - 4800, n), -6.0, 0.3);
    EXPECT_NEAR (phase.moteur.dynamiques[1].gainApplique, -6.0, 0.1);
}

TEST (PhaseLineaire, ReinitialiserEffaceLHistorique)
{
    PhaseLineaire phase;
    phase.preparer (48000.0, 512, 2, Reglages {});
    std::vector<std::vector<float>> audio { essai::bruit (6000, 0.5, 31), essai::bruit (6000, 0.5, 32) };
    passer (phase, audio, 512, Reglages {});
    phase.reinitialiser();

    std::vector<std::vector<float>> silence { std::vector<float> (20000, 0.0f), std::vector<float> (20000, 0.0f) };
    passer (phase, silence, 512, Reglages {});
    EXPECT_EQ (essai::ecartMax (silence[0], std::vector<float> (20000, 0.0f)), 0.0f);
    EXPECT_EQ (essai::ecartMax (silence[1], std::vector<float> (20000, 0.0f)), 0.0f);
}

TEST (PhaseLineaire, LeFilAudioNAlloueRienPendantLesChangementsDeFiltre)
{
    PhaseLineaire phase;
    phase.preparer (48000.0, 256, 2, Reglages {});
    juce::AudioBuffer<float> tampon (2, 256);
    Reglages r;
    int changements = 0;
    long allocations = 0;
    {
        essai::CompteAllocations compte;
        for (int bloc = 0; bloc < 600; ++bloc)
        {
            r.graveGain = static_cast<float> ((bloc / 20) % 10);
            phase.demander (r, static_cast<float> (-(bloc % 7)));
            tampon.clear();
            tampon.setSample (0, 0, 1.0f);
            const bool libre = phase.convolution.peutCharger();
            phase.traiter (tampon, 2, 256);
            changements += libre && ! phase.convolution.peutCharger() ? 1 : 0;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        allocations = compte.nombre();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GE (changements, 3);
}

// A bell turned Dynamic leaves the filter at the next design while the embedded engine fades its
// dynamic part in; turned static again, it returns to the filter while that part fades out. A
// loud tone at the bell gets its -6 dB once in each state, never twice nor none.
TEST (PhaseLineaire, UneClocheQuiChangeDeModeEntreOuSortDuFiltre)
{
    const double taux = 48000.0;
    const int pas = static_cast<int> (taux), fenetre = 4800;
    Reglages statique;
    statique.cloches[1] = { 1000.0f, -6.0f, 1.0f, false, -30.0f };
    Reglages dynamique = statique;
    dynamique.cloches[1].dynamique = true;

    PhaseLineaire phase;
    phase.preparer (taux, 512, 1, statique);
    const double amplitude = std::pow (10.0, -10.0 / 20.0);
    std::vector<std::vector<float>> audio { essai::sinus (1000.0, taux, 3 * pas, amplitude) };
    const auto entree = audio[0];
    passer (phase, audio, 512, statique, [&] (int debut, Reglages& r) {
        r = debut / pas == 1 ? dynamique : statique;
        // The state's filter was asked for one block ago: let it arrive early in the state.
        if (debut >= pas && debut % pas >= 512 && debut % pas < 1024)
            EXPECT_TRUE (attendre ([&] { return filtreEnAttente (phase) || ! phase.convolution.peutCharger(); })) << "sample " << debut;
    });

    for (int etat = 0; etat < 3; ++etat)
    {
        const int fin = (etat + 1) * pas;
        EXPECT_NEAR (essai::rmsDb (audio[0], fin - fenetre, fin) - essai::rmsDb (entree, fin - fenetre, fin), -6.0, 0.1) << "state " << etat;
    }
    EXPECT_FALSE (phase.moteur.dynamiques[1].enCours);
}

TEST (PhaseLineaire, PasDeDecrochageQuandUneClocheAvancePasAPas)
{
    const double taux = 48000.0, amplitude = 0.5;
    const int pas = static_cast<int> (0.2 * taux), etapes = 13, fenetre = static_cast<int> (0.01 * taux);
    auto reglagesEtape = [] (int etape) {
        Reglages r;
        r.cloches[1] = { static_cast<float> (500.0 * std::pow (2.0, etape / 6.0)), 6.0f, 2.0f, false, -30.0f };
        return r;
    };

    PhaseLineaire phase;
    phase.preparer (taux, 512, 2, reglagesEtape (0));
    std::vector<std::vector<float>> audio { essai::sinus (1000.0, taux, etapes * pas, amplitude) };
    audio.push_back (audio[0]);
    passer (phase, audio, 512, reglagesEtape (0), [&] (int debut, Reglages& r) {
        r = reglagesEtape (debut / pas);
        // The step's filter was asked for one block ago: let it arrive within the step.
        if (debut >= pas && debut % pas >= 512 && debut % pas < 1024)
            EXPECT_TRUE (attendre ([&] { return filtreEnAttente (phase) || ! phase.convolution.peutCharger(); })) << "sample " << debut;
    });
    ASSERT_TRUE (essai::toutFini (audio[0]));

    // Within a step the tone's level goes from the last filter's to the new one's, and
    // ends on the new one's. The first step fills the filter's delay.
    const double sinusDb = 20.0 * std::log10 (amplitude / std::sqrt (2.0));
    auto attendu = [&] (int etape) { return sinusDb + quorvane::Courbe (reglagesEtape (etape), taux).gainDb (1000.0); };
    for (int etape = 1; etape < etapes; ++etape)
    {
        const double plancher = std::min (attendu (etape - 1), attendu (etape)) - 1.0;
        for (int debut = etape * pas; debut < (etape + 1) * pas; debut += fenetre)
            ASSERT_GE (essai::rmsDb (audio[0], debut, debut + fenetre), plancher) << "step " << etape << ", sample " << debut;
        const int fin = (etape + 1) * pas;
        EXPECT_NEAR (essai::rmsDb (audio[0], fin - fenetre, fin), attendu (etape), 0.1) << "step " << etape;
    }
}

TEST (PhaseLineaire, PasDeDecrochagePendantQuUnBoutonTourneDeuxSecondes)
{
    const double taux = 48000.0;
    // The long tail leaves the designer seconds of real time for the last setting, even in a
    // slow (sanitised) build on a loaded machine.
    const int n = static_cast<int> (12.0 * taux), retard = 8192, balayage = static_cast<int> (2.0 * taux);
    const int fenetre = static_cast<int> (0.01 * taux);
    Reglages r;
    r.graveFreq = 400.0f;
    PhaseLineaire phase;
    phase.preparer (taux, 512, 2, r);
    std::vector<std::vector<float>> audio { essai::sinus (200.0, taux, n, 0.25) };
    audio.push_back (audio[0]);
    int changements = 0;
    passer (phase, audio, 512, r, [&] (int debut, Reglages& reglages) {
        reglages.graveGain = 12.0f * static_cast<float> (std::min (debut, balayage)) / static_cast<float> (balayage);
        changements += phase.convolution.peutCharger() ? 0 : 1;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    });
    ASSERT_TRUE (essai::toutFini (audio[0]));
    EXPECT_GT (changements, 0);

    // The shelf only raises the tone: it never falls more than 1 dB under where it started,
    // and ends where the curve puts it.
    const double sinusDb = 20.0 * std::log10 (0.25 / std::sqrt (2.0));
    for (int debut = 2 * retard; debut + fenetre <= n; debut += fenetre)
        ASSERT_GE (essai::rmsDb (audio[0], debut, debut + fenetre), sinusDb - 1.0) << "sample " << debut;
    Reglages fin = r;
    fin.graveGain = 12.0f;
    EXPECT_NEAR (essai::rmsDb (audio[0], n - fenetre, n), sinusDb + quorvane::Courbe (fin, taux).gainDb (200.0), 0.1);
}

namespace
{

// The filter the designer would make for `r`, in the convolution's form.
std::unique_ptr<quorvane::Convolution::Filtre> filtrePour (PhaseLineaire& phase, const Reglages& r)
{
    const auto taps = PhaseLineaire::concevoir (r, phase.taux, phase.taille);
    auto filtre = phase.convolution.creerFiltre();
    phase.convolution.transformer (taps.data(), phase.taille, *filtre);
    return filtre;
}

bool filtrePretPour (PhaseLineaire& phase, const quorvane::Convolution::Filtre& attendu)
{
    const juce::SpinLock::ScopedLockType verrou (phase.verrouReponse);
    return phase.reponsePrete && phase.reponse->spectres == attendu.spectres;
}

} // namespace

// In zero latency nobody hears the filter: a knob on the move asks the designer for nothing, the
// settings it rests on are designed once they have rested, and linear phase is followed at once
// even while the knob keeps moving.
TEST (PhaseLineaire, EnLatenceNulleSeulsLesReglagesAuReposSontConcus)
{
    using horloge = std::chrono::steady_clock;
    PhaseLineaire phase;
    phase.preparer (48000.0, 256, 2, Reglages {});
    Reglages r;
    int pas = 0;
    const auto tourner = [&] (bool lineaire) {
        r.graveGain = static_cast<float> (++pas % 120) * 0.1f;
        phase.demander (r, 0.0f, lineaire);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    };

    for (const auto debut = horloge::now(); horloge::now() - debut < std::chrono::milliseconds (600);)
    {
        tourner (false);
        ASSERT_FALSE (filtreEnAttente (phase)) << "step " << pas;
    }

    // Measured from before the last change, so the rest can only look longer than it was.
    r.graveGain = -4.0f;
    const auto repos = horloge::now();
    phase.demander (r, 0.0f, false);
    const auto attendu = filtrePour (phase, r);
    ASSERT_TRUE (attendre ([&] { return filtrePretPour (phase, *attendu); }));
    EXPECT_GE (horloge::now() - repos, std::chrono::milliseconds (100));

    juce::AudioBuffer<float> tampon (2, 256);
    tampon.clear();
    phase.traiter (tampon, 2, 256);
    ASSERT_FALSE (filtreEnAttente (phase));
    ASSERT_TRUE (attendre ([&] {
        tourner (true);
        return filtreEnAttente (phase);
    }));
}

// In real time the designer hands a changed setting's filter over within 50 ms: its poll plus
// one design. Timed from the request to the designer's own hand-over of that very request.
TEST (PhaseLineaire, EnTempsReelLeNouveauFiltreEstPretEnMoinsDeCinquanteMillisecondes)
{
    using horloge = std::chrono::steady_clock;
    PhaseLineaire phase;
    phase.preparer (48000.0, 256, 2, Reglages {});
    std::vector<double> delais;
    Reglages r;
    for (int pas = 1; pas <= 7; ++pas)
    {
        r.cloches[1].gain = static_cast<float> (2 * pas);
        const auto debut = horloge::now();
        phase.demander (r, 0.0f);
        std::uint64_t numero = 0;
        {
            const juce::SpinLock::ScopedLockType verrou (phase.verrouDemande);
            numero = phase.numeroDemande;
        }
        bool pret = false;
        while (! pret && horloge::now() - debut < std::chrono::seconds (5))
        {
            std::this_thread::yield();
            const juce::SpinLock::ScopedLockType verrou (phase.verrouReponse);
            pret = phase.reponsePrete && phase.numeroReponse == numero;
        }
        ASSERT_TRUE (pret) << "step " << pas;
        delais.push_back (std::chrono::duration<double, std::milli> (horloge::now() - debut).count());
        // Lands anywhere in the designer's next poll.
        std::this_thread::sleep_for (std::chrono::milliseconds (3 * pas));
    }

    std::sort (delais.begin(), delais.end());
    std::printf ("[ delai    ] nouveau filtre pret en %.1f ms (mediane), %.1f a %.1f ms\n", delais[3], delais.front(), delais.back());
    // A sanitised design runs several times slower: there the delay is only reported.
#if ! ESSAI_SANITIZER
    EXPECT_LT (delais[3], 50.0);
#endif
}

// Offline, a knob moving at every block, rendered as fast as the machine goes: every block at
// which the convolution can take a filter gets that of its own settings, designed before the
// block, and renders come out bit-identical however the designer thread is scheduled.
TEST (PhaseLineaire, HorsLigneChaqueBlocLibrePrendLeFiltreDeSesReglages)
{
    const double taux = 48000.0;
    const int bloc = 512, blocs = 200;
    const auto entree = essai::sinus (200.0, taux, blocs * bloc, 0.25);
    const auto reglagesBloc = [] (int b) {
        Reglages r;
        r.graveFreq = 400.0f;
        r.graveGain = 12.0f * static_cast<float> (std::min (b, 100)) / 100.0f;
        return r;
    };

    std::vector<float> premiere;
    for (int rendu = 0; rendu < 3; ++rendu)
    {
        SCOPED_TRACE (rendu);
        PhaseLineaire phase;
        phase.preparer (taux, bloc, 1, reglagesBloc (0));
        std::vector<std::vector<float>> audio { entree };
        int remises = 0;
        for (int b = 0; b < blocs; ++b)
        {
            const bool libre = phase.convolution.peutCharger();
            phase.demander (reglagesBloc (b), 0.0f, true, true);
            float* canal[] = { audio[0].data() + b * bloc };
            juce::AudioBuffer<float> vue (canal, 1, bloc);
            phase.traiter (vue, 1, bloc);
            const bool change = b > 0 && b <= 100;
            // A free convolution and a new setting: the hand-over starts in this very block.
            if (libre && change)
            {
                ASSERT_FALSE (phase.convolution.peutCharger()) << "block " << b;
                ++remises;
            }
        }
        EXPECT_GE (remises, 5);

        const double sinusDb = 20.0 * std::log10 (0.25 / std::sqrt (2.0));
        const int n = blocs * bloc, fenetre = 480;
        EXPECT_NEAR (essai::rmsDb (audio[0], n - fenetre, n), sinusDb + quorvane::Courbe (reglagesBloc (100), taux).gainDb (200.0), 0.1);
        if (rendu == 0)
            premiere = audio[0];
        else
            EXPECT_EQ (essai::ecartMax (audio[0], premiere), 0.0f);
    }
}
