/*
 * Checks two results of the loudness analyser: the gated loudness of a list of block energies, and
 * how a spectrum's energy splits over six bands. Both first get hand-made input whose answer can
 * be worked out on paper, then real sines sent through preparer and ajouter, in that order, so
 * that the analyser builds its own blocks and spectra. Band shares are in dB relative to the sum
 * over the bands, with -40 both as the floor and as the value when the spectrum is invalid.
 */
#include "analysis/Analyseur.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using melvorn::Analyseur;

namespace
{

// -0.691 is the offset of the BS.1770 loudness formula: an energy of 1.0 reads -0.691 LUFS and
// 0.05 reads -13.70.
double lufs (double energie)
{
    return 10.0 * std::log10 (energie) - 0.691;
}

// Consecutive tones of (level dBFS, seconds) on both channels, as the EBU loudness test
// signals are built.
double gatingDesPaliers (std::initializer_list<std::pair<double, double>> paliers)
{
    const double taux = 48000.0;
    Analyseur a;
    a.preparer (taux, 2);
    for (const auto& [niveau, secondes] : paliers)
    {
        // The level becomes a peak amplitude: -20 dBFS gives 0.1. With the same sine in both
        // channels, two mean squares of half the squared amplitude add up to the whole, which is
        // why a tone at -23 dBFS reads about -23 LUFS.
        const auto x = essai::sinus (1000.0, taux, static_cast<int> (secondes * taux), std::pow (10.0, niveau / 20.0));
        a.ajouter (x.data(), x.data(), static_cast<int> (x.size()));
    }
    return Analyseur::gating (a.blocs400, -10.0);
}

// A prepared analyser's band shares for a spectrum with `energie` in the given bins.
melvorn::Mesures parts (double taux, std::initializer_list<std::pair<int, double>> raies)
{
    Analyseur a;
    a.preparer (taux, 1);
    std::vector<double> spectre (static_cast<size_t> (a.moitieFft), 0.0);
    for (const auto& [bin, energie] : raies)
        spectre[static_cast<size_t> (bin)] += energie;
    melvorn::Mesures m;
    a.remplirSpectre (m, spectre);
    return m;
}

} // namespace

TEST (Gating, LesPortesAbsolueEtRelativeEcartentLesBlocsFaibles)
{
    // A NaN block must be left out: one let into the mean would turn the whole reading into NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double moinsInfini = -std::numeric_limits<double>::infinity();
    struct Cas
    {
        std::vector<double> energies;
        double attendu;
    };
    const Cas cas[] = {
        // 1e-12 is below -70 LUFS.
        { { 1.0, 1e-12 }, lufs (1.0) },
        // Both pass -70; the mean reads -3.49 and 0.05 (-13.7) falls under -13.49.
        { { 1.0, 0.05 }, lufs (1.0) },
        // 0.2 (-7.68) stays above the relative gate of the mean (-12.91).
        { { 1.0, 0.2 }, lufs (0.6) },
        { { 1.0, nan, 1.0 }, lufs (1.0) },
        { { 1e-8, 1e-9 }, moinsInfini },
        { {}, moinsInfini },
    };
    for (const auto& c : cas)
    {
        const double l = Analyseur::gating (c.energies, -10.0);
        // Infinities need EXPECT_EQ: -inf minus -inf is NaN, which is within no tolerance.
        if (std::isinf (c.attendu))
            EXPECT_EQ (l, c.attendu);
        else
            EXPECT_NEAR (l, c.attendu, 1e-9);
    }
}

TEST (Gating, LesSignauxDeLaNormeLisent23LUFS)
{
    // The mean over all 80 s is about -24.2, so the relative gate sits near -34.2 and drops the
    // -36 tones.
    EXPECT_NEAR (gatingDesPaliers ({ { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }), -23.0, 0.1);
    // Here the gate, near -33, keeps everything and the result is the mean power: (40 x 0.00251 +
    // 20.1 x 0.01) / 60.1 = 0.00502, or -23.
    EXPECT_NEAR (gatingDesPaliers ({ { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }), -23.0, 0.1);
}

TEST (PartsDeBandes, LesLimitesTombentSurLesBinsAttendus)
{
    // At 48 kHz with 4096 points, f lands on bin round(f * 4096 / 48000).
    const int limites[7] = { 2, 5, 13, 34, 171, 512, 1195 };
    const double frequences[7] = { 20, 60, 150, 400, 2000, 6000, 14000 };
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ (limites[i], static_cast<int> (std::lround (frequences[i] * 4096.0 / 48000.0)));

    // The same bins at 96 and 192 kHz, where the FFT grows with the rate.
    for (double taux : { 48000.0, 96000.0, 192000.0 })
    {
        for (int bin : { 1, 2, 3, 5, 13, 34, 100, 171, 512, 1195, 1196 })
        {
            // Bands include both their limits, so a shared limit bin counts in two. Bin 5 belongs
            // to bands 0 and 1: the sum over the bands is 2 and each gets 1/2, or -3.01 dB. Bins 1
            // and 1196 belong to none, which leaves the spectrum invalid.
            int couvrantes = 0;
            for (int b = 0; b < 6; ++b)
                couvrantes += limites[b] <= bin && bin <= limites[b + 1];
            const auto m = parts (taux, { { bin, 1.0 } });
            SCOPED_TRACE (testing::Message() << taux << " Hz, bin " << bin);
            EXPECT_EQ (m.spectreValide, couvrantes > 0);
            for (int b = 0; b < 6; ++b)
            {
                const bool dedans = limites[b] <= bin && bin <= limites[b + 1];
                EXPECT_NEAR (m.bandes[b], dedans ? 10.0 * std::log10 (1.0 / couvrantes) : -40.0, 1e-9) << "band " << b;
            }
        }
    }
}

TEST (PartsDeBandes, AuDessusDuNyquistUneBandeResteVide)
{
    // At 12 kHz (1024 points, 511 bins kept) "Aigus" starts beyond the last bin.
    const auto m = parts (12000.0, { { 511, 1.0 } });
    // Bin 511 is 5988 Hz, inside band 4, which takes the whole energy and so reads 0 dB.
    EXPECT_TRUE (m.spectreValide);
    EXPECT_EQ (m.bandes[4], 0.0);
    EXPECT_EQ (m.bandes[5], -40.0);
}

TEST (PartsDeBandes, LesPartsSontRelativesEtLimiteesA40)
{
    const auto m = parts (48000.0, { { 100, 1.0 }, { 300, 0.01 }, { 3, 1e-5 } });
    const double total = 1.0 + 0.01 + 1e-5;
    EXPECT_NEAR (m.bandes[3], 10.0 * std::log10 (1.0 / total), 1e-9);
    EXPECT_NEAR (m.bandes[4], 10.0 * std::log10 (0.01 / total), 1e-9);
    // Bin 3 holds about -50 dB of the total and is raised to the floor, the same value as band 1,
    // which holds nothing.
    EXPECT_EQ (m.bandes[0], -40.0);
    EXPECT_EQ (m.bandes[1], -40.0);
}

TEST (PartsDeBandes, UnSpectreMuetOuNonNumeriqueNEstPasValide)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Silence, NaN and infinity give no usable total. The finite energy in bin 300 must not rescue
    // the last case.
    for (const auto& m : { parts (48000.0, {}), parts (48000.0, { { 100, nan } }), parts (48000.0, { { 100, inf }, { 300, 1.0 } }) })
    {
        EXPECT_FALSE (m.spectreValide);
        for (double b : m.bandes)
            EXPECT_EQ (b, -40.0);
    }
}

TEST (PartsDeBandes, UnSinusNOccupeQueSaBande)
{
    struct Cas
    {
        double taux, frequence;
        int bande;
    };
    for (const Cas c : { Cas { 44100, 1000, 3 }, Cas { 48000, 4000, 4 }, Cas { 96000, 250, 2 }, Cas { 48000, 9000, 5 } })
    {
        Analyseur a;
        a.preparer (c.taux, 2);
        const auto x = essai::sinus (c.frequence, c.taux, static_cast<int> (2.0 * c.taux), 0.5);
        a.ajouter (x.data(), x.data(), static_cast<int> (x.size()));
        ASSERT_GT (a.trames, 0);

        for (const auto* spectre : { &a.lisseMilieu, &a.sommeMilieu })
        {
            melvorn::Mesures m;
            a.remplirSpectre (m, *spectre);
            SCOPED_TRACE (testing::Message() << c.taux << " Hz, " << c.frequence << " Hz");
            EXPECT_TRUE (m.spectreValide);
            for (int b = 0; b < 6; ++b)
            {
                // Within 1e-4 of 0 dB, at most about 2.3e-5 of the energy lies in the other bands.
                if (b == c.bande)
                    EXPECT_NEAR (m.bandes[b], 0.0, 1e-4);
                else
                    EXPECT_EQ (m.bandes[b], -40.0) << "band " << b;
            }
        }
    }
}
