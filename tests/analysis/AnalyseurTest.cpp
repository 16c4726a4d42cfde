/*
 * Feeds generated signals to the analyser and compares its internal state with references worked
 * out independently: published filter coefficients, a directly summed Fourier transform,
 * closed-form loudness values, or a second analyser fed another way. A test prepares an analyser
 * for a rate and channel count, pushes samples in one call or in slices, then reads block
 * energies, smoothed spectra, peaks and resampler counters straight from its fields. Preparation
 * has to come first, because an unprepared analyser ignores its input. Rates such as 44.1 kHz go
 * through the resampler while 48 kHz does not, so many tests loop over both to cover the two
 * paths.
 */
#include "analysis/Analyseur.h"
#include "helpers/Allocations.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>

using melvorn::Analyseur;

namespace
{

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF_F = std::numeric_limits<float>::infinity();

// Cuts the signal into slices of `morceau` samples, the last one shorter: 1000 samples with a
// slice of 300 give 300, 300, 300 and 100. `d` is indexed by the length of `g`, so it must be at
// least as long; null stands for a missing right channel. `morceau` must be positive or the loop
// would not advance.
void alimenter (Analyseur& a, const std::vector<float>& g, const std::vector<float>* d, int morceau)
{
    for (size_t i = 0; i < g.size(); i += static_cast<size_t> (morceau))
    {
        const int k = static_cast<int> (std::min (g.size() - i, static_cast<size_t> (morceau)));
        a.ajouter (g.data() + i, d != nullptr ? d->data() + i : nullptr, k);
    }
}

// Takes the weighted mean square summed over the channels. An energy of 0.587 gives -2.31 - 0.69 =
// -3.0 LUFS; an energy of zero gives minus infinity, so callers pass blocks that hold sound.
double lufs (double energie)
{
    return 10.0 * std::log10 (energie) - 0.691;
}

// Goes from decibels to linear amplitude, not the other way round: -23 gives 0.0708, which the
// tests use as the peak amplitude of a sine.
double dbfs (double niveau)
{
    return std::pow (10.0, niveau / 20.0);
}

double reponseDb (const Analyseur::Cellule& c, double f, double taux)
{
    // This `z` is the one-sample delay, z to the power -1 in the usual notation, hence the
    // negative angle. The denominator starts at 1.0 because the cells are normalised and store no
    // a0.
    const auto z = std::polar (1.0, -2.0 * essai::pi * f / taux);
    return 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z)));
}

// ITU-R BS.1770-4, tables 1 and 2 (48 kHz).
Analyseur::Cellule publie (double b0, double b1, double b2, double a1, double a2)
{
    // The arguments come in the order b0, b1, b2, a1, a2, and the feedback terms keep the sign
    // they have in the denominator. Only coefficients are set here; the delay states stay as
    // construction leaves them.
    Analyseur::Cellule c;
    c.b0 = b0;
    c.b1 = b1;
    c.b2 = b2;
    c.a1 = a1;
    c.a2 = a2;
    return c;
}
// A high shelf: both coefficient sums are 0.04182 at zero frequency, so the gain there is 0 dB,
// and at half the sampling rate it is 5.425 / 3.423 = 1.585, about +4 dB.
const Analyseur::Cellule PLATEAU_NORME = publie (1.53512485958697, -2.69169618940638, 1.19839281085285,
                                                 -1.69065929318241, 0.73248077421585);
// The numerator is a double zero at 0 Hz, so the response in decibels has no finite value there;
// the frequencies tested start at 20 Hz.
const Analyseur::Cellule PASSE_HAUT_NORME = publie (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);

// The two cells run in series, so their gains in decibels add. The rate stays at 48 kHz whatever
// rate is under test, because these coefficients describe the curve at that rate only.
double ponderationNormeDb (double f)
{
    return reponseDb (PLATEAU_NORME, f, 48000.0) + reponseDb (PASSE_HAUT_NORME, f, 48000.0);
}

// Compares with exact zero on purpose: a state of 1e-300 still counts as not settled, and so does
// a NaN, which differs from everything.
bool etatsNuls (const Analyseur& a)
{
    for (const auto* c : { &a.plateau[0], &a.plateau[1], &a.passeHaut[0], &a.passeHaut[1] })
        if (c->x1 != 0.0 || c->x2 != 0.0 || c->y1 != 0.0 || c->y2 != 0.0)
            return false;
    return true;
}

// An empty vector passes, so this alone does not show that blocks were produced; callers need
// another check for that.
bool toutFini (const std::vector<double>& v)
{
    return std::all_of (v.begin(), v.end(), [] (double x) { return std::isfinite (x); });
}

} // namespace

TEST (Analyseur, LaPreparationChoisitLeTauxDAnalyse)
{
    // When `l` is set, the analysis rate is `entree` × l / m: 44100 × 160 / 147 = 48000, and 16000
    // × 3 / 4 = 12000.
    struct Cas
    {
        double entree;
        int canaux;
        double taux;
        int l, m; // 0 when not resampled
        int tailleFft;
        int canauxAnalyses;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows also pin the limits. Three channels are analysed as two, and zero or fewer as one.
    // A fractional rate such as 44100.5 is kept as it is instead of being resampled. The FFT size
    // follows the analysis rate in powers of two, from 1024 at 12 kHz to 32768 at 300000.5 Hz,
    // where scaling 4096 by the rate would give about 25600.
    const Cas cas[] = {
        { 44100, 2, 48000, 160, 147, 4096, 2 },   { 48000, 1, 48000, 0, 0, 4096, 1 },
        { 88200, 2, 96000, 160, 147, 8192, 2 },   { 22050, 2, 24000, 160, 147, 2048, 2 },
        { 8000, 2, 12000, 3, 2, 1024, 2 },        { 16000, 2, 12000, 3, 4, 1024, 2 },
        { 32000, 2, 24000, 3, 4, 2048, 2 },       { 64000, 2, 48000, 3, 4, 4096, 2 },
        { 352800, 2, 192000, 80, 147, 16384, 2 }, { 384000, 2, 192000, 1, 2, 16384, 2 },
        { 96000, 3, 96000, 0, 0, 8192, 2 },       { 44100.5, 0, 44100.5, 0, 0, 4096, 1 },
        { 300000.5, 2, 300000.5, 0, 0, 32768, 2 },
        // Invalid rates are measured as 48 kHz.
        { 0, 2, 48000, 0, 0, 4096, 2 },           { -1, 2, 48000, 0, 0, 4096, 2 },
        { nan, 2, 48000, 0, 0, 4096, 2 },         { inf, 2, 48000, 0, 0, 4096, 2 },
        { -inf, 2, 48000, 0, 0, 4096, 2 },        { 1, 2, 48000, 0, 0, 4096, 2 },
        { 4000, 2, 48000, 0, 0, 4096, 2 },
        { 1.0e7, -1, 48000, 0, 0, 4096, 1 },
    };
    for (const auto& c : cas)
    {
        Analyseur a;
        a.preparer (c.entree, c.canaux);
        SCOPED_TRACE (testing::Message() << c.entree << " Hz, " << c.canaux << " channels");
        EXPECT_EQ (a.taux, c.taux);
        EXPECT_EQ (a.reechantillonne, c.l != 0);
        if (c.l != 0)
        {
            // Both resamplers need the same ratio, otherwise left and right would produce
            // different numbers of samples from the same input.
            EXPECT_EQ (a.reechGauche.interpolation, c.l);
            EXPECT_EQ (a.reechGauche.decimation, c.m);
            EXPECT_EQ (a.reechDroite.interpolation, c.l);
            EXPECT_EQ (a.reechDroite.decimation, c.m);
        }
        else
        {
            // For the invalid rates this means the stored input rate is the 48 kHz replacement
            // too, not the value that was passed in.
            EXPECT_EQ (a.tauxEntree, c.taux);
        }
        EXPECT_EQ (a.tailleFft, c.tailleFft);
        EXPECT_EQ (a.moitieFft, c.tailleFft / 2);
        EXPECT_EQ (a.canaux, c.canauxAnalyses);
    }
}

TEST (Analyseur, LesBlocsLeFftEtLesCretesSuiventLeTaux)
{
    for (double taux : { 12000.0, 24000.0, 48000.0, 96000.0, 192000.0 })
    {
        Analyseur a;
        a.preparer (taux, 2);
        SCOPED_TRACE (taux);
        // At 48 kHz a short block is 19200 samples with a hop of 4800, so neighbours share three
        // quarters. A long block is 144000 samples with a hop of 0.34 × 144000 = 48960, so
        // neighbours share about two thirds.
        const auto l400 = static_cast<std::int64_t> (0.4 * taux);
        const auto l3s = static_cast<std::int64_t> (3.0 * taux);
        EXPECT_EQ (a.longueur400, l400);
        EXPECT_EQ (a.pas400, l400 / 4);
        EXPECT_EQ (a.longueur3s, l3s);
        EXPECT_EQ (a.pas3s, std::llround (0.34 * static_cast<double> (l3s)));
        // The FFT hop is 2048 samples per 48 kHz, so about 3 s of hops is 71 of them.
        EXPECT_EQ (a.cretes.size(), 71u);
        // One hop lasts 2048 / 48000 = 42.7 ms at each of these rates, so a smoothing with a 3 s
        // time constant keeps exp(-0.01422) = 0.98588 per hop. The literal below pins the number
        // itself, independently of the formula.
        EXPECT_NEAR (a.decroissance, std::exp (-2048.0 / 48000.0 / 3.0), 1e-12);
        EXPECT_NEAR (a.decroissance, 0.98588, 1e-5);
    }
}

// The comparison has no tolerance: at 48 kHz the prepared cells must hold the published numbers
// bit for bit, in both channels. Coefficients derived for another rate are held only to the shape
// of the curve, in the next test.
TEST (Analyseur, LaPonderationA48kHzEstCelleDeLaNorme)
{
    Analyseur a;
    a.preparer (48000.0, 2);
    for (int c = 0; c < 2; ++c)
    {
        for (auto [cellule, norme] : { std::pair { a.plateau[c], PLATEAU_NORME }, std::pair { a.passeHaut[c], PASSE_HAUT_NORME } })
        {
            EXPECT_EQ (cellule.b0, norme.b0);
            EXPECT_EQ (cellule.b1, norme.b1);
            EXPECT_EQ (cellule.b2, norme.b2);
            EXPECT_EQ (cellule.a1, norme.a1);
            EXPECT_EQ (cellule.a2, norme.a2);
        }
    }
}

// Calls the derivation directly because preparing at 44.1 kHz would resample to 48 kHz and not use
// a filter made for 44.1 kHz. The frequencies stop at 15 kHz, below half of the lowest rate, 22050
// Hz.
TEST (Analyseur, LaPonderationDeriveeAutresTauxSuitLaCourbeDeLaNorme)
{
    for (double taux : { 44100.0, 96000.0, 192000.0 })
    {
        Analyseur::Cellule plateau, passeHaut;
        Analyseur::ponderation (taux, plateau, passeHaut);
        for (double f : { 20.0, 40.0, 100.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 15000.0 })
        {
            const double db = reponseDb (plateau, f, taux) + reponseDb (passeHaut, f, taux);
            EXPECT_NEAR (db, ponderationNormeDb (f), 0.01) << taux << " Hz, at " << f << " Hz";
        }
    }

    // Same check through a real preparation, on the second channel, so that the derived cells are
    // shown to reach the right side and not just the left.
    Analyseur a;
    a.preparer (96000.0, 2);
    EXPECT_NEAR (reponseDb (a.plateau[1], 1000.0, 96000.0) + reponseDb (a.passeHaut[1], 1000.0, 96000.0),
                 ponderationNormeDb (1000.0), 0.01);
}

// Why -23 dBFS reads -23 LUFS: a sine's mean square is half its squared peak, two equal channels
// add up to cancel that half, and the weighting's gain at 1 kHz cancels the -0.691 offset.
TEST (Analyseur, UnSinusStereoA23dBFSLit23LUFS)
{
    for (double taux : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Analyseur a;
        a.preparer (taux, 2);
        // Four seconds complete a single 3 s block, since the next one would end at 3 + 1.02 =
        // 4.02 s. That block includes the filters' start from rest, which the 0.1 dB tolerance
        // absorbs.
        const auto x = essai::sinus (1000.0, taux, static_cast<int> (4.0 * taux), dbfs (-23.0));
        alimenter (a, x, &x, 1024);

        ASSERT_FALSE (a.blocs3s.empty()) << taux;
        EXPECT_NEAR (lufs (a.blocs3s.back()), -23.0, 0.1) << taux;
        EXPECT_NEAR (lufs (a.blocs400.back()), -23.0, 0.1) << taux;
        // Unlike the block vectors, which hold energies, the gated result is already in LUFS and
        // must not go through `lufs`.
        EXPECT_NEAR (Analyseur::gating (a.blocs400, -10.0), -23.0, 0.1) << taux;
    }
}

TEST (Analyseur, LePremierBlocDUnSinusPleineEchelleSurUnCanalLitMoins3LUFS)
{
    // Mean square 1/2, raised by the weighting's gain at 1 kHz.
    const double attendu = 0.5 * std::pow (10.0, ponderationNormeDb (1000.0) / 10.0);
    // Guards the expectation itself before it is used, so that a mistake in the reference curve
    // shows up here and not as a wrong analyser.
    ASSERT_NEAR (attendu, 0.587, 0.001);

    Analyseur a;
    a.preparer (48000.0, 1);
    const auto x = essai::sinus (1000.0, 48000.0, 19200);
    // 0.4 s at 48 kHz is 19200 samples. One sample short must give no block, and the single sample
    // that follows must complete it at once, with no wait for further input.
    a.ajouter (x.data(), nullptr, 19199);
    EXPECT_TRUE (a.blocs400.empty());
    a.ajouter (x.data() + 19199, nullptr, 1);
    ASSERT_EQ (a.blocs400.size(), 1u);
    EXPECT_NEAR (a.blocs400[0] / attendu, 1.0, 0.005);
    EXPECT_NEAR (lufs (a.blocs400[0]), -3.0, 0.05);
}

TEST (Analyseur, UnCanalSeulLitTroisDecibelsSousLesDeuxCanaux)
{
    // The same noise is used three ways: as one channel, as two equal channels, and as a stereo
    // analyser given no right channel.
    const auto x = essai::bruit (96000, 0.3, 5);
    Analyseur mono, stereo, droiteAbsente;
    mono.preparer (48000.0, 1);
    stereo.preparer (48000.0, 2);
    droiteAbsente.preparer (48000.0, 2);
    alimenter (mono, x, nullptr, 4096);
    alimenter (stereo, x, &x, 4096);
    alimenter (droiteAbsente, x, nullptr, 4096);

    // Channel energies are summed and not averaged, so two equal channels hold twice the energy of
    // one: 10 × log10(2) = 3.01 dB.
    EXPECT_NEAR (lufs (stereo.blocs400.back()) - lufs (mono.blocs400.back()), 10.0 * std::log10 (2.0), 1e-6);
    // Without a right channel the left one is analysed as both.
    EXPECT_EQ (droiteAbsente.blocs400, stereo.blocs400);
    EXPECT_EQ (droiteAbsente.sommeMilieu, stereo.sommeMilieu);
    // The mid of two equal channels is the channel itself.
    EXPECT_EQ (mono.sommeMilieu, stereo.sommeMilieu);
}

TEST (Analyseur, LaCreteInterpoleeDeuxUnsEntreDesZerosVaut1Virgule125)
{
    // Catmull-Rom through 0, 1, 1, 0 at mid-interval: (-5 + 4) / 8 + 1 / 4 + 1 = 9 / 8.
    const double attendu = 0.5 * (-1.0 * 0.25 + 1.0 * 0.5 + 2.0);
    ASSERT_EQ (attendu, 1.125);

    // The zeros on each side supply the outer points the cubic needs around the two ones. No
    // sample exceeds 1.0, so a peak of 1.125 can only come from measuring between samples.
    const std::vector<float> motif { 0, 0, 1, 1, 0, 0 };
    const std::vector<float> zeros (motif.size(), 0.0f);
    Analyseur mono, droite;
    mono.preparer (48000.0, 1);
    droite.preparer (48000.0, 2);
    mono.ajouter (motif.data(), nullptr, 6);
    // The pattern is on the right only, with a silent left, so a peak taken from the left alone
    // would read 0.
    droite.ajouter (zeros.data(), motif.data(), 6);

    EXPECT_DOUBLE_EQ (mono.crete, attendu);
    EXPECT_DOUBLE_EQ (mono.creteMorceau, attendu);
    EXPECT_DOUBLE_EQ (droite.crete, attendu);
}

// The results are compared for exact equality, so the analyser has to carry out the same
// floating-point operations in the same order however the input is cut. Summing each call's energy
// apart and adding it afterwards would already change the rounding.
TEST (Analyseur, LeDecoupageNeChangeRienALAnalyse)
{
    for (double taux : { 44100.0, 48000.0 })
    {
        const auto g = essai::bruit (static_cast<int> (5.0 * taux), 0.5, 1);
        const auto d = essai::bruit (static_cast<int> (5.0 * taux), 0.5, 2);
        Analyseur dUnCoup, parMorceaux;
        dUnCoup.preparer (taux, 2);
        parMorceaux.preparer (taux, 2);
        dUnCoup.ajouter (g.data(), d.data(), static_cast<int> (g.size()));

        std::mt19937 alea (4);
        // Sizes from 1 to 9000 fall on both sides of the 2048-sample FFT hop and the 4800-sample
        // block hop, so boundaries land inside calls, between them and several to a call. The
        // seeds are fixed, so a failure can be repeated.
        std::uniform_int_distribution<int> taille (1, 9000);
        for (size_t i = 0; i < g.size();)
        {
            const int k = std::min (taille (alea), static_cast<int> (g.size() - i));
            parMorceaux.ajouter (g.data() + i, d.data() + i, k);
            i += static_cast<size_t> (k);
        }

        SCOPED_TRACE (taux);
        EXPECT_EQ (parMorceaux.echantillons, dUnCoup.echantillons);
        EXPECT_EQ (parMorceaux.blocs400, dUnCoup.blocs400);
        EXPECT_EQ (parMorceaux.blocs3s, dUnCoup.blocs3s);
        EXPECT_EQ (parMorceaux.sommeMilieu, dUnCoup.sommeMilieu);
        EXPECT_EQ (parMorceaux.lisseMilieu, dUnCoup.lisseMilieu);
        EXPECT_EQ (parMorceaux.cretes, dUnCoup.cretes);
        EXPECT_EQ (parMorceaux.crete, dUnCoup.crete);
        // Keeps the comparison of long blocks from passing on two empty vectors; 5 s at 48 kHz
        // complete two of them.
        EXPECT_FALSE (dUnCoup.blocs3s.empty());
    }
}

TEST (Analyseur, AjouterNAlloueRienApresLaPreparation)
{
    for (double taux : { 8000.0, 44100.0, 48000.0, 352800.0, 384000.0 })
    {
        Analyseur a;
        a.preparer (taux, 2);
        // Taken after preparation: a vector that grew later would show a new address or a larger
        // capacity.
        const auto sortie = a.sortieGauche.data();
        const auto place = a.sortieGauche.capacity();
        const auto blocs = a.blocs400.data();
        const auto x = essai::bruit (static_cast<int> (2.0 * taux), 0.5, 4);
        // First 2 s in one call, then slices of 3000 with no right channel. Neither the length of
        // a call nor a missing channel may make a buffer grow.
        a.ajouter (x.data(), x.data(), static_cast<int> (x.size()));
        alimenter (a, x, nullptr, 3000);

        SCOPED_TRACE (taux);
        EXPECT_EQ (a.sortieGauche.data(), sortie);
        EXPECT_EQ (a.sortieGauche.capacity(), place);
        EXPECT_EQ (a.sortieDroite.capacity(), place);
        EXPECT_EQ (a.blocs400.data(), blocs);
        // Every input sample reached the analysis, 32 of them still in the resampler.
        const double entrees = 2.0 * static_cast<double> (x.size());
        // `echantillons` counts at the analysis rate. At 44.1 kHz, 176400 samples go in, so
        // (176400 - 32) × 160 / 147 = 191965.2, and 191966 samples come out.
        const double attendus = a.reechantillonne ? std::ceil ((entrees - 32.0) * a.taux / taux) : entrees;
        EXPECT_EQ (static_cast<double> (a.echantillons), attendus);
    }
}

// When the right channel is missing, the right resampler must still advance, fed with the left. If
// it were skipped, its history and output count would lag, and the right samples would come back
// shifted in time.
TEST (Analyseur, UneDroiteTantotAbsenteTantotPresenteGardeLesReechantillonneursEnPhase)
{
    const auto x = essai::sinus (440.0, 44100.0, 3 * 44100, 0.5);
    Analyseur toujours, alterne;
    toujours.preparer (44100.0, 2);
    alterne.preparer (44100.0, 2);
    alimenter (toujours, x, &x, 1000);

    bool avecDroite = false;
    for (size_t i = 0; i < x.size(); i += 1000)
    {
        const int k = static_cast<int> (std::min<size_t> (1000, x.size() - i));
        alterne.ajouter (x.data() + i, avecDroite ? x.data() + i : nullptr, k);
        avecDroite = ! avecDroite;
        // Checked after each slice, so a drift is caught at the switch that causes it rather than
        // at the end.
        ASSERT_EQ (alterne.reechDroite.sorties, alterne.reechGauche.sorties);
        ASSERT_EQ (alterne.echantillons, alterne.reechGauche.sorties);
    }
    // The right signal equals the left whenever it is given, so switching it on and off must leave
    // no trace, down to the last bit.
    EXPECT_EQ (alterne.blocs400, toujours.blocs400);
    EXPECT_EQ (alterne.sommeMilieu, toujours.sommeMilieu);
}

TEST (Analyseur, ApresUneRafaleNonFinieLaMesureRevientAussitot)
{
    struct Cas
    {
        double taux;
        bool gauche, droite;
    };
    // The cases mix both channels hit with just one, and the direct path with the resampled one,
    // where a non-finite sample could also linger in the resampler's history.
    for (const Cas c : { Cas { 48000, true, true }, Cas { 48000, true, false }, Cas { 44100, false, true }, Cas { 44100, true, true } })
    {
        SCOPED_TRACE (testing::Message() << c.taux << " Hz, left " << c.gauche << ", right " << c.droite);
        const double debutRafale = 2.0, finRafale = 2.05;
        auto g = essai::sinus (1000.0, c.taux, static_cast<int> (6.0 * c.taux), dbfs (-23.0));
        auto d = g;
        const float rafale[] = { NAN_F, INF_F, -INF_F, NAN_F };
        for (auto i = static_cast<size_t> (debutRafale * c.taux); i < static_cast<size_t> (finRafale * c.taux); ++i)
        {
            if (c.gauche)
                g[i] = rafale[i % 4];
            // Shifted by one entry against the left, so that when both channels are hit they do
            // not carry the same bad value at the same index.
            if (c.droite)
                d[i] = rafale[(i + 1) % 4];
        }

        Analyseur a;
        a.preparer (c.taux, 2);
        alimenter (a, g, &d, 512);

        EXPECT_TRUE (toutFini (a.blocs400));
        EXPECT_TRUE (toutFini (a.blocs3s));
        EXPECT_TRUE (toutFini (a.sommeMilieu));
        EXPECT_TRUE (toutFini (a.lisseMilieu));
        EXPECT_NEAR (a.crete, dbfs (-23.0), 0.01);

        // Every 400 ms block that starts once the filters have settled after the burst.
        const double reprise = (finRafale + 0.05) * a.taux;
        int relus = 0;
        for (size_t j = 0; j < a.blocs400.size(); ++j)
        {
            if (static_cast<double> (j) * static_cast<double> (a.pas400) >= reprise)
            {
                EXPECT_NEAR (lufs (a.blocs400[j]), -23.0, 0.1) << "block " << j;
                ++relus;
            }
        }
        // Shows that the loop really compared something: 6 s at 48 kHz give 57 blocks, of which 36
        // start late enough.
        EXPECT_GE (relus, 30);
        // The last 3 s block starts at 2 × 48960 = 97920 samples, or 2.04 s, so it still holds the
        // last 10 ms of the burst. Counted as silence, those cost about 0.015 dB, well inside the
        // tolerance.
        EXPECT_NEAR (lufs (a.blocs3s.back()), -23.0, 0.1);

        melvorn::Mesures m;
        a.remplirSpectre (m, a.lisseMilieu);
        EXPECT_TRUE (m.spectreValide);
        // A tone at -23 dBFS reads 0 dB in its band, so band values are relative and not absolute
        // levels.
        EXPECT_NEAR (m.bandes[3], 0.0, 1e-3);
    }
}

TEST (Analyseur, DesValeursEnormesNeRendentRienInfini)
{
    auto x = essai::bruit (48000, 0.5, 9);
    // These values are finite, so a test for NaN and infinity alone would let them through;
    // squaring one in single precision would overflow to infinity.
    for (int i = 1000; i < 1100; ++i)
        x[static_cast<size_t> (i)] = i % 2 == 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    for (double taux : { 44100.0, 48000.0 })
    {
        Analyseur a;
        a.preparer (taux, 2);
        alimenter (a, x, &x, 4096);
        EXPECT_TRUE (toutFini (a.blocs400)) << taux;
        EXPECT_TRUE (toutFini (a.sommeMilieu)) << taux;
        EXPECT_TRUE (toutFini (a.lisseMilieu)) << taux;
        // They count as silence: the peak is the noise's.
        EXPECT_LT (a.crete, 1.0) << taux;
    }
}

TEST (Analyseur, UnTauxInvalideSeMesureComme48kHz)
{
    // The input is made at 48 kHz whatever rate is announced, so the level is right only if the
    // analyser falls back to 48 kHz for its block lengths and its weighting.
    const auto x = essai::sinus (1000.0, 48000.0, 48000, dbfs (-23.0));
    for (double taux : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.0, 4000.0, 1.0e7 })
    {
        Analyseur a;
        a.preparer (taux, 2);
        alimenter (a, x, &x, 512);
        // Stops the test before `back()`, which is undefined on an empty vector.
        ASSERT_FALSE (a.blocs400.empty()) << taux;
        EXPECT_NEAR (lufs (a.blocs400.back()), -23.0, 0.1) << taux;
    }
}

TEST (Analyseur, RienNeSeFaitSansPreparationNiEchantillons)
{
    const auto x = essai::bruit (1000);
    Analyseur neuf;
    // Neither the outer entry point nor the internal one may run before preparation.
    neuf.ajouter (x.data(), x.data(), 1000);
    neuf.ajouterInterne (x.data(), nullptr, 1000);
    EXPECT_EQ (neuf.echantillons, 0);

    for (double taux : { 44100.0, 48000.0 })
    {
        Analyseur a;
        a.preparer (taux, 2);
        // A zero count, a negative count and a missing left channel are all ignored, the last one
        // even though a valid right channel comes with it.
        a.ajouter (x.data(), x.data(), 0);
        a.ajouter (x.data(), x.data(), -5);
        a.ajouter (nullptr, x.data(), 1000);
        EXPECT_EQ (a.echantillons, 0);
        // Matters at 44.1 kHz: the refused calls must not reach the resampler either, or its phase
        // would already have moved when real input arrives.
        EXPECT_EQ (a.reechGauche.entrees, 0);
    }
}

TEST (Analyseur, LeSilenceApresLeBruitNeLaisseAucunEtatInfime)
{
    for (double taux : { 44100.0, 48000.0 })
    {
        Analyseur a;
        a.preparer (taux, 2);
        const auto bruit = essai::bruit (static_cast<int> (taux), 0.5, 3);
        // Long enough for the states to pass 1e-30, far too short to underflow by decay.
        const std::vector<float> silence (static_cast<size_t> (1.5 * taux), 0.0f);
        alimenter (a, bruit, &bruit, 4096);
        alimenter (a, silence, &silence, 4096);

        // Decay alone would leave tiny values here, so exact zeros mean that small states are
        // cleared. Otherwise they would end up as subnormal numbers, which many processors handle
        // far more slowly.
        EXPECT_TRUE (etatsNuls (a)) << taux;
        EXPECT_EQ (a.blocs400.back(), 0.0) << taux;
        for (double v : a.lisseMilieu)
            ASSERT_NE (std::fpclassify (v), FP_SUBNORMAL) << taux;
    }
}

TEST (Analyseur, LaMemoireResteBorneeEtLOfflineGardeSesSixSecondes)
{
    Analyseur capture;
    capture.preparer (48000.0, 2);
    const auto six = essai::bruit (6 * 48000, 0.5, 8);
    capture.ajouter (six.data(), six.data(), static_cast<int> (six.size()));
    // (288000 - 19200) / 4800 + 1 = 57 blocks, so six seconds are kept whole.
    EXPECT_EQ (capture.blocs400.size(), static_cast<size_t> ((6 * 48000 - 19200) / 4800 + 1));

    // The lowest rate reaches an hour of blocks soonest.
    Analyseur a;
    // The half hertz matters: 8000 Hz would be resampled to 12 kHz, while 8000.5 is analysed as it
    // is and needs fewer samples per block.
    a.preparer (8000.5, 1);
    ASSERT_FALSE (a.reechantillonne);
    const auto place400 = a.blocs400.capacity();
    const auto place3s = a.blocs3s.capacity();
    const auto bruit = essai::bruit (1000000, 0.5, 6);
    std::int64_t produits400 = 0, produits3s = 0;
    // Goes on until both kinds of block have passed their limit by more than 100, so each vector
    // has had to discard at least once.
    while (produits400 <= static_cast<std::int64_t> (Analyseur::MAX_BLOCS400) + 100
           || produits3s <= static_cast<std::int64_t> (Analyseur::MAX_BLOCS3S) + 100)
    {
        alimenter (a, bruit, nullptr, 4096);
        // Counts the blocks produced so far, including those already dropped: one for the first
        // full length, then one per hop. Each round adds a million samples, so the difference is
        // positive from the first round on.
        produits400 = (a.echantillons - a.longueur400) / a.pas400 + 1;
        produits3s = (a.echantillons - a.longueur3s) / a.pas3s + 1;
        ASSERT_LE (a.blocs400.size(), Analyseur::MAX_BLOCS400);
        ASSERT_LE (a.blocs3s.size(), Analyseur::MAX_BLOCS3S);
    }
    // An unchanged capacity shows that old blocks are removed in place and the storage is not
    // reallocated.
    EXPECT_EQ (a.blocs400.capacity(), place400);
    EXPECT_EQ (a.blocs3s.capacity(), place3s);
    // The oldest blocks went, the newest stay.
    EXPECT_GT (a.blocs400.size(), Analyseur::MAX_BLOCS400 / 2);
    // Blocks produced minus blocks kept is the number dropped, and it must be a multiple of half
    // the limit: a full vector loses half its capacity in one go, not one block at a time.
    EXPECT_EQ ((produits400 - static_cast<std::int64_t> (a.blocs400.size())) % static_cast<std::int64_t> (Analyseur::MAX_BLOCS400 / 2), 0);
    // The noise is steady, so a block 1000 places back should read nearly the same; a gap or stale
    // values left by the removal would show here.
    EXPECT_NEAR (lufs (a.blocs400.back()), lufs (a.blocs400[a.blocs400.size() - 1000]), 1.0);
}

TEST (Analyseur, UnePreparationSansMemoireSeRattrapeALaSuivante)
{
    Analyseur a;
    a.preparer (8000.0, 2);
    // Starts from a working 3/2 resampler, so the 44.1 kHz preparation has to design a different
    // filter and cannot reuse this one.
    ASSERT_EQ (a.reechGauche.interpolation, 3);

    // The 44.1 kHz filter cannot be designed: the analyser stays unprepared and ignores its input.
    essai::echouerProchaineAllocation (juce::Thread::getCurrentThreadId());
    a.preparer (44100.0, 2);
    // Confirms that the planned failure really happened during the preparation; without it the
    // checks below would prove nothing.
    ASSERT_TRUE (essai::allocationEchouee());
    const auto x = essai::sinus (1000.0, 44100.0, 44100, dbfs (-23.0));
    a.ajouter (x.data(), x.data(), static_cast<int> (x.size()));
    EXPECT_EQ (a.echantillons, 0);

    // The next preparation at the same rate designs the filter it needs.
    a.preparer (44100.0, 2);
    EXPECT_EQ (a.reechGauche.coefficients.size(), 64u * 160u);
    EXPECT_EQ (a.reechDroite.coefficients.size(), 64u * 160u);
    alimenter (a, x, &x, 512);
    ASSERT_FALSE (a.blocs400.empty());
    EXPECT_NEAR (lufs (a.blocs400.back()), -23.0, 0.1);
}

TEST (Analyseur, LaTransformeeEstLaTransformeeDeFourierDiscrete)
{
    Analyseur a;
    a.preparer (48000.0, 1);
    std::mt19937 alea (2);
    std::uniform_real_distribution<double> loi (-1.0, 1.0);
    // Preparing at 48 kHz sets the FFT size to 4096, so the smaller sizes check that the same
    // prepared state serves shorter transforms, down to two points.
    for (size_t n : { 2u, 8u, 256u, 4096u })
    {
        std::vector<double> re (n), im (n);
        for (size_t i = 0; i < n; ++i)
        {
            re[i] = loi (alea);
            im[i] = loi (alea);
        }
        // The reference is the plain double sum, computed before `fft` because that call
        // overwrites its input. The phase repeats every n steps, so the product is reduced modulo
        // n to keep the angle small and accurate: with n = 4096 and k = t = 4095 the remainder is
        // 1.
        std::vector<std::complex<double>> attendu (n);
        for (size_t k = 0; k < n; ++k)
            for (size_t t = 0; t < n; ++t)
                attendu[k] += std::complex<double> (re[t], im[t])
                              * std::polar (1.0, -2.0 * essai::pi * static_cast<double> ((k * t) % n) / static_cast<double> (n));

        a.fft (re, im);
        for (size_t k = 0; k < n; ++k)
        {
            // The tolerance grows with n because each output adds up n terms and their rounding
            // errors.
            ASSERT_NEAR (re[k], attendu[k].real(), 1e-9 * static_cast<double> (n)) << n << " points, bin " << k;
            ASSERT_NEAR (im[k], attendu[k].imag(), 1e-9 * static_cast<double> (n)) << n << " points, bin " << k;
        }
    }
}

// One sample of 1e30 in a voice, as a faulty source upstream may let through: it counts as
// silence, so the live band levels and loudness read as the voice alone, not as a click held in
// the 3 s smoothing for minutes.
TEST (Analyseur, UnEchantillonAbsurdeNeMarquePasLaMesure)
{
    for (const double taux : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (taux);
        const double tons[][2] = { { 250.0, -6.9 }, { 800.0, -2.3 }, { 3000.0, -9.2 }, { 9000.0, -10.9 } };
        std::vector<float> voix (static_cast<size_t> (10.0 * taux));
        for (size_t i = 0; i < voix.size(); ++i)
        {
            const double t = static_cast<double> (i) / taux;
            double v = 0.0;
            for (const auto& ton : tons)
                v += std::pow (10.0, ton[1] / 20.0) * std::sin (2.0 * essai::pi * ton[0] * t);
            // The squared sine has a period of 1/3 s, so the tones swell three times a second
            // between 0.4 and 1.0 of their level, a little like syllables. With the 0.3 factor the
            // sum stays below 0.56.
            const double syllabe = std::sin (essai::pi * 3.0 * t);
            voix[i] = static_cast<float> (0.3 * (0.4 + 0.6 * syllabe * syllabe) * v);
        }
        auto abime = voix;
        // Placed at 2 s, leaving 8 s of clean signal. In that time the 3 s smoothing falls only by
        // a factor of about 14, far too little to hide a squared 1e30.
        abime[static_cast<size_t> (2.0 * taux)] = 1.0e30f;

        Analyseur propre, sale;
        for (auto* a : { &propre, &sale })
            a->preparer (taux, 2);
        alimenter (propre, voix, &voix, 512);
        alimenter (sale, abime, &abime, 512);

        // The last blocks begin long after the bad sample, at about 6.1 s for the 3 s one, so a
        // difference here would come from filter states it had disturbed.
        EXPECT_NEAR (lufs (sale.blocs3s.back()), lufs (propre.blocs3s.back()), 0.01);
        EXPECT_NEAR (lufs (sale.blocs400.back()), lufs (propre.blocs400.back()), 0.01);
        melvorn::Mesures mp, ms;
        propre.remplirSpectre (mp, propre.lisseMilieu);
        sale.remplirSpectre (ms, sale.lisseMilieu);
        ASSERT_TRUE (ms.spectreValide);
        for (size_t b = 0; b < std::size (mp.bandes); ++b)
            EXPECT_NEAR (ms.bandes[b], mp.bandes[b], 0.01) << "bande " << b;
        EXPECT_NEAR (sale.crete, propre.crete, 1e-6);
    }
}
