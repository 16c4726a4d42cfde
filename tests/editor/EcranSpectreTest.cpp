#include "editor/OutilsEcran.h"
#include "helpers/Allocations.h"
#include "helpers/Rendu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using essai::Scene;
using essai::xEcran;

namespace
{

int colonneMax (const std::vector<float>& spectre)
{
    return static_cast<int> (std::max_element (spectre.begin(), spectre.end()) - spectre.begin());
}

float niveau (const std::vector<float>& spectre, double f)
{
    return spectre[static_cast<size_t> (xEcran (f))];
}

// The ring as the audio thread leaves it with its index at `index`: the 4096 samples before
// the index hold `signal`, the others loud noise that no analysis must read.
void remplirAnneau (QuorvaneProcessor& p, int index, const std::vector<float>& signal)
{
    const auto bruit = essai::bruit (QuorvaneProcessor::tailleAnneau, 0.9, 7);
    for (int k = 0; k < QuorvaneProcessor::tailleAnneau; ++k)
        p.anneauSortie[k].store (bruit[static_cast<size_t> (k)]);
    for (int n = 0; n < 4096; ++n)
        p.anneauSortie[(index - 4096 + n + QuorvaneProcessor::tailleAnneau) % QuorvaneProcessor::tailleAnneau].store (signal[static_cast<size_t> (n)]);
}

} // namespace

TEST (EcranSpectre, AOneKilohertzSinePlayedThroughTheProcessorPeaksInItsColumn)
{
    for (const double taux : { 44100.0, 48000.0, 96000.0 })
    {
        Scene s (taux);
        s.jouer (essai::sinus (1000.0, taux, 8192, 0.5));
        s.ecran.majSpectre();

        ASSERT_EQ (s.ecran.spectre.size(), 1008u);
        // 1 kHz lies at x = 570.85. A sine of amplitude 0.5 through the Hann window reads at
        // most 0.5 * 4096 / 4 = 512, -6 dB of full scale, less between two bins.
        EXPECT_NEAR (colonneMax (s.ecran.spectre), 570, 1) << taux;
        EXPECT_NEAR (s.ecran.spectre[570], -7.0f, 1.5f) << taux;
        EXPECT_LT (niveau (s.ecran.spectre, 100.0), -80.0f) << taux;
        EXPECT_LT (niveau (s.ecran.spectre, 10000.0), -80.0f) << taux;
    }
}

TEST (EcranSpectre, SilencePlayedFallsByOnePointTwoDecibelsPerTick)
{
    Scene s;
    s.jouer (essai::sinus (1000.0, 48000.0, 8192, 0.5));
    s.ecran.majSpectre();
    // Once the window holds only silence, each analysis reads the floor.
    s.silence (4096);
    s.ecran.majSpectre();

    for (int tour = 0; tour < 80; ++tour)
    {
        const auto avant = s.ecran.spectre;
        s.silence (512);
        s.ecran.majSpectre();
        ASSERT_EQ (s.ecran.toursInactifs, 0);
        for (size_t i = 0; i < avant.size(); ++i)
            ASSERT_EQ (s.ecran.spectre[i], std::max (-96.0f, avant[i] - 1.2f)) << tour << " " << i;
    }
    EXPECT_EQ (*std::max_element (s.ecran.spectre.begin(), s.ecran.spectre.end()), -96.0f);
}

TEST (EcranSpectre, WithoutNewSamplesThePictureStaysThreeTicksThenFalls)
{
    Scene s;
    s.jouer (essai::sinus (1000.0, 48000.0, 8192, 0.5));
    s.ecran.majSpectre();
    const auto image = s.ecran.spectre;

    for (int tour = 1; tour <= 3; ++tour)
    {
        s.ecran.majSpectre();
        EXPECT_EQ (s.ecran.toursInactifs, tour);
        ASSERT_EQ (s.ecran.spectre, image) << tour;
    }

    for (int tour = 1; tour <= 90; ++tour)
    {
        s.ecran.majSpectre();
        for (size_t i = 0; i < image.size(); i += 50)
            ASSERT_NEAR (s.ecran.spectre[i], std::max (-96.0f, image[i] - 1.2f * static_cast<float> (tour)), 1e-3f) << tour << " " << i;
    }
    EXPECT_EQ (s.ecran.toursInactifs, 93);

    // New samples: the sine comes back at once.
    s.jouer (essai::sinus (1000.0, 48000.0, 4096, 0.5));
    s.ecran.majSpectre();
    EXPECT_EQ (s.ecran.toursInactifs, 0);
    EXPECT_NEAR (s.ecran.spectre[570], image[570], 0.5f);
}

TEST (EcranSpectre, AWidthChangeStartsTheDisplayFromTheFloor)
{
    Scene s;
    s.jouer (essai::sinus (1000.0, 48000.0, 8192, 0.5));
    s.ecran.majSpectre();
    s.silence (4096);

    s.ecran.setSize (800, 352);
    s.ecran.majSpectre();
    ASSERT_EQ (s.ecran.spectre.size(), 800u);
    EXPECT_EQ (*std::max_element (s.ecran.spectre.begin(), s.ecran.spectre.end()), -96.0f);

    s.jouer (essai::sinus (1000.0, 48000.0, 4096, 0.5));
    s.ecran.majSpectre();
    EXPECT_NEAR (colonneMax (s.ecran.spectre), 800.0 * std::log (50.0) / std::log (1000.0), 1.0);
}

TEST (EcranSpectre, NarrowColumnsInterpolateBetweenTwoBinsAndWideOnesShowTheirLoudest)
{
    Scene s;
    // 23.4375 Hz is bin 2 at 48 kHz: it reads 512, its neighbours 1 and 3 half as much.
    s.jouer (essai::sinus (2.0 * 48000.0 / 4096.0, 48000.0, 16384, 0.5));
    s.ecran.majSpectre();
    // Column 0 spans 20 to 20.14 Hz, bins 1.707 to 1.718: its centre at 1.7125 mixes the power of
    // bins 1 and 2 as 0.2875 and 0.7125, -7.07 dB (bin 1 alone would read -12, bin 2 -6).
    EXPECT_NEAR (s.ecran.spectreBrut[0], -7.07f, 0.25f);
    EXPECT_GT (s.ecran.spectreBrut[1], s.ecran.spectreBrut[0]);

    // 15 kHz is bin 1280: the column that covers it, about 8 bins wide, shows that bin.
    s.jouer (essai::sinus (15000.0, 48000.0, 4608, 0.5));
    s.ecran.majSpectre();
    EXPECT_NEAR (niveau (s.ecran.spectreBrut, 15000.0), -6.02f, 0.25f);
}

TEST (EcranSpectre, TheWindowEndsJustBeforeTheRingIndexAndAnIndexOutsideTheRingCountsAsZero)
{
    const auto sinus = essai::sinus (1000.0, 48000.0, 4096, 0.5);

    struct Cas
    {
        int index;   // as the processor publishes it
        int lu;      // the index the window ends at
    };
    for (const auto& cas : { Cas { 100, 100 }, Cas { 4095, 4095 }, Cas { 4096, 4096 }, Cas { 8191, 8191 }, Cas { 0, 0 },
                             Cas { 9000, 0 }, Cas { -5, 0 }, Cas { std::numeric_limits<int>::min(), 0 } })
    {
        // No preparation: no sample rate is published, and the screen reads at 48 kHz.
        Scene s (0.0);
        remplirAnneau (s.p, cas.lu, sinus);
        s.p.indexAnneau.store (cas.index);
        s.ecran.majSpectre();

        EXPECT_NEAR (colonneMax (s.ecran.spectre), 570, 1) << cas.index;
        EXPECT_NEAR (s.ecran.spectre[570], -7.0f, 1.5f) << cas.index;
        EXPECT_LT (niveau (s.ecran.spectre, 100.0), -80.0f) << cas.index;
    }
}

TEST (EcranSpectre, OutputSamplesThatAreNotFiniteShowAsSilence)
{
    for (const float valeur : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        Scene s (0.0);
        remplirAnneau (s.p, 0, std::vector<float> (4096, 0.0f));
        s.p.anneauSortie[100].store (valeur);
        s.p.anneauSortie[5000].store (-valeur);
        s.ecran.majSpectre();

        for (const float v : s.ecran.spectre)
            ASSERT_TRUE (std::isfinite (v) && v >= -96.0f) << valeur;
        for (const float v : s.ecran.spectreBrut)
            ASSERT_TRUE (std::isfinite (v) && v >= -96.0f) << valeur;
        essai::rendre (s.ecran, juce::Colours::black);
    }
}

TEST (EcranSpectre, AnAnalysisAllocatesNothingWhileTheWidthStays)
{
    Scene s;
    s.jouer (essai::sinus (1000.0, 48000.0, 8192, 0.5));
    s.ecran.majSpectre();

    for (int tour = 0; tour < 6; ++tour)
    {
        s.jouer (essai::bruit (512, 0.5, static_cast<unsigned> (tour)));
        const essai::CompteAllocations allocations;
        s.ecran.majSpectre();
        s.ecran.majSpectre();
        EXPECT_EQ (allocations.nombre(), 0) << tour;
    }

    s.ecran.setSize (1200, 352);
    s.silence (512);
    const essai::CompteAllocations allocations;
    s.ecran.majSpectre();
    EXPECT_GT (allocations.nombre(), 0);
}

TEST (EcranSpectre, TinyScreensAnalyseAndPaint)
{
    for (const auto& taille : { juce::Point<int> (0, 0), juce::Point<int> (1, 352), juce::Point<int> (2, 352), juce::Point<int> (1008, 0),
                                juce::Point<int> (1, 1), juce::Point<int> (20, 28) })
    {
        Scene s;
        s.ecran.setBounds (0, 0, taille.x, taille.y);
        essai::regler (s.p, "cloche2Dyn", 1.0f);
        s.jouer (essai::sinus (1000.0, 48000.0, 8192, 0.5));
        s.ecran.majSpectre();

        EXPECT_EQ (s.ecran.spectre.size(), static_cast<size_t> (taille.x >= 2 ? taille.x : 1))
            << taille.toString();
        for (const float v : s.ecran.spectre)
            ASSERT_TRUE (std::isfinite (v)) << taille.toString();
        essai::rendre (s.ecran, juce::Colours::black);
    }
}
