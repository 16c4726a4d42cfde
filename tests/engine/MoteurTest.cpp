/*
 * Runs generated sines, noise and constant signals through the engine and checks both the sound
 * and the engine's own fields. Filter gains are measured in dB, while runs that must match or
 * leave the sound alone are compared for exact equality. Glide tests first play some samples with
 * the old settings, so that the change reaches a running engine. The tests of setting limits call
 * cibles directly, without an engine.
 */
#include "engine/Moteur.h"
#include "engine/OutilsMoteur.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using quorvane::Moteur;
using quorvane::Reglages;

namespace
{

constexpr double pasUnNombre = std::numeric_limits<double>::quiet_NaN();
constexpr double infini = std::numeric_limits<double>::infinity();

// Gain in dB of a steady sine at `frequence` through the engine, measured once settled.
double gainSinus (const Reglages& r, double frequence, double taux = 48000.0)
{
    Moteur m;
    m.preparer (taux, 512, 1);
    const int longueur = static_cast<int> (taux);
    essai::Canaux audio { essai::sinus (frequence, taux, longueur, 0.5) };
    const auto entree = audio[0];
    essai::passer (m, audio, r, 512);
    // Just the second half counts: at 48 kHz, 24000 samples pass before the level is read, well
    // after the filter's start-up transient.
    const int debut = longueur / 2;
    return essai::rmsDb (audio[0], debut, longueur) - essai::rmsDb (entree, debut, longueur);
}

} // namespace

TEST (Moteur, UneClocheDe6DbGagne6DbASaFrequence)
{
    Reglages r;
    // Frequency, gain, Q, dynamic switch and threshold. The probe sits on the bell's centre, where
    // the gain reaches the full 6 dB whatever Q is.
    r.cloches[1] = { 1000.0f, 6.0f, 1.0f, false, -30.0f };
    EXPECT_NEAR (gainSinus (r, 1000.0), 6.0, 0.01);
}

TEST (Moteur, LesCoupuresPerdent3DbASaFrequence)
{
    struct Cas
    {
        bool basse;
        int pente;
        float frequence;
    };
    for (const Cas& c : { Cas { true, 12, 100.0f }, Cas { true, 24, 100.0f }, Cas { false, 12, 5000.0f },
                          Cas { false, 24, 5000.0f } })
    {
        Reglages r;
        if (c.basse)
        {
            r.coupeBas = c.frequence;
            r.penteBas = c.pente;
        }
        else
        {
            r.coupeHaut = c.frequence;
            r.penteHaut = c.pente;
        }
        // A Butterworth cut stands at 20 log10 (0.7071) = -3.0103 dB at its corner for both
        // slopes: the 24 dB pair has Qs of 0.5412 and 1.3066, whose product is again 0.7071.
        EXPECT_NEAR (gainSinus (r, c.frequence), -3.0103, 0.01) << c.basse << " " << c.pente;
    }
}

TEST (Moteur, LesReglagesParDefautLaissentLeSonIntact)
{
    Moteur m;
    m.preparer (48000.0, 512, 2);
    essai::Canaux audio { essai::bruit (3000, 1.0, 1), essai::bruit (3000, 1.0, 2) };
    const auto entree = audio;
    // Blocks of 700 exceed the 512 given to preparer, so settings that do nothing must stay exact
    // there too.
    essai::passer (m, audio, Reglages {}, 700);
    EXPECT_EQ (audio, entree);
}

TEST (Moteur, LesReglagesHorsLimitesSontRamenesDansLeursBornes)
{
    struct Cas
    {
        const char* nom;
        std::function<void (Reglages&)> regler;
        double taux;
        int section;
        double log2Freq, log2Q, gainDb, dosage;
    };
    // Q is compared as log2: a single section has -0.5, and the two halves of a steep cut have
    // -0.886 and 0.386, which add up to -0.5 as well.
    const double qSimple = std::log2 (std::sqrt (0.5));
    const double qPaire1 = std::log2 (1.0 / (2.0 * std::cos (essai::pi / 8.0)));
    const double qPaire2 = std::log2 (1.0 / (2.0 * std::cos (3.0 * essai::pi / 8.0)));
    // Some rows sit in pairs on either side of a limit: a low cut is off at 20.5 Hz and on at
    // 20.6, and a slope of 17 leaves the second section off where 18 turns it on. At 32 kHz an 18
    // kHz bell stops at 15680 Hz, 0.49 of the rate.
    const Cas cas[] = {
        { "coupe basse a 20,5 Hz", [] (Reglages& r) { r.coupeBas = 20.5f; }, 48000, 0, std::log2 (20.5), qSimple, 0, 0 },
        { "coupe basse a 20,6 Hz", [] (Reglages& r) { r.coupeBas = 20.6f; }, 48000, 0, std::log2 (static_cast<double> (20.6f)), qSimple, 0, 1 },
        { "pente 17", [] (Reglages& r) { r.coupeBas = 50.0f; r.penteBas = 17; }, 48000, 1, std::log2 (50.0), qPaire2, 0, 0 },
        { "pente 18", [] (Reglages& r) { r.coupeBas = 50.0f; r.penteBas = 18; }, 48000, 0, std::log2 (50.0), qPaire1, 0, 1 },
        { "pente 18, seconde", [] (Reglages& r) { r.coupeBas = 50.0f; r.penteBas = 18; }, 48000, 1, std::log2 (50.0), qPaire2, 0, 1 },
        { "coupe haute a 19500 Hz", [] (Reglages& r) { r.coupeHaut = 19500.0f; }, 48000, 7, std::log2 (19500.0), qSimple, 0, 0 },
        { "coupe haute a 19499 Hz", [] (Reglages& r) { r.coupeHaut = 19499.0f; }, 48000, 7, std::log2 (19499.0), qSimple, 0, 1 },
        { "coupe haute NaN", [] (Reglages& r) { r.coupeHaut = NAN; }, 48000, 7, std::log2 (1000.0), qSimple, 0, 0 },
        { "coupe basse infinie", [] (Reglages& r) { r.coupeBas = INFINITY; }, 48000, 0, std::log2 (1000.0), qSimple, 0, 1 },
        { "cloche a 18 kHz a 32 kHz", [] (Reglages& r) { r.cloches[0].freq = 18000.0f; }, 32000, 3, std::log2 (15680.0), 0, 0, 0 },
        { "cloche sous 30 Hz", [] (Reglages& r) { r.cloches[0].freq = -5.0f; }, 48000, 3, std::log2 (30.0), 0, 0, 0 },
        { "cloche de Q NaN", [] (Reglages& r) { r.cloches[1].q = NAN; }, 48000, 4, std::log2 (1000.0), std::log2 (0.3), 0, 0 },
        { "cloche de Q 100", [] (Reglages& r) { r.cloches[1].q = 100.0f; }, 48000, 4, std::log2 (1000.0), 3.0, 0, 0 },
        { "cloche de gain NaN", [] (Reglages& r) { r.cloches[2].gain = NAN; }, 48000, 5, std::log2 (4000.0), 0, 0, 0 },
        { "cloche de gain 40 dB", [] (Reglages& r) { r.cloches[2].gain = 40.0f; }, 48000, 5, std::log2 (4000.0), 0, 15, 0 },
        { "grave de gain -40 dB", [] (Reglages& r) { r.graveGain = -40.0f; }, 48000, 2, std::log2 (100.0), qSimple, -15, 0 },
        { "aigu a 1000 Hz", [] (Reglages& r) { r.aiguFreq = 1000.0f; }, 48000, 6, std::log2 (1500.0), qSimple, 0, 0 },
    };

    for (const auto& c : cas)
    {
        Reglages r;
        c.regler (r);
        quorvane::interne::Parametres p[9];
        quorvane::interne::cibles (r, c.taux, p);
        const auto& s = p[c.section];
        EXPECT_NEAR (s.log2Freq, c.log2Freq, 1e-12) << c.nom;
        EXPECT_NEAR (s.log2Q, c.log2Q, 1e-12) << c.nom;
        EXPECT_EQ (s.gainDb, c.gainDb) << c.nom;
        EXPECT_EQ (s.dosage, c.dosage) << c.nom;
    }
}

TEST (Moteur, LeVolumeEstRameneDansSesBornes)
{
    struct Cas
    {
        float volume;
        double attendu;
    };
    // NaN falls back to 0 dB, while minus infinity is held at -48 like any value that is too low;
    // -6.5 is inside the range and passes unchanged.
    for (const Cas& c : { Cas { NAN, 0.0 }, Cas { -100.0f, -48.0 }, Cas { 100.0f, 12.0 }, Cas { -INFINITY, -48.0 },
                          Cas { -6.5f, -6.5 } })
    {
        Reglages r;
        r.volume = c.volume;
        quorvane::interne::Parametres p[9];
        EXPECT_EQ (quorvane::interne::cibles (r, 48000.0, p), c.attendu) << c.volume;
    }
}

TEST (Moteur, UnEchantillonNonFiniNEmpoisonnePasLeBlocSuivant)
{
    for (float mauvais : { NAN, INFINITY, -INFINITY })
    {
        Moteur m;
        m.preparer (48000.0, 512, 2);
        const auto r = essai::toutEnMarche();
        essai::Canaux audio { essai::bruit (512, 0.5, 3), essai::bruit (512, 0.5, 4) };
        // One bad sample, in the first channel alone. The output of this block is not checked; the
        // next block must be finite in both channels.
        audio[0][100] = mauvais;
        essai::passer (m, audio, r, 512);

        essai::Canaux suite { essai::bruit (512, 0.5, 5), essai::bruit (512, 0.5, 6) };
        essai::passer (m, suite, r, 512);
        EXPECT_TRUE (essai::toutFini (suite[0])) << mauvais;
        EXPECT_TRUE (essai::toutFini (suite[1])) << mauvais;
    }
}

TEST (Moteur, DesReglagesFixesDonnentLaMemeSortieQuelleQueSoitLaTailleDesBlocs)
{
    const auto r = essai::toutEnMarche();
    const essai::Canaux entree { essai::bruit (5000, 0.5, 7), essai::bruit (5000, 0.5, 8) };

    Moteur reference;
    reference.preparer (48000.0, 512, 2);
    auto attendu = entree;
    essai::passer (reference, attendu, r, 5000);
    // The 5000 samples leave 8 over after 312 chunks of 16, and the phase must carry that
    // remainder to the next call.
    EXPECT_EQ (reference.phaseMorceau, 5000 % 16);

    // Sizes of 1, 7 and 333 cut across the 16-sample chunks, and 4096 exceeds the 512 given to
    // preparer. The settings stay the same during a run, so no change of target can depend on the
    // block size.
    for (int bloc : { 1, 7, 64, 333, 512, 4096 })
    {
        Moteur m;
        m.preparer (48000.0, 512, 2);
        auto audio = entree;
        essai::passer (m, audio, r, bloc);
        EXPECT_EQ (audio, attendu) << bloc;
    }
}

TEST (Moteur, UnGainGlisseAvecUneConstanteDeTemps5ms)
{
    Moteur m;
    m.preparer (48000.0, 512, 1);
    Reglages r;
    essai::Canaux audio { std::vector<float> (16, 0.25f) };
    // Settles the engine at the default settings, so the gain change below glides rather than
    // being taken as a starting value.
    essai::passer (m, audio, r, 16);

    r.cloches[1].gain = 6.0f;
    // One chunk covers 1 - exp (-1/15) = 0.0645 of the way, so the first leaves the gain at 0.387
    // dB.
    const double pas = 1.0 - std::exp (-16.0 / (0.005 * 48000.0));
    essai::passer (m, audio, r, 16);
    EXPECT_NEAR (m.sections[4].actuel.gainDb, 6.0 * pas, 1e-12);

    // Left: 6 dB times exp(-16 n / 240) after n chunks; the glide snaps once below 1e-5 dB.
    const int morceaux = static_cast<int> (std::ceil (std::log (6.0 / 1e-5) * 0.005 * 48000.0 / 16.0));
    // ln (600000) times 15 is 199.6, hence 200 chunks. One is already done and this loop stops
    // after the 199th, the last at which the glide is still moving.
    for (int n = 2; n < morceaux; ++n)
        essai::passer (m, audio, r, 16);
    EXPECT_TRUE (m.sections[4].enMouvement);
    EXPECT_NE (m.sections[4].actuel.gainDb, 6.0);

    essai::passer (m, audio, r, 16);
    EXPECT_FALSE (m.sections[4].enMouvement);
    EXPECT_EQ (m.sections[4].actuel.gainDb, 6.0);
    EXPECT_NEAR (morceaux * 16 / 48.0, 67.0, 0.5); // ms
}

TEST (Moteur, LeVolumeGlisseParEchantillon)
{
    Moteur m;
    m.preparer (48000.0, 4096, 1);
    Reglages r;
    essai::Canaux audio { std::vector<float> (32, 0.5f) };
    essai::passer (m, audio, r, 32);

    r.volume = -6.0f;
    // ln (600000) times 240 is 3193.1, hence 3194 samples. One fewer is played first, which fits
    // in one block of 4096, and the glide must still be running at its end.
    const int echantillons = static_cast<int> (std::ceil (std::log (6.0 / 1e-5) * 0.005 * 48000.0));
    audio[0].assign (static_cast<size_t> (echantillons - 1), 0.5f);
    essai::passer (m, audio, r, 4096);
    EXPECT_TRUE (m.volumeEnMouvement);
    const double premier = -6.0 * (1.0 - std::exp (-1.0 / 240.0));
    EXPECT_NEAR (audio[0][0], 0.5 * std::pow (10.0, premier / 20.0), 1e-7);

    // The first of these two samples completes the glide; the second plays at the full -6 dB,
    // about 0.2506.
    audio[0].assign (2, 0.5f);
    essai::passer (m, audio, r, 4096);
    EXPECT_FALSE (m.volumeEnMouvement);
    EXPECT_EQ (m.volumeActuel, -6.0);
    EXPECT_NEAR (audio[0][1], 0.5 * std::pow (10.0, -0.3), 1e-7);
}

TEST (Moteur, DeplacerUneClocheA0DbNeGlissePas)
{
    Moteur m;
    m.preparer (48000.0, 512, 2);
    Reglages r;
    essai::Canaux audio { essai::bruit (512, 0.5, 9), essai::bruit (512, 0.5, 10) };
    essai::passer (m, audio, r, 512);

    // The bell's gain stays at 0 dB, so it is inaudible at both positions and the new frequency
    // must apply at once.
    r.cloches[0].freq = 3000.0f;
    r.cloches[0].q = 5.0f;
    const auto entree = audio;
    essai::passer (m, audio, r, 512);
    EXPECT_EQ (audio, entree);
    EXPECT_FALSE (m.sections[3].enMouvement);
    EXPECT_EQ (m.sections[3].actuel.log2Freq, std::log2 (3000.0));
}

TEST (Moteur, ApresReinitialisationLeMoteurRepartCommeNeuf)
{
    const auto r = essai::toutEnMarche();
    Moteur ancien;
    ancien.preparer (48000.0, 512, 2);
    essai::Canaux audio { essai::bruit (1000, 0.5, 11), essai::bruit (1000, 0.5, 12) };
    essai::passer (ancien, audio, Reglages {}, 256);
    essai::passer (ancien, audio, r, 256); // mid-glide and with filled states
    // The glide under way and the filter memory must both go, or the run below would differ from
    // that of the new engine.
    ancien.reinitialiser();

    Moteur neuf;
    neuf.preparer (48000.0, 512, 2);

    const essai::Canaux entree { essai::bruit (1000, 0.5, 13), essai::bruit (1000, 0.5, 14) };
    auto a = entree;
    auto b = entree;
    essai::passer (ancien, a, r, 256);
    essai::passer (neuf, b, r, 256);
    EXPECT_EQ (a, b);
}

TEST (Moteur, AuDelaDeDeuxCanauxSeulsLesDeuxPremiersSontTraites)
{
    const auto r = essai::toutEnMarche();
    essai::Canaux quatre { essai::bruit (700, 0.5, 15), essai::bruit (700, 0.5, 16), essai::bruit (700, 0.5, 17),
                           essai::bruit (700, 0.5, 18) };
    essai::Canaux deux { quatre[0], quatre[1] };
    const auto entree = quatre;

    Moteur m4;
    m4.preparer (48000.0, 512, 4);
    EXPECT_EQ (m4.canaux, 2);
    essai::passer (m4, quatre, r, 350);
    Moteur m2;
    m2.preparer (48000.0, 512, 2);
    essai::passer (m2, deux, r, 350);

    EXPECT_EQ (quatre[0], deux[0]);
    EXPECT_EQ (quatre[1], deux[1]);
    // Channels 2 and 3 must come back exactly as given, and their presence must not alter the
    // first two.
    EXPECT_EQ (quatre[2], entree[2]);
    EXPECT_EQ (quatre[3], entree[3]);
}

TEST (Moteur, LesAppelsInvalidesNeFontRien)
{
    const auto r = essai::toutEnMarche();
    std::vector<float> canal = essai::bruit (64, 0.5, 19);
    const auto entree = canal;
    float* pointeurs[] = { canal.data() };

    Moteur pasPrepare;
    pasPrepare.traiter (pointeurs, 1, 64, r);
    EXPECT_EQ (canal, entree);

    Moteur m;
    m.preparer (48000.0, 512, 1);
    m.traiter (pointeurs, 0, 64, r);
    m.traiter (pointeurs, -3, 64, r);
    m.traiter (pointeurs, 1, 0, r);
    m.traiter (pointeurs, 1, -64, r);
    m.traiter (nullptr, 1, 64, r);
    float* nuls[] = { nullptr, nullptr };
    m.traiter (nuls, 2, 64, r);
    EXPECT_EQ (canal, entree);
    EXPECT_EQ (m.phaseMorceau, 0);
}

TEST (Moteur, UnTauxInvalideVaut48kHz)
{
    for (double taux : { 0.0, -44100.0, pasUnNombre, infini, -infini })
    {
        Moteur m;
        // Block size and channel count are zero as well, and both must be raised to 1.
        m.preparer (taux, 0, 0);
        EXPECT_EQ (m.taux, 48000.0) << taux;
        EXPECT_EQ (m.blocMax, 1);
        EXPECT_EQ (m.canaux, 1);
        // This is 1 - exp (-1/240), the 5 ms constant worked out at 48 kHz, which shows that the
        // fallback rate reached the derived values too.
        EXPECT_NEAR (m.lissage[1], 0.004157998154890041, 1e-15) << taux;

        // The glides still end.
        Reglages r;
        essai::Canaux audio { std::vector<float> (48000, 0.25f) };
        essai::passer (m, audio, r, 48000);
        r.cloches[0].gain = 6.0f;
        // One second is far more than the 67 ms or so that a 6 dB glide needs.
        essai::passer (m, audio, r, 48000);
        EXPECT_FALSE (m.sections[3].enMouvement) << taux;
        EXPECT_TRUE (essai::toutFini (audio[0])) << taux;
    }
}

TEST (Moteur, LesSectionsGlissentIndependammentLesUnesDesAutres)
{
    // Every band moves at once in one engine, or each in its own engine, one after the other.
    const auto depart = Reglages {};
    const auto arrivee = essai::toutEnMarche();
    const auto entree = essai::bruit (6000, 0.5, 24);
    // Each entry brings one band, or the volume, from `a` to `r` and leaves the other settings as
    // they were.
    const std::function<void (Reglages&, const Reglages&)> bandes[] = {
        [] (Reglages& r, const Reglages& a) { r.coupeBas = a.coupeBas; r.penteBas = a.penteBas; },
        [] (Reglages& r, const Reglages& a) { r.graveGain = a.graveGain; },
        [] (Reglages& r, const Reglages& a) { r.cloches[0] = a.cloches[0]; },
        [] (Reglages& r, const Reglages& a) { r.cloches[1] = a.cloches[1]; },
        [] (Reglages& r, const Reglages& a) { r.cloches[2] = a.cloches[2]; },
        [] (Reglages& r, const Reglages& a) { r.aiguGain = a.aiguGain; },
        [] (Reglages& r, const Reglages& a) { r.coupeHaut = a.coupeHaut; r.penteHaut = a.penteHaut; },
        [] (Reglages& r, const Reglages& a) { r.volume = a.volume; },
    };

    // Plays 100 samples with the default settings, then the rest with `vers`, so each change
    // reaches a running engine. The result replaces `audio`, ready to be fed to another engine.
    const auto jouer = [&] (essai::Canaux& audio, const Reglages& vers)
    {
        Moteur m;
        m.preparer (48000.0, 512, 1);
        essai::Canaux debut { std::vector<float> (audio[0].begin(), audio[0].begin() + 100) };
        essai::Canaux suite { std::vector<float> (audio[0].begin() + 100, audio[0].end()) };
        essai::passer (m, debut, depart, 100);
        essai::passer (m, suite, vers, 300);
        std::copy (debut[0].begin(), debut[0].end(), audio[0].begin());
        std::copy (suite[0].begin(), suite[0].end(), audio[0].begin() + 100);
    };

    essai::Canaux ensemble { entree };
    jouer (ensemble, arrivee);

    essai::Canaux uneAUne { entree };
    for (const auto& bande : bandes)
    {
        auto vers = depart;
        bande (vers, arrivee);
        jouer (uneAUne, vers);
    }

    // Not exact, because the chain rounds to float after every engine; the second check makes sure
    // that the bands changed the sound at all.
    EXPECT_LT (essai::ecartMax (ensemble[0], uneAUne[0]), 1e-6f);
    EXPECT_GT (essai::ecartMax (ensemble[0], entree), 0.1f);
}

TEST (Moteur, UnCanalSeulSonneCommeLesDeuxCanauxDUnStereoIdentique)
{
    auto vers = essai::toutEnMarche();
    // A dynamic bell brings the level detector in; with identical channels it must read the same
    // level as with one.
    vers.cloches[0].dynamique = true;
    vers.cloches[0].seuil = -40.0f;
    const auto signal = essai::bruit (5000, 0.5, 25);

    Moteur mono;
    mono.preparer (48000.0, 512, 1);
    essai::Canaux un { signal };
    Moteur stereo;
    stereo.preparer (48000.0, 512, 2);
    essai::Canaux deux { signal, signal };

    // The second pass reuses the output of the first, which the defaults leave intact, and brings
    // in the new settings and the dynamic bell while the engines are running.
    for (const auto& r : { Reglages {}, vers })
    {
        essai::passer (mono, un, r, 700);
        essai::passer (stereo, deux, r, 700);
    }
    EXPECT_EQ (deux[0], un[0]);
    EXPECT_EQ (deux[1], un[0]);
}
