/*
 * Checks the bells whose gain depends on the level of the signal. Tones of known peak go through
 * the engine, and the tests read both the gain measured on the audio and the engine's own state,
 * such as the gain applied, the detector coefficient and the threshold. A bell acts in proportion
 * to how far the level exceeds its threshold, up to 10 dB above it. The engine keeps this state
 * between calls, so several tests process a first signal and then look at how a second one is
 * treated.
 */
#include "engine/Moteur.h"
#include "engine/OutilsMoteur.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>

using quorvane::Moteur;
using quorvane::Reglages;

namespace
{

constexpr double taux = 48000.0;

// Bell 2 at 1 kHz, Q 1, -6 dB, dynamic with a -30 dB threshold.
Reglages clocheDynamique (float gain = -6.0f)
{
    Reglages r;
    r.cloches[1] = { 1000.0f, gain, 1.0f, true, -30.0f };
    return r;
}

// Turns a peak in dB into a linear one: -20 gives 0.1.
double amplitude (double crete)
{
    return std::pow (10.0, crete / 20.0);
}

// Gain in dB on each channel once settled, for sines at the bell frequency.
std::vector<double> gainsEtablis (Moteur& m, const Reglages& r, const std::vector<double>& cretes)
{
    essai::Canaux audio;
    for (double crete : cretes)
        audio.push_back (essai::sinus (1000.0, taux, 48000, amplitude (crete)));
    // The engine overwrites `audio`, so the input is kept to measure the gain against it.
    const auto entree = audio;
    essai::passer (m, audio, r, 256);

    std::vector<double> gains;
    // Only the last quarter of a second is measured, 250 periods of the tone, when the attack is
    // long over.
    for (size_t c = 0; c < audio.size(); ++c)
        gains.push_back (essai::rmsDb (audio[c], 36000, 48000) - essai::rmsDb (entree[c], 36000, 48000));
    return gains;
}

} // namespace

TEST (MoteurDynamique, LaClocheNAgitQueSurLeSeuil)
{
    struct Cas
    {
        double crete, gain, tolerance;
    };
    // Full effect at 10 dB above the threshold, half of it at 5 dB.
    for (const Cas& c : { Cas { -40.0, 0.0, 0.01 }, Cas { -25.0, -3.0, 0.2 }, Cas { -20.0, -6.0, 0.1 },
                          Cas { -10.0, -6.0, 0.01 }, Cas { 0.0, -6.0, 0.01 } })
    {
        Moteur m;
        m.preparer (taux, 512, 1);
        // With the threshold at -30 dB, a peak of -25 is 5 dB above it, which gives half of -6 dB.
        EXPECT_NEAR (gainsEtablis (m, clocheDynamique(), { c.crete })[0], c.gain, c.tolerance) << c.crete;
        EXPECT_NEAR (m.dynamiques[1].gainApplique, c.gain, c.tolerance + 0.05) << c.crete;
    }
}

TEST (MoteurDynamique, LeCanalLePlusFortPiloteLesDeux)
{
    Moteur m;
    m.preparer (taux, 512, 2);
    const auto gains = gainsEtablis (m, clocheDynamique(), { -10.0, -40.0 });
    EXPECT_NEAR (gains[0], -6.0, 0.01);
    // The second channel, at -40 dB, is under the threshold and would stay untouched if each
    // channel had its own detector.
    EXPECT_NEAR (gains[1], -6.0, 0.01);
}

TEST (MoteurDynamique, AttaqueEn5msRelacheEn100ms)
{
    Moteur m;
    m.preparer (taux, 512, 1);
    const auto r = clocheDynamique();
    // After one time constant an exponential has covered 1 - 1/e of its way: about -3.79 dB on the
    // attack, and -2.21 dB left on the release.
    const double apres1TempsDeMontee = -6.0 * (1.0 - std::exp (-1.0));
    const double apres1TempsDeDescente = -6.0 * std::exp (-1.0);

    // Chunks of 16 samples: the envelope moves once per chunk.
    const auto ton = essai::sinus (1000.0, taux, 16 * 1000, amplitude (0.0));
    std::vector<float> morceau (16);
    int morceaux = 0;
    // The tone is read at the running chunk count, which keeps its phase continuous from call to
    // call. It lasts 1000 chunks, so the loops below stop at that count.
    const auto suivant = [&] (bool silence)
    {
        for (int i = 0; i < 16; ++i)
            morceau[static_cast<size_t> (i)] = silence ? 0.0f : ton[static_cast<size_t> (16 * morceaux + i)];
        float* canal[] = { morceau.data() };
        m.traiter (canal, 1, 16, r);
        ++morceaux;
    };

    while (m.dynamiques[1].gainApplique > apres1TempsDeMontee && morceaux < 1000)
        suivant (false);
    // 5 ms is 15 chunks; the detector needs a chunk to hear the tone.
    EXPECT_GE (morceaux, 15);
    EXPECT_LE (morceaux, 17);

    // Plays the rest of the tone, so that the release starts from the full -6 dB.
    while (morceaux < 1000)
        suivant (false);
    EXPECT_NEAR (m.dynamiques[1].gainApplique, -6.0, 1e-6);

    // The count starts again to time the release; silent chunks do not read the tone.
    morceaux = 0;
    while (m.dynamiques[1].gainApplique < apres1TempsDeDescente && morceaux < 1000)
        suivant (true);
    // 100 ms is 300 chunks, plus up to 14 ms for the detector to fall 30 dB to the threshold.
    EXPECT_GE (morceaux, 300);
    EXPECT_LE (morceaux, 345);
}

TEST (MoteurDynamique, LeDetecteurSuitDeuxPeriodesAuPlus10ms)
{
    struct Cas
    {
        float frequence;
        double constante;
    };
    for (const Cas& c : { Cas { 100.0f, 0.01 }, Cas { 200.0f, 0.01 }, Cas { 1000.0f, 0.002 } })
    {
        Moteur m;
        m.preparer (taux, 512, 1);
        auto r = clocheDynamique();
        r.cloches[1].freq = c.frequence;
        essai::Canaux audio { std::vector<float> (16, 0.0f) };
        essai::passer (m, audio, r, 16);
        // The time constant is two periods of the bell, at most 10 ms: 2 ms at 1 kHz, or 96
        // samples, so the coefficient is 1 - exp(-1/96), about 0.0104. At 100 Hz two periods would
        // be 20 ms, and the limit applies.
        EXPECT_NEAR (m.dynamiques[1].coefDetecteur, 1.0 - std::exp (-1.0 / (c.constante * taux)), 1e-12) << c.frequence;
    }
}

TEST (MoteurDynamique, LeSeuilEstRameneDansSesBornes)
{
    struct Cas
    {
        float seuil;
        double attendu;
    };
    for (const Cas& c : { Cas { NAN, -30.0 }, Cas { -100.0f, -60.0 }, Cas { 10.0f, 0.0 }, Cas { -INFINITY, -60.0 },
                          Cas { INFINITY, 0.0 }, Cas { -42.5f, -42.5 } })
    {
        Moteur m;
        m.preparer (taux, 512, 1);
        auto r = clocheDynamique();
        r.cloches[1].seuil = c.seuil;
        essai::Canaux audio { essai::sinus (1000.0, taux, 64, 0.5) };
        essai::passer (m, audio, r, 64);
        EXPECT_EQ (m.dynamiques[1].seuilCible, c.attendu) << c.seuil;
        // On the first block the threshold in use is already the target, with no glide towards it.
        // NaN gives -30, and values outside -60 to 0 take the nearer bound.
        EXPECT_EQ (m.dynamiques[1].seuilActuel, c.attendu) << c.seuil;
        EXPECT_TRUE (essai::toutFini (audio[0])) << c.seuil;
    }
}

TEST (MoteurDynamique, UneClocheDynamiqueA0DbNeChangeRien)
{
    Moteur m;
    m.preparer (taux, 512, 2);
    essai::Canaux audio { essai::bruit (4000, 0.9, 21), essai::bruit (4000, 0.9, 22) };
    const auto entree = audio;
    essai::passer (m, audio, clocheDynamique (0.0f), 300);
    EXPECT_EQ (audio, entree);
    // The bell is still running, so the unchanged audio comes from a neutral filter and not from a
    // bell left out.
    EXPECT_TRUE (m.dynamiques[1].enCours);
}

TEST (MoteurDynamique, EnModeDynamiqueSeulSousLeSeuilRienNeChange)
{
    Moteur m;
    m.dynamiqueSeule = true;
    m.preparer (taux, 512, 2);
    auto r = essai::toutEnMarche();
    r.cloches[1].dynamique = true;
    essai::Canaux audio { essai::sinus (1200.0, taux, 4000, amplitude (-50.0)), essai::bruit (4000, 0.001, 23) };
    const auto entree = audio;
    essai::passer (m, audio, r, 300);
    EXPECT_EQ (audio, entree);
    // The gain is exactly 0, which is what lets the output equal the input to the bit.
    EXPECT_EQ (m.dynamiques[1].gainApplique, 0.0);
}

TEST (MoteurDynamique, EnModeDynamiqueSeulSeuleLaPartDynamiqueEstAppliquee)
{
    // A loud tone at a static bell's frequency: only the dynamic bell may act on it.
    Moteur m;
    m.dynamiqueSeule = true;
    m.preparer (taux, 512, 1);
    auto r = clocheDynamique();
    r.volume = 6.0f;
    // The tone is at 1 kHz, so this cut would lower it and the volume would raise it by 6 dB. A
    // result of -6 dB shows that neither was applied.
    r.coupeHaut = 500.0f;
    r.cloches[0] = { 3000.0f, 12.0f, 1.0f, false, -30.0f };
    const auto gains = gainsEtablis (m, r, { -10.0 });
    EXPECT_NEAR (gains[0], -6.0, 0.01);
}

TEST (MoteurDynamique, CouperLeModeDynamiqueRevientAuGainFixe)
{
    Moteur m;
    m.preparer (taux, 512, 1);
    auto r = clocheDynamique();
    EXPECT_NEAR (gainsEtablis (m, r, { -40.0 })[0], 0.0, 0.01);

    r.cloches[1].dynamique = false;
    // The amount glides to 0 within 1e-6 in ln(1e6) * 15 chunks, and the next chunk ends it.
    const int morceaux = static_cast<int> (std::ceil (std::log (1e6) * 0.005 * taux / 16.0)) + 1;
    // `morceaux` is ceil(13.8155 * 15) + 1 = 209. The first 208 chunks must leave the bell in its
    // dynamic state, and the one after them must end it.
    essai::Canaux audio { std::vector<float> (16 * (morceaux - 1), 0.0f) };
    essai::passer (m, audio, r, 16);
    EXPECT_TRUE (m.dynamiques[1].enCours);
    audio[0].assign (16, 0.0f);
    essai::passer (m, audio, r, 16);
    EXPECT_FALSE (m.dynamiques[1].enCours);
    // The section takes over with the full fixed gain and no glide, so the -40 dB tone, untouched
    // before, is now lowered by 6 dB.
    EXPECT_EQ (m.sections[4].actuel.gainDb, -6.0);
    EXPECT_TRUE (m.sections[4].enService);
    EXPECT_FALSE (m.sections[4].enMouvement);

    EXPECT_NEAR (gainsEtablis (m, r, { -40.0 })[0], -6.0, 0.01);
}

TEST (MoteurDynamique, LeSignalNonFiniResteContenu)
{
    Moteur m;
    m.preparer (taux, 512, 2);
    const auto r = clocheDynamique();
    essai::Canaux audio { essai::sinus (1000.0, taux, 512, 0.5), essai::sinus (1000.0, taux, 512, 0.5) };
    audio[1][37] = NAN;
    audio[0][200] = INFINITY;
    essai::passer (m, audio, r, 512);

    essai::Canaux suite { essai::sinus (1000.0, taux, 4800, 0.5), essai::sinus (1000.0, taux, 4800, 0.5) };
    // The block that held the NaN and the infinity is not checked; what counts is that neither
    // stays in the filter memories or the detector and spoils later blocks.
    essai::passer (m, suite, r, 512);
    EXPECT_TRUE (essai::toutFini (suite[0]));
    EXPECT_TRUE (essai::toutFini (suite[1]));
    EXPECT_TRUE (std::isfinite (m.dynamiques[1].gainApplique));

    // The side chain starts again from silence: a quiet sine lets the bell rise back.
    essai::Canaux calme { essai::sinus (1000.0, taux, 48000, 0.001), essai::sinus (1000.0, taux, 48000, 0.001) };
    essai::passer (m, calme, r, 512);
    // The quiet sine peaks at -60 dB, under the threshold. One second is ten release times, which
    // leaves about 6 * exp(-10), or 0.0003 dB.
    EXPECT_NEAR (m.dynamiques[1].gainApplique, 0.0, 0.01);
}
