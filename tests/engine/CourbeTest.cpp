/*
 * Checks the computed gain curve in dB against what the audio engine really does and against
 * values known from filter theory. For the first, an impulse goes through a freshly prepared
 * engine, a direct DFT of the output gives the gain at one frequency, and the curve built from the
 * same settings and sample rate must agree within 0.01 dB. The other tests need no audio: they
 * cover flat defaults, the floor at and above half the sample rate, and invalid frequencies or
 * rates.
 */
#include "engine/Courbe.h"
#include "engine/Moteur.h"
#include "engine/OutilsMoteur.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>

using quorvane::Courbe;
using quorvane::Reglages;

namespace
{

// Magnitude in dB of the engine's impulse response at `frequence` (a direct DFT).
double reponseMesuree (const std::vector<float>& impulsion, double frequence, double taux)
{
    std::complex<double> somme;
    // One complex multiplication per sample turns the phasor by a fixed angle, which avoids a sine
    // and a cosine for each. An impulse of 1 followed by zeros sums to 1, so it reads 0 dB.
    const auto rotation = std::polar (1.0, -2.0 * essai::pi * frequence / taux);
    std::complex<double> phaseur = 1.0;
    for (float x : impulsion)
    {
        somme += static_cast<double> (x) * phaseur;
        phaseur *= rotation;
    }
    return 20.0 * std::log10 (std::abs (somme));
}

} // namespace

TEST (Courbe, LesReglagesParDefautSontPlats)
{
    const Courbe c (Reglages {}, 48000.0);
    EXPECT_EQ (c.nombreFormes, 0);
    for (double f : { 0.0, 20.0, 1000.0, 23999.0, 24000.0 })
        EXPECT_EQ (c.gainDb (f), 0.0) << f;
}

TEST (Courbe, SuitLaReponseMesureeDuMoteur)
{
    struct Cas
    {
        const char* nom;
        std::function<void (Reglages&)> regler;
        double taux;
    };
    const Cas cas[] = {
        { "coupe basse 12", [] (Reglages& r) { r.coupeBas = 80.0f; }, 48000 },
        { "coupe basse 24", [] (Reglages& r) { r.coupeBas = 300.0f; r.penteBas = 24; }, 48000 },
        { "coupe haute 12", [] (Reglages& r) { r.coupeHaut = 5000.0f; }, 48000 },
        { "coupe haute 24", [] (Reglages& r) { r.coupeHaut = 12000.0f; r.penteHaut = 24; }, 44100 },
        { "etagere grave", [] (Reglages& r) { r.graveFreq = 120.0f; r.graveGain = 9.0f; }, 48000 },
        { "etagere aigue", [] (Reglages& r) { r.aiguFreq = 6000.0f; r.aiguGain = -7.0f; }, 48000 },
        { "cloche large", [] (Reglages& r) { r.cloches[0] = { 60.0f, 12.0f, 0.3f, false, -30.0f }; }, 48000 },
        { "cloche etroite", [] (Reglages& r) { r.cloches[1] = { 2000.0f, -10.0f, 8.0f, false, -30.0f }; }, 48000 },
        { "cloche haute", [] (Reglages& r) { r.cloches[2] = { 18000.0f, 5.0f, 2.0f, false, -30.0f }; }, 96000 },
        { "volume", [] (Reglages& r) { r.volume = -6.0f; }, 48000 },
        { "tout", [] (Reglages& r) { r = essai::toutEnMarche(); }, 48000 },
    };

    for (const auto& c : cas)
    {
        Reglages r;
        c.regler (r);
        // A new engine for each case keeps the filter memory and settings of the previous one out
        // of the measurement.
        quorvane::Moteur m;
        m.preparer (c.taux, 4096, 1);
        // The response must have died away within these 65536 samples, as whatever lies beyond
        // them is missing from the DFT. They go through as 16 blocks of 4096.
        essai::Canaux impulsion { std::vector<float> (65536, 0.0f) };
        impulsion[0][0] = 1.0f;
        essai::passer (m, impulsion, r, 4096);

        const Courbe courbe (r, c.taux);
        // Steps of a sixth of an octave, a factor of about 1.12, give 60 points from 20 Hz to just
        // under 20 kHz.
        for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 6.0))
        {
            const double attendu = courbe.gainDb (f);
            // Deep in a cut the float samples of the measurement are not precise enough.
            if (attendu > -60.0)
                EXPECT_NEAR (reponseMesuree (impulsion[0], f, c.taux), attendu, 0.01) << c.nom << " " << f;
        }
    }
}

TEST (Courbe, ValeursConnues)
{
    Reglages volume;
    volume.volume = -6.0f;
    const Courbe plat (volume, 48000.0);
    for (double f : { 20.0, 1000.0, 20000.0 })
        EXPECT_NEAR (plat.gainDb (f), -6.0, 1e-9);

    Reglages cloche;
    cloche.cloches[1] = { 1000.0f, 6.0f, 1.0f, false, -30.0f };
    EXPECT_NEAR (Courbe (cloche, 48000.0).gainDb (1000.0), 6.0, 1e-9);

    Reglages coupe;
    coupe.coupeBas = 100.0f;
    coupe.penteBas = 24;
    const Courbe raide (coupe, 48000.0);
    // At its corner frequency the cut is at half power, -3.01 dB.
    EXPECT_NEAR (raide.gainDb (100.0), -10.0 * std::log10 (2.0), 1e-6);
    // The slope is measured well below the corner, between 6.25 and 12.5 Hz. That is one octave,
    // so a 24 dB per octave cut must differ by 24 dB.
    EXPECT_NEAR (raide.gainDb (100.0 / 8.0) - raide.gainDb (100.0 / 16.0), 24.0, 0.1);
}

TEST (Courbe, LaCoupeHauteAnnuleLaFrequenceDeNyquist)
{
    Reglages r;
    r.coupeHaut = 10000.0f;
    const Courbe c (r, 48000.0);
    // The zero at half the sample rate would be minus infinity in dB; the curve stops at -300
    // instead, and frequencies above it give the same value.
    EXPECT_EQ (c.gainDb (24000.0), -300.0);
    EXPECT_EQ (c.gainDb (30000.0), -300.0);
    EXPECT_EQ (c.gainDb (std::numeric_limits<double>::infinity()), -300.0);
}

TEST (Courbe, LesEntreesInvalidesSontRamenees)
{
    const auto r = essai::toutEnMarche();
    const Courbe c (r, 48000.0);
    // Negative and NaN frequencies both read as 0 Hz.
    EXPECT_EQ (c.gainDb (-5.0), c.gainDb (0.0));
    EXPECT_EQ (c.gainDb (std::numeric_limits<double>::quiet_NaN()), c.gainDb (0.0));

    for (double taux : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        const Courbe invalide (r, taux);
        // An unusable rate falls back to 48000, so the whole curve must equal the one built with
        // that rate.
        EXPECT_EQ (invalide.taux, 48000.0) << taux;
        EXPECT_EQ (invalide.gainDb (1000.0), c.gainDb (1000.0)) << taux;
    }
}
