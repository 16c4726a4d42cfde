/*
 * Tests the search for resonances in three stages: Spectre sums the power of windowed frames and
 * looks for octave bumps, limiter bounds the gains proposed by a model with the help of those
 * bumps, and detecterDynamique decides whether a cutting bell should act only when its band
 * swells. Spectra built by hand put each limit between two close cases, and synthetic tones with
 * known swells drive the Dynamic decision. The last test runs the whole chain on two threads and
 * expects bit-identical results.
 */
#include "analysis/Resonances.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

using namespace quorvane::reglageAuto;
using melvorn::mixauto::Famille;

namespace
{

constexpr double TAUX = 48000.0;
// Frame length in samples. At 48 kHz a bin is 48000 / 8192 = 5.859375 Hz wide, and a spectrum has
// 8192 / 2 + 1 = 4097 bins.
constexpr int TAILLE = 8192;

// Needs at least one channel, and none shorter than the first: the first sets the length that is
// read from each of them.
juce::AudioBuffer<float> tampon (const std::vector<std::vector<float>>& canaux)
{
    juce::AudioBuffer<float> b (static_cast<int> (canaux.size()), static_cast<int> (canaux[0].size()));
    for (int c = 0; c < b.getNumChannels(); ++c)
        b.copyFrom (c, 0, canaux[static_cast<size_t> (c)].data(), b.getNumSamples());
    return b;
}

juce::AudioBuffer<float> constant (int longueur, float gauche, float droite)
{
    return tampon ({ std::vector<float> (static_cast<size_t> (longueur), gauche),
                     std::vector<float> (static_cast<size_t> (longueur), droite) });
}

// Sum of the symmetric Hann window over its first n points.
double sommeHann (int n)
{
    // Dividing by TAILLE - 1 makes the window symmetric, and its full sum is 4095.5. A smaller n
    // gives the sum seen by a frame whose rest is padded with zeros.
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += 0.5 - 0.5 * std::cos (2.0 * essai::pi * i / (TAILLE - 1));
    return s;
}

} // namespace

TEST (Resonances, SpectreDeLaMoyenneDesCanauxParTramesDeHann)
{
    // A constant (1, 0.5) has mean 0.75: bin 0 of each frame holds 0.75 times the window's sum.
    struct Cas
    {
        int longueur;
        int trames;
        int pointsPremiereTrame;
    };
    // A second frame starts 4096 samples after the first and counts only when full: 8192 + 4095
    // samples still make one frame, one more makes two. A capture shorter than a frame is padded,
    // and an empty one gives a single frame of zeros.
    const Cas cas[] = { { 4000, 1, 4000 }, { TAILLE + 4095, 1, TAILLE }, { TAILLE + 4096, 2, TAILLE }, { 0, 1, 0 } };

    for (const auto& c : cas)
    {
        const auto s = Spectre::mesurer (constant (c.longueur, 1.0f, 0.5f), TAUX);
        ASSERT_EQ (s.puissance.size(), 4097u);
        EXPECT_EQ (s.pas, TAUX / TAILLE);
        const double x0 = 0.75 * sommeHann (c.pointsPremiereTrame);
        // Frame powers are added, not averaged. One full frame gives (0.75 · 4095.5)², about 9.43
        // million, and two give twice that.
        const double attendu = c.trames == 1 ? x0 * x0 : c.trames * std::pow (0.75 * sommeHann (TAILLE), 2.0);
        // The tolerance follows the size of the value; the small constant keeps it above zero for
        // the empty capture.
        EXPECT_NEAR (s.puissance[0], attendu, 1e-4 * attendu + 1e-9) << c.longueur;
    }

    // Opposite channels cancel in the mean.
    const auto nul = Spectre::mesurer (constant (20000, 1.0f, -1.0f), TAUX);
    // ASSERT stops at the first bin that is not zero instead of reporting up to 4097 failures.
    for (double p : nul.puissance)
        ASSERT_EQ (p, 0.0);

    // A tone on bin 100 peaks there.
    const auto ton = essai::sinus (100.0 * TAUX / TAILLE, TAUX, 3 * TAILLE, 0.5);
    const auto s = Spectre::mesurer (tampon ({ ton }), TAUX);
    // 100 · 5.859375 = 585.9375 Hz falls exactly on a bin, so no neighbour can compete for the
    // peak.
    EXPECT_EQ (std::max_element (s.puissance.begin(), s.puissance.end()) - s.puissance.begin(), 100);
}

namespace
{

// A spectrum whose octaves around f · 2^k hold the given levels in dB, spread evenly over their bins.
Spectre octaves (double f, const std::map<int, double>& niveaux, double taux = TAUX)
{
    Spectre s;
    s.taux = taux;
    s.pas = taux / TAILLE;
    s.puissance.assign (TAILLE / 2 + 1, 0.0);

    for (const auto& [k, db] : niveaux)
    {
        const double centre = f * std::pow (2.0, k);
        // Each octave takes its lower edge but not its upper one, so neighbouring octaves share no
        // bin. Around 300 Hz it runs from 212.1 to 424.3 Hz, which is bins 37 to 72.
        std::vector<size_t> bins;
        for (size_t i = 1; i < s.puissance.size(); ++i)
            if (centre / std::sqrt (2.0) <= i * s.pas && i * s.pas < centre * std::sqrt (2.0))
                bins.push_back (i);
        // Divided by the number of bins, so the octave's total is the level asked for: -10 dB is a
        // power of 0.1, spread over 36 bins around 300 Hz. An octave that catches no bin adds
        // nothing.
        for (auto i : bins)
            s.puissance[i] += std::pow (10.0, db / 10.0) / static_cast<double> (bins.size());
    }
    return s;
}

struct CasBosse
{
    const char* quoi;
    double f;
    std::map<int, double> niveaux;
    bool bosse;
    // Checked even where no bump is expected, since the prominence is returned in both cases.
    double proeminence;
    double taux = TAUX;
};

} // namespace

TEST (Resonances, BosseDOctaveSurDesSpectresFaitsMain)
{
    // Places a case just on one side of a limit, far above the 1e-6 tolerance used for the
    // comparison.
    const double e = 0.001;
    // Prominence is the octave's level minus the mean of its two neighbours in dB: with neighbours
    // at -7 and -30, -10 - (-18.5) = 8.5. Around 300 Hz, three octaves down is 37.5 Hz and counts,
    // four down is 18.75 Hz and does not. Two octaves above 3500 Hz reach 19.8 kHz, which fits
    // below 20 kHz but not below the 16 kHz that a 32 kHz rate allows.
    const CasBosse cas[] = {
        { "a bump under a louder low end", 300, { { -2, 0 }, { -1, -20 }, { 0, -10 }, { 1, -20 } }, true, 10 },
        { "the loudest octave is never a bump", 300, { { -1, -20 }, { 0, -10 }, { 1, -20 } }, false, 10 },
        { "nor one within 1 dB of the loudest", 300, { { -2, -9 - e }, { -1, -20 }, { 0, -10 }, { 1, -20 } }, false, 10 },
        { "just over 1 dB below the loudest", 300, { { -2, -9 + e }, { -1, -20 }, { 0, -10 }, { 1, -20 } }, true, 10 },
        { "prominence just under 6 dB", 300, { { -2, 0 }, { -1, -16 + e }, { 0, -10 }, { 1, -16 + e } }, false, 6 - e },
        { "prominence just over 6 dB", 300, { { -2, 0 }, { -1, -16 - e }, { 0, -10 }, { 1, -16 - e } }, true, 6 + e },
        { "a neighbour up to 3 dB louder", 300, { { -2, 0 }, { -1, -7 - e }, { 0, -10 }, { 1, -30 } }, true, 8.5 + e / 2 },
        { "a neighbour more than 3 dB louder", 300, { { -2, 0 }, { -1, -7 + e }, { 0, -10 }, { 1, -30 } }, false, 8.5 - e / 2 },
        { "the lowest octave searched is above 30 Hz", 300, { { -3, 0 }, { -1, -20 }, { 0, -10 }, { 1, -20 } }, true, 10 },
        { "an octave around 18.75 Hz is not searched", 300, { { -4, 0 }, { -1, -20 }, { 0, -10 }, { 1, -20 } }, false, 10 },
        { "octaves above count up to 20 kHz", 3500, { { -1, -20 }, { 0, -10 }, { 1, -20 }, { 2, 0 } }, true, 10 },
        { "but not beyond half the rate", 3500, { { -1, -20 }, { 0, -10 }, { 1, -20 }, { 2, 0 } }, false, 10, 32000.0 },
    };

    for (const auto& c : cas)
    {
        const auto [bosse, p] = octaves (c.f, c.niveaux, c.taux).bosse (c.f);
        EXPECT_EQ (bosse, c.bosse) << c.quoi;
        EXPECT_NEAR (p, c.proeminence, 1e-6) << c.quoi;
    }

    // With no bins at all, or a centre of 0 Hz, the answer is no bump and zero prominence.
    EXPECT_EQ (Spectre().bosse (300.0), std::make_pair (false, 0.0));
    EXPECT_EQ (octaves (300, { { 0, 0 } }).bosse (0.0), std::make_pair (false, 0.0));
}

TEST (Resonances, LimitesDesClochesEtDeLAir)
{
    struct Cas
    {
        float modele;
        bool bosse;
        double proeminence;
        float attendu;
    };
    // The rows fit one rule. Without a bump a cut stops at -3 dB, whatever the prominence says.
    // With one, the cut is at least half the prominence, on half-dB steps and no deeper than -6
    // dB: 10 gives -5, 14 stops at -6, and 6.5 gives -3.25, rounded to -3.5. A bump does not turn
    // a zero or a boost into a cut, and boosts stop at +4 dB.
    const Cas cas[] = {
        { -4.0f, false, 0.0, -3.0f },  { -4.0f, true, 10.0, -5.0f }, { -4.0f, true, 14.0, -6.0f },
        { -2.0f, true, 7.0, -3.5f },   { -2.0f, true, 6.5, -3.5f },  { -2.0f, false, 20.0, -2.0f },
        { -10.0f, false, 0.0, -3.0f }, { -10.0f, true, 8.0, -6.0f }, { -1.0f, true, 6.0, -3.0f },
        { 0.0f, true, 12.0, 0.0f },    { 3.0f, true, 12.0, 3.0f },   { 5.0f, false, 0.0, 4.0f },
    };
    for (const auto& c : cas)
        EXPECT_EQ (limiterCloche (c.modele, { c.bosse, c.proeminence }), c.attendu)
            << c.modele << " dB, bosse " << c.bosse << " de " << c.proeminence;
}

TEST (Resonances, LesPropositionsSuiventLeModeleEtLeSpectre)
{
    // Bumps of prominence 10 dB at 300 Hz and at 3.5 kHz under a loud 75 Hz body.
    auto s = octaves (300, { { -2, 0 }, { -1, -20 }, { 0, -10 }, { 1, -20 } });
    const auto haut = octaves (3500, { { -1, -30 }, { 0, -20 }, { 1, -30 } });
    // The low octaves end near 849 Hz and the high ones begin near 1237 Hz, so the sum leaves both
    // prominences at 10 dB.
    for (size_t i = 0; i < s.puissance.size(); ++i)
        s.puissance[i] += haut.puissance[i];

    struct Cas
    {
        const char* quoi;
        double basMedium; // Médium -10, Basses -20
        melvorn::mixauto::EqPiste eq;
        float g1, g2, air;
    };
    // Half of the 10 dB prominence deepens -4 to -5 on both bells, while an air cut of -5 stops at
    // -3. In the second row 0.001 dB more in the low mids makes that band the track's own body:
    // the 300 Hz bell falls back to the plain -3 limit, and the 3.5 kHz bell keeps its deeper cut.
    const Cas cas[] = {
        { "bumps deepen both cuts", -4.0, { 0, -4, -4, -5 }, -5, -5, -3 },
        { "a low-mid track ignores its 300 Hz bump", -3.999, { 0, -4, -4, 5 }, -3, -5, 4 },
        { "boosts pass", -4.0, { 0, 2, 3, -2.5f }, 2, 3, -2.5f },
    };

    for (const auto& c : cas)
    {
        melvorn::Mesures m;
        m.bandes[1] = -20.0;
        m.bandes[2] = c.basMedium;
        m.bandes[3] = -10.0;

        const auto p = limiter (c.eq, s, m);
        EXPECT_EQ (p.cloches[0].gain, c.g1) << c.quoi;
        EXPECT_EQ (p.cloches[1].gain, c.g2) << c.quoi;
        EXPECT_EQ (p.air, c.air) << c.quoi;
        // Frequency and Q are the same in each row; the model and the spectrum move only the
        // gains.
        EXPECT_EQ (p.cloches[0].freq, 300.0f);
        EXPECT_EQ (p.cloches[0].q, 1.2f);
        EXPECT_EQ (p.cloches[1].freq, 3500.0f);
        EXPECT_EQ (p.cloches[1].q, 1.0f);
        // limiter leaves Dynamic off here; that decision belongs to the later pass over the audio.
        EXPECT_FALSE (p.cloches[0].dynamique || p.cloches[1].dynamique);
    }
}

namespace
{

constexpr int FENETRE = 1008; // 21 ms at 48 kHz

// A steady 5 kHz bed and a 300 Hz tone of amplitude `calme`, `gonfle` in two windows out of eight
// (the band-pass rings into the window after a swell; runs of two keep those under a fifth).
juce::AudioBuffer<float> piste (int fenetres, double calme, double gonfle, double lit = 0.3)
{
    const int n = fenetres * FENETRE;
    std::vector<float> g (static_cast<size_t> (n)), d (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        // Windows 0 and 1 of each eight are loud, so a run of 20 windows holds six loud ones: 0,
        // 1, 8, 9, 16 and 17.
        const double a = (i / FENETRE) % 8 < 2 ? gonfle : calme;
        const double t = i / TAUX;
        const double x = a * std::sin (2.0 * essai::pi * 300.0 * t) + lit * std::sin (2.0 * essai::pi * 5000.0 * t);
        g[static_cast<size_t> (i)] = static_cast<float> (x);
        // The right channel is a little softer, so the two are not interchangeable and expected
        // thresholds depend on how they are combined.
        d[static_cast<size_t> (i)] = static_cast<float> (0.9 * x);
    }
    return tampon ({ g, d });
}

// The -30 dB threshold is a marker: a bell that does not become dynamic must still hold it
// afterwards.
PropositionCloche cloche300 (float gain)
{
    return { 300.0f, gain, 1.2f, false, -30.0f };
}

} // namespace

TEST (Resonances, DynamicQuandLaBandeGonfleParMoments)
{
    struct Cas
    {
        const char* quoi;
        juce::AudioBuffer<float> rendu;
        float gain;
        bool dynamique;
        float seuil;
    };
    // The threshold follows the tone's level on half-dB steps: from 0.1 to 0.13 is 2.3 dB, and -20
    // becomes -17.5. At 0.0005 the tone is 46 dB lower, which would give -66 and stops at -60; at
    // 2.0 it is 26 dB higher, which would give +6 and stops at 0. The 285 windows last just under
    // six seconds, the 20 windows 0.42 s.
    const Cas cas[] = {
        { "a steady tone", piste (285, 0.1, 0.1), -3.0f, false, -30.0f },
        { "a tone swelling by 12 dB", piste (285, 0.1, 0.4), -3.0f, true, -20.0f },
        { "twenty windows are enough", piste (20, 0.1, 0.4), -3.0f, true, -20.0f },
        { "nineteen are not", piste (19, 0.1, 0.4), -3.0f, false, -30.0f },
        { "a threshold at a half dB", piste (285, 0.13, 0.52), -3.0f, true, -17.5f },
        { "the threshold stays above -60 dB", piste (285, 0.0005, 0.002, 0.0015), -3.0f, true, -60.0f },
        { "and below 0 dB", piste (285, 2.0, 8.0), -3.0f, true, 0.0f },
        { "a bell cutting 0.25 dB is not tested", piste (285, 0.1, 0.4), -0.25f, false, -30.0f },
        { "one cutting 0.3 dB is", piste (285, 0.1, 0.4), -0.3f, true, -20.0f },
        { "a boost is not tested", piste (285, 0.1, 0.4), 2.0f, false, -30.0f },
    };

    for (const auto& c : cas)
    {
        // A fresh bell for each row, because the detection changes it in place.
        auto cloche = cloche300 (c.gain);
        detecterDynamique (cloche, c.rendu, TAUX);
        EXPECT_EQ (cloche.dynamique, c.dynamique) << c.quoi;
        EXPECT_EQ (cloche.seuil, c.seuil) << c.quoi;
        // Turning Dynamic on must not alter the depth of the cut.
        EXPECT_EQ (cloche.gain, c.gain) << c.quoi;
    }
}

TEST (Resonances, LesFenetresTropFaiblesNeComptentPas)
{
    // Nineteen swelling windows, then five seconds more than 30 dB below them.
    const auto fort = piste (19, 0.1, 0.4);
    // Tone, swell and bed are all a fiftieth of the loud part, so it has the same shape 34 dB
    // lower.
    const auto faible = piste (266, 0.002, 0.008, 0.006);
    juce::AudioBuffer<float> rendu (2, fort.getNumSamples() + faible.getNumSamples());
    for (int c = 0; c < 2; ++c)
    {
        rendu.copyFrom (c, 0, fort, c, 0, fort.getNumSamples());
        rendu.copyFrom (c, fort.getNumSamples(), faible, c, 0, faible.getNumSamples());
    }

    auto cloche = cloche300 (-3.0f);
    detecterDynamique (cloche, rendu, TAUX);
    // Only the 19 loud windows are left to count, one fewer than the detection needs.
    EXPECT_FALSE (cloche.dynamique);

    // The quiet part alone swells as well: it is its level relative to the loudest window that excludes it.
    cloche = cloche300 (-3.0f);
    detecterDynamique (cloche, faible, TAUX);
    EXPECT_TRUE (cloche.dynamique);
}

TEST (Resonances, SeulesLesFamillesMelodiquesSontTestees)
{
    const auto rendu = piste (285, 0.1, 0.4);
    // Goes through the families by number, so the list below must be revised if the enumeration is
    // reordered.
    for (int f = 0; f <= 12; ++f)
    {
        const auto famille = static_cast<Famille> (f);
        const bool testee = famille == Famille::Basse || famille == Famille::Sub || famille == Famille::Voix
                            || famille == Famille::Choeurs || famille == Famille::Lead || famille == Famille::Accords
                            || famille == Famille::Inconnue;
        Propositions p;
        // Both bells cut enough to be tested, which leaves the family as the only thing that can
        // exclude the first one.
        p.cloches[0].gain = -3.0f;
        p.cloches[1].gain = -3.0f;
        detecterDynamiques (p, famille, rendu, TAUX);
        EXPECT_EQ (p.cloches[0].dynamique, testee) << f;
        // The 3.5 kHz band does not swell with the 300 Hz tone.
        EXPECT_FALSE (p.cloches[1].dynamique) << f;
    }
}

namespace
{

struct Analyse
{
    std::vector<double> puissance;
    Propositions propositions;
};

// The order matters: reglerEq fills the gains that limiter bounds, and the detection reads the
// bounded gains, since a bell that hardly cuts is skipped.
Analyse analyser (const juce::AudioBuffer<float>& rendu)
{
    melvorn::mixauto::Piste p;
    p.nom = "Lead Vox";
    p.famille = Famille::Voix;
    p.mesures.valide = p.mesures.spectreValide = true;
    // Set by hand and not measured from the render. The low mids are the loudest band, to draw a
    // cut at 300 Hz from the voice model.
    const double bandes[6] = { -30, -15, -4, -6, -12, -25 };
    std::copy (std::begin (bandes), std::end (bandes), p.mesures.bandes);
    melvorn::mixauto::reglerEq (p);

    const auto spectre = Spectre::mesurer (rendu, TAUX);
    auto propositions = limiter (p.eq, spectre, p.mesures);
    detecterDynamiques (propositions, p.famille, rendu, TAUX);
    return { spectre.puissance, propositions };
}

// Compares floating-point values without tolerance: the same input must give the same bits, not
// merely close ones.
bool memes (const Analyse& a, const Analyse& b)
{
    auto pareil = [] (const PropositionCloche& x, const PropositionCloche& y) {
        return x.freq == y.freq && x.gain == y.gain && x.q == y.q && x.dynamique == y.dynamique && x.seuil == y.seuil;
    };
    return a.puissance == b.puissance && a.propositions.air == b.propositions.air
           && pareil (a.propositions.cloches[0], b.propositions.cloches[0])
           && pareil (a.propositions.cloches[1], b.propositions.cloches[1]);
}

} // namespace

TEST (Resonances, MemeEntreeMemeSortieSurDeuxFils)
{
    const auto rendu = piste (285, 0.1, 0.4);
    const auto reference = analyser (rendu);
    // Makes sure the run went through the Dynamic decision, so the comparisons below cover a
    // threshold that was really computed.
    EXPECT_TRUE (reference.propositions.cloches[0].dynamique);
    // Repeated on this thread first, so a result that varies by itself is not mistaken for
    // interference between threads.
    EXPECT_TRUE (memes (analyser (rendu), reference));

    Analyse a, b;
    // Both threads read the same const render and write to separate results, which are read only
    // after both joins.
    std::thread premier ([&] { a = analyser (rendu); });
    std::thread second ([&] { b = analyser (rendu); });
    premier.join();
    second.join();
    EXPECT_TRUE (memes (a, reference));
    EXPECT_TRUE (memes (b, reference));
}
