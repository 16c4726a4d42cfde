/*
 * Runs noise and sines through the rational resampler and checks its delay, pass band, image
 * rejection and handling of bad input. preparer sets the L/M ratio and designs the filter; traiter
 * then appends to the output vector whatever has become computable and keeps its state for the
 * next call. Output s needs 32 inputs beyond its own position, and several expected sizes follow
 * from that.
 */
#include "analysis/Reechantillonneur.h"
#include "helpers/Allocations.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <new>
#include <random>

namespace
{

// Nothing flushes the converter at the end, so the outputs that wait for 32 further inputs are
// missing from the result.
std::vector<float> convertir (int l, int m, const std::vector<float>& entree)
{
    melvorn::Reechantillonneur r;
    r.preparer (l, m);
    std::vector<float> sortie;
    r.traiter (entree.data(), static_cast<int> (entree.size()), sortie);
    return sortie;
}

// For amplitude ratios, not powers: -80 dB is a factor of 10000.
double db (double rapport)
{
    return 20.0 * std::log10 (rapport);
}

} // namespace

TEST (Reechantillonneur, UnSurUnEstUnRetardDe32Echantillons)
{
    const auto entree = essai::bruit (500, 1.0, 7);
    melvorn::Reechantillonneur r;
    r.preparer (1, 1);
    std::vector<float> sortie;

    r.traiter (entree.data(), 32, sortie);
    EXPECT_TRUE (sortie.empty());
    r.traiter (entree.data() + 32, 468, sortie);

    ASSERT_EQ (sortie.size(), 468u);
    // The delay only postpones delivery: sortie[s] lines up with entree[s], and it is the last 32
    // inputs that have not come out.
    for (size_t s = 0; s < sortie.size(); ++s)
        ASSERT_NEAR (sortie[s], entree[s], 1e-6) << "sortie " << s;
}

TEST (Reechantillonneur, Le44100Vers48000PasseJusqua20kHz)
{
    const double entreeHz = 44100.0, sortieHz = 48000.0;
    for (double f : { 100.0, 1000.0, 10000.0, 16000.0, 20000.0 })
    {
        // 60000 inputs give 65272 outputs, ((60000 - 32) x 160 + 146) / 147 rounded down, enough
        // for the measuring window below.
        const auto sortie = convertir (160, 147, essai::sinus (f, entreeHz, 60000, 0.5));
        const double gain = essai::amplitude (sortie, f, sortieHz, 1000, 60000) / 0.5;
        EXPECT_NEAR (db (gain), 0.0, 0.01) << f << " Hz";
    }
}

TEST (Reechantillonneur, Le44100Vers48000RejetteAuDessusDe24kHz)
{
    // A tone f at 44.1 kHz leaves images at 44.1k - f and 44.1k + f once interpolated; the
    // filter must hold them 80 dB down, wherever the decimation to 48 kHz folds them.
    const double entreeHz = 44100.0, sortieHz = 48000.0;
    for (double f : { 4000.0, 8000.0, 12000.0, 16000.0, 20000.0 })
    {
        const auto sortie = convertir (160, 147, essai::sinus (f, entreeHz, 60000, 0.5));
        const double ton = essai::amplitude (sortie, f, sortieHz, 1000, 60000);
        for (double image : { entreeHz - f, entreeHz + f })
        {
            ASSERT_GE (image, 24000.0);
            // Distance to the nearest multiple of 48 kHz, which is where decimation puts the
            // image. For a 4 kHz tone, 40100 Hz lands on 7900 Hz and 48100 Hz on 100 Hz.
            const double repli = std::abs (image - sortieHz * std::round (image / sortieHz));
            const double residu = essai::amplitude (sortie, repli, sortieHz, 1000, 60000);
            EXPECT_LT (db (residu / ton), -80.0) << "ton " << f << " Hz, image " << image << " Hz";
        }
    }
}

TEST (Reechantillonneur, UnSurDeuxCoupeALaMoitieDuNyquistDEntree)
{
    const double entreeHz = 384000.0, sortieHz = 192000.0;
    const auto passe = convertir (1, 2, essai::sinus (40000.0, entreeHz, 80000, 0.5));
    EXPECT_EQ (passe.size(), (80000u - 32u + 1u) / 2u);
    EXPECT_NEAR (db (essai::amplitude (passe, 40000.0, sortieHz, 500, 39000) / 0.5), 0.0, 0.01);

    // 130 kHz is above the output's Nyquist frequency and would fold to 62 kHz.
    const auto rejete = convertir (1, 2, essai::sinus (130000.0, entreeHz, 80000, 0.5));
    EXPECT_LT (db (essai::amplitude (rejete, 62000.0, sortieHz, 500, 39000) / 0.5), -80.0);
}

TEST (Reechantillonneur, LeDecoupageNeChangeJamaisLaSortie)
{
    struct Cas
    {
        int l, m;
    };
    const auto entree = essai::bruit (20000, 1.0, 3);
    for (const Cas c : { Cas { 160, 147 }, Cas { 1, 2 }, Cas { 3, 2 }, Cas { 80, 147 }, Cas { 1, 1 } })
    {
        const auto dUnCoup = convertir (c.l, c.m, entree);

        melvorn::Reechantillonneur r;
        r.preparer (c.l, c.m);
        std::vector<float> parMorceaux;
        // The fixed seed restarts for each ratio, so a failure can be reproduced.
        std::mt19937 alea (11);
        // Sizes from -3 to 0 are drawn on purpose: such calls must change nothing, and lus does
        // not advance for them.
        std::uniform_int_distribution<int> taille (-3, 700);
        size_t lus = 0;
        while (lus < entree.size())
        {
            const int k = std::min (taille (alea), static_cast<int> (entree.size() - lus));
            r.traiter (entree.data() + lus, k, parMorceaux);
            lus += static_cast<size_t> (std::max (0, k));

            // Output s is due once input floor(s M / L) + 32 has arrived.
            const auto e = static_cast<std::int64_t> (lus);
            // This is (e - 32) L / M rounded up. At 160/147 with 100 inputs, 68 x 160 / 147 is
            // 74.01, so 75 outputs are due.
            const std::int64_t attendues = e <= 32 ? 0 : ((e - 32) * c.l + c.m - 1) / c.m;
            ASSERT_EQ (r.sorties, attendues) << c.l << "/" << c.m << " after " << e;
        }
        ASSERT_EQ (parMorceaux.size(), dUnCoup.size()) << c.l << "/" << c.m;
        // No tolerance: cutting the input differently must not alter a single sample.
        EXPECT_EQ (essai::ecartMax (parMorceaux, dUnCoup), 0.0f) << c.l << "/" << c.m;
    }
}

TEST (Reechantillonneur, LesEchantillonsNonFinisEntrentCommeDuSilence)
{
    auto entree = essai::sinus (1000.0, 44100.0, 4000, 0.5);
    auto attendu = entree;
    for (int i = 1000; i < 1010; ++i)
    {
        // Cycles through the three kinds: 1000 is +infinity, 1001 is -infinity, 1002 is NaN. One
        // of them left in the filter's history would spoil every output that reads it.
        entree[static_cast<size_t> (i)] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                     : (i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                                                   : -std::numeric_limits<float>::infinity());
        attendu[static_cast<size_t> (i)] = 0.0f;
    }
    const auto sortie = convertir (160, 147, entree);
    EXPECT_TRUE (essai::toutFini (sortie));
    EXPECT_EQ (essai::ecartMax (sortie, convertir (160, 147, attendu)), 0.0f);
}

TEST (Reechantillonneur, RienNeSortSansPreparationNiEntree)
{
    const float x[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    std::vector<float> sortie;
    melvorn::Reechantillonneur neuf;
    neuf.traiter (x, 4, sortie);
    EXPECT_TRUE (sortie.empty());

    melvorn::Reechantillonneur r;
    // Factors below 1 are raised to 1, which gives the plain 1/1 converter.
    r.preparer (0, -5);
    EXPECT_EQ (r.interpolation, 1);
    EXPECT_EQ (r.decimation, 1);
    r.traiter (x, 0, sortie);
    r.traiter (x, -4, sortie);
    r.traiter (nullptr, 4, sortie);
    // A zero count, a negative count and a null pointer must not even advance the input counter,
    // or later outputs would shift.
    EXPECT_EQ (r.entrees, 0);
    EXPECT_TRUE (sortie.empty());
}

TEST (Reechantillonneur, UneConceptionSansMemoireGardeLeFiltrePrecedent)
{
    melvorn::Reechantillonneur r;
    r.preparer (3, 2);
    // This copy allocates too, so it has to be taken before the failure is armed for this thread's
    // next allocation.
    const auto avant = r.coefficients;

    essai::echouerProchaineAllocation (juce::Thread::getCurrentThreadId());
    EXPECT_THROW (r.preparer (160, 147), std::bad_alloc);

    // Still the 3/2 filter as a whole: the factors match the branches they index.
    EXPECT_EQ (r.interpolation, 3);
    EXPECT_EQ (r.decimation, 2);
    EXPECT_EQ (r.coefficients, avant);
}
