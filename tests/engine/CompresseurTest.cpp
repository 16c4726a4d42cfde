/*
 * Checks the compressor alone, with signals whose result can be worked out by hand. A square wave
 * of constant magnitude holds the measured level still, so the settled gain follows from the
 * threshold, ratio and knee. A typical test prepares a fresh compressor at 48 kHz, sends one or
 * more blocks through it, then reads the sound, the inner stages or the meters. Blocks sent to the
 * same object continue from its last state, and several tests build on that.
 */
#include "engine/Compresseur.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using quorvane::Compresseur;
using quorvane::ReglagesComp;

namespace
{

constexpr double taux = 48000.0;

// Every sample at the same magnitude (`niveau` dB), alternating in sign.
std::vector<float> carre (double niveau, int longueur)
{
    std::vector<float> x (static_cast<size_t> (longueur));
    const auto a = static_cast<float> (std::pow (10.0, niveau / 20.0));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = i % 2 == 0 ? a : -a;
    return x;
}

// Sends one mono block through in place: `x` holds the output afterwards, so tests that compare
// with the input copy it first.
void traiter (Compresseur& c, std::vector<float>& x, const ReglagesComp& r, float volume = 0.0f)
{
    float* canaux[] = { x.data() };
    c.traiter (canaux, 1, static_cast<int> (x.size()), r, volume);
}

ReglagesComp enMarche()
{
    ReglagesComp r;
    r.actif = true;
    return r;
}

// The settled reduction in dB for a level `depassement` dB over the threshold, with a knee from -3
// to +3 dB. At the threshold with ratio 4 it is 0.75 * 9 / 12 = 0.5625 dB.
double reductionStatique (double depassement, double ratio)
{
    const double pente = 1.0 - 1.0 / ratio;
    if (depassement <= -3.0)
        return 0.0;
    if (depassement >= 3.0)
        return depassement * pente;
    return pente * std::pow (depassement + 3.0, 2.0) / 12.0;
}

} // namespace

// -10 dB is 8 dB over the -18 dB threshold, and ratio 4 removes three quarters of that, 6 dB. The
// first stage gets there in a single sample because it rises without delay.
TEST (Compresseur, HuitDbDeDepassementAuRatio4Reduisent6Db)
{
    Compresseur c;
    c.preparer (taux);
    const auto r = enMarche(); // -18 dB, 4:1, 10 ms

    auto x = carre (-10.0, 1);
    traiter (c, x, r);
    EXPECT_NEAR (c.etage1, 6.0, 1e-5);

    // The second stage follows with the 10 ms attack: 480 samples is one time constant.
    x = carre (-10.0, 479);
    traiter (c, x, r);
    EXPECT_NEAR (c.etage2, 6.0 * (1.0 - std::exp (-1.0)), 1e-4);

    // One more second is 100 attack time constants, so the second stage has settled and the output
    // is -10 - 6 = -16 dB.
    x = carre (-10.0, 48000);
    traiter (c, x, r);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (x.back())), -16.0, 1e-4);
    EXPECT_NEAR (c.reductionActuelle.load(), 6.0f, 1e-4f);
}

TEST (Compresseur, LeGenouSuitSaCourbe)
{
    // The excesses cover both sides of the knee, its two edges and its inside. One sample is
    // enough to read the first stage, and each pair gets a new compressor, since a used one would
    // fall only at the release's pace.
    for (double ratio : { 2.0, 4.0, 20.0 })
        for (double depassement : { -4.0, -3.0, -1.5, 0.0, 1.0, 3.0, 5.0 })
        {
            Compresseur c;
            c.preparer (taux);
            auto r = enMarche();
            r.ratio = static_cast<float> (ratio);
            auto x = carre (-18.0 + depassement, 1);
            traiter (c, x, r);
            EXPECT_NEAR (c.etage1, reductionStatique (depassement, ratio), 1e-5) << ratio << " " << depassement;
        }
    EXPECT_DOUBLE_EQ (reductionStatique (0.0, 4.0), 0.75 * 0.75);
}

// With 6 dB of volume the level counts as -16 - 6 = -22 dB, 4 dB under the threshold and so below
// the knee. The output must equal the input exactly, which also shows that the volume is not
// applied to the sound here.
TEST (Compresseur, LeSeuilPorteSurLeNiveauAvantLeVolume)
{
    Compresseur c;
    c.preparer (taux);
    auto x = carre (-16.0, 4800);
    const auto entree = x;
    traiter (c, x, enMarche(), 6.0f);
    EXPECT_EQ (x, entree);
    EXPECT_EQ (c.reductionActuelle.load(), 0.0f);
}

// With no mix the gain factor is exactly 1, so the 12 dB of gain must vanish too and the
// comparison can be exact. The detector still runs and feeds the meters.
TEST (Compresseur, SansMelangeLeSonPasseIntactMaisLesMesuresComptent)
{
    Compresseur c;
    c.preparer (taux);
    auto r = enMarche();
    r.mix = 0.0f;
    r.gain = 12.0f;
    auto x = essai::bruit (4800, 0.9, 31);
    const auto entree = x;
    traiter (c, x, r);
    EXPECT_EQ (x, entree);
    EXPECT_GT (c.reductionActuelle.load(), 0.0f);
    EXPECT_GT (c.sommeReduction.exchange (0.0), 0.0);
    EXPECT_GT (c.nombreReduction.exchange (0.0), 4000.0);
    EXPECT_GT (c.maxReduction.exchange (0.0f), 0.0f);
}

TEST (Compresseur, EteintDesLeDebutIlNeTouchePasAuSon)
{
    Compresseur c;
    c.preparer (taux);
    // 0 dB is 18 dB over the default threshold and would lose 13.5 dB if the compressor were on,
    // so an unchanged block means it really is off.
    auto x = carre (0.0, 4800);
    const auto entree = x;
    traiter (c, x, ReglagesComp {});
    EXPECT_EQ (x, entree);
    EXPECT_EQ (c.reductionActuelle.load(), 0.0f);
    EXPECT_EQ (c.nombreReduction.load(), 0.0);
    EXPECT_EQ (c.maxReduction.load(), 0.0f);
}

// Fading out takes ln(1e7) * 240, about 3868.3 samples, so the second block has 3870. With the
// factor at exactly 0, the third must pass unchanged and leave both stages and the meter at zero.
TEST (Compresseur, EteintEnCoursDeRouteIlSEfface)
{
    Compresseur c;
    c.preparer (taux);
    auto x = carre (-6.0, 4800);
    traiter (c, x, enMarche());

    // The on/off factor fades with 5 ms and snaps within 1e-7: ln(1e7) * 240 samples.
    x = carre (-6.0, static_cast<int> (std::ceil (std::log (1e7) * 240.0)) + 1);
    traiter (c, x, ReglagesComp {});
    EXPECT_EQ (c.actifLisse, 0.0);

    x = carre (-6.0, 480);
    const auto entree = x;
    traiter (c, x, ReglagesComp {});
    EXPECT_EQ (x, entree);
    EXPECT_EQ (c.etage1, 0.0);
    EXPECT_EQ (c.etage2, 0.0);
    EXPECT_EQ (c.reductionActuelle.load(), 0.0f);
}

// The detector keeps its state, so one bad sample let into it would spoil every later one in both
// channels. The sample itself stays not a number in the output and is replaced by 0 before the
// rest is checked.
TEST (Compresseur, UnEchantillonNonNumeriqueNeGateQueLuiMeme)
{
    Compresseur c;
    c.preparer (taux);
    std::vector<float> gauche = essai::bruit (2000, 0.9, 32);
    std::vector<float> droite = essai::bruit (2000, 0.9, 33);
    gauche[10] = std::numeric_limits<float>::quiet_NaN();
    float* canaux[] = { gauche.data(), droite.data() };
    c.traiter (canaux, 2, 2000, enMarche(), 0.0f);

    EXPECT_TRUE (std::isnan (gauche[10]));
    gauche[10] = 0.0f;
    EXPECT_TRUE (essai::toutFini (gauche));
    EXPECT_TRUE (essai::toutFini (droite));
    EXPECT_TRUE (std::isfinite (c.reductionActuelle.load()));
    EXPECT_TRUE (std::isfinite (c.sommeReduction.load()));
}

// The left channel is 12 dB over the threshold and asks for 9 dB. The right one, 22 dB under it,
// would be left alone by itself but must drop by the same 9 dB. 4800 samples are 10 attack time
// constants, which leaves about 0.0004 dB to go.
TEST (Compresseur, LesCanauxSontLies)
{
    Compresseur c;
    c.preparer (taux);
    auto gauche = carre (-6.0, 4800);
    auto droite = carre (-40.0, 4800);
    const auto calme = droite;
    float* canaux[] = { gauche.data(), droite.data() };
    c.traiter (canaux, 2, 4800, enMarche(), 0.0f);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (droite.back() / calme.back())), -9.0, 1e-3);
}

TEST (Compresseur, LesMesuresSeLisentEtSeRemettentAZeroParEchange)
{
    Compresseur c;
    c.preparer (taux);
    auto x = carre (-10.0, 48000);
    traiter (c, x, enMarche());
    x = carre (-10.0, 4800);
    traiter (c, x, enMarche()); // settled at 6 dB

    // Throws away what the attack phase added, so the next block measures settled samples only:
    // 4800 samples of 6 dB, a mean of 6.
    c.sommeReduction.exchange (0.0);
    c.nombreReduction.exchange (0.0);
    c.maxReduction.exchange (0.0f);
    x = carre (-10.0, 4800);
    traiter (c, x, enMarche());
    const double somme = c.sommeReduction.exchange (0.0);
    const double nombre = c.nombreReduction.exchange (0.0);
    EXPECT_EQ (nombre, 4800.0);
    EXPECT_NEAR (somme / nombre, 6.0, 1e-4);
    EXPECT_NEAR (c.maxReduction.exchange (0.0f), 6.0f, 1e-4f);

    EXPECT_EQ (c.sommeReduction.exchange (0.0), 0.0);
    EXPECT_EQ (c.nombreReduction.exchange (0.0), 0.0);
    EXPECT_EQ (c.maxReduction.exchange (0.0f), 0.0f);

    // Silence (or anything 60 dB under the threshold's reference) counts no sample, but the
    // largest reduction still follows the releasing stage.
    x.assign (480, 0.0f);
    traiter (c, x, enMarche());
    EXPECT_EQ (c.sommeReduction.exchange (0.0), 0.0);
    EXPECT_EQ (c.nombreReduction.exchange (0.0), 0.0);
    EXPECT_NEAR (c.maxReduction.exchange (0.0f), 6.0f, 0.01f);
}

TEST (Compresseur, LesReglagesHorsLimitesSontRamenes)
{
    struct Cas
    {
        const char* nom;
        // Changes the setting under test on top of enMarche, which leaves the others at their
        // defaults.
        std::function<void (ReglagesComp&)> regler;
        // Most levels lie 8 dB over the threshold that applies after clamping: -32 dB for -40 dB,
        // 8 dB for 0 dB. A ratio of 100 then becomes 20 and removes 8 * 0.95 = 7.6 dB, and a gain
        // of 40 dB becomes 24 and gives -6 + 24 = 18 dB.
        double niveau;
        double gainDb; // settled, at this input level
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Cas cas[] = {
        { "seuil NaN vaut 0 dB", [=] (ReglagesComp& r) { r.seuil = float (nan); }, 8.0, -6.0 },
        { "seuil sous -40 dB", [] (ReglagesComp& r) { r.seuil = -100.0f; }, -32.0, -6.0 },
        { "seuil au-dessus de 0 dB", [] (ReglagesComp& r) { r.seuil = 10.0f; }, 8.0, -6.0 },
        { "ratio NaN vaut 1", [=] (ReglagesComp& r) { r.ratio = float (nan); }, 0.0, 0.0 },
        { "ratio sous 1", [] (ReglagesComp& r) { r.ratio = 0.25f; }, 0.0, 0.0 },
        { "ratio au-dessus de 20", [] (ReglagesComp& r) { r.ratio = 100.0f; }, -10.0, -7.6 },
        { "gain NaN vaut 0 dB", [=] (ReglagesComp& r) { r.gain = float (nan); }, -10.0, -6.0 },
        { "gain negatif", [] (ReglagesComp& r) { r.gain = -10.0f; }, -10.0, -6.0 },
        { "gain au-dessus de 24 dB", [] (ReglagesComp& r) { r.gain = 40.0f; }, -10.0, 18.0 },
        { "melange NaN vaut 0", [=] (ReglagesComp& r) { r.mix = float (nan); }, -10.0, 0.0 },
        { "melange au-dessus de 100", [] (ReglagesComp& r) { r.mix = 400.0f; }, -10.0, -6.0 },
        { "temps NaN", [=] (ReglagesComp& r) { r.attaque = r.relache = float (nan); }, -10.0, -6.0 },
    };

    for (const auto& k : cas)
    {
        Compresseur c;
        c.preparer (taux);
        auto r = enMarche();
        k.regler (r);
        auto x = carre (k.niveau, 48000);
        const auto entree = x;
        traiter (c, x, r);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (x.back() / entree.back())), k.gainDb, 1e-3) << k.nom;
    }
}

TEST (Compresseur, LesTempsSontRamenesDansLeursBornes)
{
    struct Cas
    {
        float attaque;
        // The time constant expected once the attack is clamped: 1000 ms becomes 0.1 s, while 30
        // ms is within the limits and stays.
        double secondes;
    };
    for (const Cas& k : { Cas { NAN, 0.01 }, Cas { 0.0f, 0.0001 }, Cas { 1000.0f, 0.1 }, Cas { 30.0f, 0.03 } })
    {
        Compresseur c;
        c.preparer (taux);
        auto r = enMarche();
        r.attaque = k.attaque;
        // About one time constant, rounded up to whole samples: 0.1 ms is 4.8 samples, so 5 are
        // sent. The expected value uses n itself, so the rounding does not disturb it.
        const int n = static_cast<int> (std::ceil (k.secondes * taux));
        auto x = carre (-10.0, n);
        traiter (c, x, r);
        EXPECT_NEAR (c.etage2, 6.0 * (1.0 - std::exp (-n / (k.secondes * taux))), 1e-4) << k.attaque;
    }

    for (float relache : { NAN, 1.0f, 5000.0f })
    {
        Compresseur c;
        c.preparer (taux);
        auto r = enMarche();
        r.relache = relache;
        auto x = carre (-10.0, 48000);
        traiter (c, x, r);
        const double avant = c.etage1;
        // One silent sample makes the first stage take a single release step towards 0, which
        // gives away the time constant in use.
        x.assign (1, 0.0f);
        traiter (c, x, r);
        // A value that is not a number fails every comparison and would end up at 1 s, so it is
        // tested first.
        const double limite = std::isnan (relache) ? 0.12 : relache < 10.0f ? 0.01 : 1.0;
        EXPECT_NEAR (c.etage1, avant * std::exp (-1.0 / (limite * taux)), 1e-12) << relache;
    }
}

TEST (Compresseur, UnTauxInvalideVaut48kHzEtLesAppelsVidesNeFontRien)
{
    for (double t : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        Compresseur c;
        c.preparer (t);
        EXPECT_EQ (c.taux, 48000.0) << t;
        EXPECT_NEAR (c.lissage, 0.004157998154890041, 1e-15) << t;
    }

    // Not prepared on purpose: no channels, no samples, a null array and a null first channel must
    // all return early. `premier` staying true means the first real block will still take its
    // settings at once instead of gliding to them.
    Compresseur c;
    auto x = carre (0.0, 64);
    const auto entree = x;
    float* canaux[] = { x.data() };
    float* nuls[] = { nullptr };
    c.traiter (canaux, 0, 64, enMarche(), 0.0f);
    c.traiter (canaux, 1, 0, enMarche(), 0.0f);
    c.traiter (nullptr, 1, 64, enMarche(), 0.0f);
    c.traiter (nuls, 1, 64, enMarche(), 0.0f);
    EXPECT_EQ (x, entree);
    EXPECT_TRUE (c.premier);
}
