/*
 * Feeds made-up band levels to the per-track equaliser rules and checks the settings they leave
 * behind. gainBande, the level change an equaliser gives a band, is compared with transfer
 * functions written separately here; the same reference then builds the inputs of the balance
 * tests. regleCoupeBas, regleBandes and regleEquilibre each run alone on a Piste filled by the
 * helper, changing its eq in place, and reglerEq is checked as their chain. Expected values are
 * the resulting settings, starting equaliser included, not increments.
 */
#include "analysis/ModelePiste.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace melvorn::mixauto;

namespace
{

// Both validity flags are set so that the levels count as measured; the loudness is the same -18
// LUFS in every case, so no expected value varies with it.
melvorn::Mesures mesures (const double (&bandes)[6])
{
    melvorn::Mesures m;
    m.valide = true;
    m.lufs = -18.0;
    m.spectreValide = true;
    for (int i = 0; i < 6; ++i)
        m.bandes[i] = bandes[i];
    return m;
}

Piste piste (Famille f, const char* nom, const double (&bandes)[6], EqPiste depart = {})
{
    Piste p;
    p.nom = nom;
    p.famille = f;
    p.mesures = mesures (bandes);
    p.eq = depart;
    return p;
}

using Complexe = std::complex<double>;

// Reference responses written as transfer functions H(s) evaluated at s = j f / f0.
double puissanceCloche (double f, double f0, double gainDb, double q)
{
    // At the centre frequency s = j, so s * s + 1 vanishes and the ratio is (a / q) / (1 / (a q))
    // = a squared. Its power is a to the fourth, which is why a takes gainDb / 40: the peak is
    // then exactly gainDb whatever q is.
    const Complexe s (0.0, f / f0);
    const double a = std::pow (10.0, gainDb / 40.0);
    return std::norm ((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0));
}

double puissanceEtagere (double f, double gainDb)
{
    // Far below 10 kHz the ratio tends to 1, far above it to a squared, the full gain once taken
    // as power. At 10 kHz itself numerator and denominator differ only by the factor a, so the
    // shelf gives half its gain in dB.
    const Complexe s (0.0, f / 10000.0);
    const double a = std::pow (10.0, gainDb / 40.0);
    const double k = std::sqrt (a) * std::sqrt (2.0);
    return std::norm (a * (a * s * s + k * s + 1.0) / (s * s + k * s + a));
}

// Fourth-order Butterworth high-pass: two pole pairs at angles pi/8 and 3pi/8 from the real axis.
double puissancePasseHaut (double f, double fc)
{
    // The power response is 1 / (1 + (fc / f)^8): one half, or -3 dB, at fc, tending to 1 well
    // above it.
    const Complexe s (0.0, f / fc);
    const auto paire = [&s] (double angle) { return s * s + 2.0 * std::cos (angle) * s + 1.0; };
    return std::norm (s * s * s * s / (paire (M_PI / 8.0) * paire (3.0 * M_PI / 8.0)));
}

// Averages power, not decibels, over 48 points spread evenly in log frequency, so each octave of
// the band weighs the same.
double gainBandeReference (const EqPiste& eq, int bande)
{
    const double bas = melvorn::BANDES[bande].bas, haut = melvorn::BANDES[bande].haut;
    double somme = 0.0;
    for (int k = 0; k < 48; ++k)
    {
        // The 0.5 takes the middle of each slice, so neither band edge is sampled. For the 400 to
        // 2000 Hz band, k = 0 gives about 406.8 Hz and k = 47 about 1966.7 Hz.
        const double f = bas * std::exp (std::log (haut / bas) * (k + 0.5) / 48.0);
        // The first Q is the float 1.2f widened to double, about 1.20000005, not the double 1.2.
        // The three sections are in series, so their powers multiply.
        double p = puissanceCloche (f, 300.0, eq.gain300, static_cast<double> (1.2f))
                   * puissanceCloche (f, 3500.0, eq.gain3500, 1.0) * puissanceEtagere (f, eq.gain10k);
        // A cut below 20.5 Hz counts as switched off; without this test a coupeBas of 0 would also
        // divide by zero in the high-pass.
        if (eq.coupeBas >= 20.5f)
            p *= puissancePasseHaut (f, eq.coupeBas);
        somme += p;
    }
    return 10.0 * std::log10 (somme / 48.0);
}

} // namespace

TEST (ModelePiste, UnEgaliseurPlatNeChangeAucuneBande)
{
    for (float coupe : { 0.0f, 20.0f, 20.49f })
        for (int b = 0; b < 6; ++b)
            EXPECT_NEAR (gainBande ({ coupe, 0.0f, 0.0f, 0.0f }, b), 0.0, 1e-12) << coupe << " Hz, bande " << b;

    // The smallest active cut takes about 3.5 dB at 20 Hz, the bottom of the lowest band, so the
    // band's average must drop visibly where 20.49 Hz left it flat.
    EXPECT_LT (gainBande ({ 20.5f, 0.0f, 0.0f, 0.0f }, 0), -0.1);
}

TEST (ModelePiste, GainDeBandeSuitLesFonctionsDeTransfert)
{
    // The first six rows move one section at a time, so a mismatch points at that section; the
    // last one combines all four.
    const EqPiste eqs[] = {
        { 0.0f, 6.0f, 0.0f, 0.0f },     { 0.0f, -4.0f, 0.0f, 0.0f },  { 0.0f, 0.0f, 3.0f, 0.0f },
        { 0.0f, 0.0f, 0.0f, -3.0f },    { 0.0f, 0.0f, 0.0f, 4.0f },   { 90.0f, 0.0f, 0.0f, 0.0f },
        { 150.0f, -2.5f, 1.5f, 1.5f },
    };
    for (const auto& eq : eqs)
        for (int b = 0; b < 6; ++b)
            EXPECT_NEAR (gainBande (eq, b), gainBandeReference (eq, b), 1e-6)
                << "coupe " << eq.coupeBas << " 300 " << eq.gain300 << " 3500 " << eq.gain3500 << " 10k " << eq.gain10k
                << " bande " << b;

    // A +6 dB bell centred in Bas-médium lifts it by less than its peak but more than its neighbours.
    const EqPiste bosse { 0.0f, 6.0f, 0.0f, 0.0f };
    EXPECT_LT (gainBande (bosse, 2), 6.0);
    EXPECT_GT (gainBande (bosse, 2), gainBande (bosse, 1));
    EXPECT_GT (gainBande (bosse, 2), gainBande (bosse, 3));
}

namespace
{

// depart and attendue are high-pass frequencies in Hz before and after the stage, with 0 for no
// cut.
struct CasCoupe
{
    Famille famille;
    const char* nom;
    double grave; // Sub and Basses
    float depart;
    float attendue;
};

} // namespace

TEST (ModelePiste, CoupeBasSelonLaFamilleEtLeGrave)
{
    // Pairs of rows bracket each choice. A voice with its low end at -6 dB gets 90 Hz, at -5 dB
    // only 40 Hz, to spare a track that really carries lows. The name matters inside a family too:
    // "Shaker" gets 250 Hz and "Conga" 100 Hz. Basse, Sub, Inconnue and Bus keep their starting
    // cut.
    const CasCoupe cas[] = {
        { Famille::Kick, "Kick", -2.0, 0.0f, 25.0f },
        { Famille::Batterie, "Drums", -2.0, 0.0f, 25.0f },
        { Famille::CaisseClaire, "Snare", -20.0, 0.0f, 70.0f },
        { Famille::CaisseClaire, "Snare", -5.0, 0.0f, 40.0f },
        { Famille::Voix, "Vox", -6.0, 0.0f, 90.0f },
        { Famille::Voix, "Vox", -5.0, 0.0f, 40.0f },
        { Famille::Choeurs, "Bvox", -20.0, 0.0f, 120.0f },
        { Famille::Lead, "Gtr", -20.0, 0.0f, 120.0f },
        { Famille::Accords, "Pad", -20.0, 0.0f, 100.0f },
        { Famille::Effets, "Riser", -20.0, 0.0f, 150.0f },
        { Famille::Charley, "Shaker", -20.0, 0.0f, 250.0f },
        { Famille::Charley, "Conga", -20.0, 0.0f, 100.0f },
        { Famille::Charley, "Shaker", -5.0, 0.0f, 40.0f },
        { Famille::Charley, "Conga", -5.0, 0.0f, 40.0f },
        { Famille::Basse, "Bass", -20.0, 0.0f, 0.0f },
        { Famille::Sub, "808", -20.0, 0.0f, 0.0f },
        { Famille::Inconnue, "Audio", -20.0, 0.0f, 0.0f },
        { Famille::Bus, "Bus", -20.0, 0.0f, 0.0f },
        // Only a cut more than 1 Hz above the current one replaces it.
        { Famille::Voix, "Vox", -20.0, 88.9f, 90.0f },
        { Famille::Voix, "Vox", -20.0, 89.0f, 89.0f },
    };

    for (const auto& c : cas)
    {
        // The lowest band stays at -40 dB, at least 20 dB under grave in every row, so grave alone
        // decides how heavy the low end is.
        auto p = piste (c.famille, c.nom, { -40.0, c.grave, -8.0, -3.0, -10.0, -15.0 }, { c.depart, 0.0f, 0.0f, 0.0f });
        regleCoupeBas (p);
        EXPECT_EQ (p.eq.coupeBas, c.attendue) << c.nom << " grave " << c.grave << " depart " << c.depart;
    }
}

namespace
{

// The three g fields are the gains expected after the stage: a start of -2 dB with an expected -4
// dB means that 2 dB more were cut.
struct CasRetouche
{
    const char* quoi;
    Famille famille;
    double bandes[6]; // S, Ba, BM, M, P, A
    EqPiste depart;
    float g300, g3500, g10k;
};

} // namespace

TEST (ModelePiste, RetouchesDeLaFamille)
{
    // Expected gains lie on a 0.5 dB grid, so the raw cuts named in the labels are rounded: 2.2 to
    // 2, 1.4 to 1.5, 1.9 to 2. Limits apply to the total, starting gain included: a kick at 2 dB
    // that earns a 2 dB boost stops at 3. Comparisons are strict: for hats, P = -10 against A + 2
    // = -10.5 triggers the cut, against -10 it does not.
    const CasRetouche cas[] = {
        { "kick: x = 3, cut 2.2 -> 2, top boost", Famille::Kick, { -5, -10, -15, -20, -30, -30 }, {}, -2.0f, 2.0f, 0.0f },
        { "kick: big x capped at 3, P on the edge", Famille::Kick, { -5, -10, 0, -20, -24, -30 }, {}, -3.0f, 0.0f, 0.0f },
        { "kick: boost only below the cap", Famille::Kick, { -5, -5, -40, -20, -30, -30 }, { 0, 0, 2.0f, 0 }, 0.0f, 3.0f, 0.0f },
        { "kick: already at the cap", Famille::Kick, { -5, -5, -40, -20, -30, -30 }, { 0, 0, 3.0f, 0 }, 0.0f, 3.0f, 0.0f },
        { "snare: x = 3, cut 2.5", Famille::CaisseClaire, { -30, -20, -5, -6, -17, -20 }, {}, -2.5f, 2.0f, 0.0f },
        { "snare: floor -4", Famille::CaisseClaire, { -30, -20, 0, -6, -16, -20 }, { 0, -2.0f, 0, 0 }, -4.0f, 0.0f, 0.0f },
        { "hats: P > A + 2", Famille::Charley, { -40, -40, -30, -20, -10, -12.5 }, {}, 0.0f, -2.0f, 0.0f },
        { "hats: P = A + 2 is not enough", Famille::Charley, { -40, -40, 0, -20, -10, -12 }, {}, 0.0f, 0.0f, 0.0f },
        { "bass: x = 1, cut 1.4 -> 1.5", Famille::Basse, { -3, -5, -10, -20, -19, -30 }, {}, -1.5f, -2.0f, 0.0f },
        { "sub: capped at 2, P = -20 untouched", Famille::Sub, { -3, -5, 0, -20, -20, -30 }, {}, -2.0f, 0.0f, 0.0f },
        { "voice: BM = M, x = 3, cut 2.5, both boosts", Famille::Voix, { -40, -20, -6, -6, -20, -31 }, {}, -2.5f, 1.5f, 1.5f },
        { "voice: x = 0 and strict edges", Famille::Voix, { -40, -20, -9, -6, -14, -24 }, {}, 0.0f, 0.0f, 0.0f },
        { "backing vocals: cut capped at 4", Famille::Choeurs, { -40, -20, 4, -6, -10, -10 }, {}, -4.0f, 0.0f, 0.0f },
        { "voice: floor -5", Famille::Choeurs, { -40, -20, 4, -6, -10, -10 }, { 0, -2.0f, 0, 0 }, -5.0f, 0.0f, 0.0f },
        { "lead: low-mid track, cut 1", Famille::Lead, { -40, -20, 1, -6, -19, -30 }, {}, -1.0f, 1.5f, 0.0f },
        { "lead: Ba = M + 2, cut 2.5", Famille::Lead, { -40, -4, 1, -6, -18, -30 }, {}, -2.5f, 0.0f, 0.0f },
        { "chords: x = 3, cut 1.9 -> 2, P > M cuts 3.5 kHz", Famille::Accords, { -40, -20, -5, -6, -5, -30 }, {}, -2.0f, -1.5f, 0.0f },
        { "unknown: like chords", Famille::Inconnue, { -40, -20, -5, -6, -5, -30 }, {}, -2.0f, -1.5f, 0.0f },
        { "chords: P = M is not enough", Famille::Accords, { -40, -20, -10, -6, -6, -30 }, {}, 0.0f, 0.0f, 0.0f },
        { "drums: x = 2.5, cut 2", Famille::Batterie, { -5, -5, -3.5, -6, -5, -30 }, {}, -2.0f, 0.0f, 0.0f },
        { "drums: x = 0, no cut", Famille::Batterie, { -5, -5, -6, -6, -5, -30 }, {}, 0.0f, 0.0f, 0.0f },
        { "effects: nothing", Famille::Effets, { -5, -5, 10, -30, -50, -60 }, {}, 0.0f, 0.0f, 0.0f },
        { "bus: nothing", Famille::Bus, { -5, -5, 10, -30, -50, -60 }, {}, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cas)
    {
        auto p = piste (c.famille, "", c.bandes, c.depart);
        regleBandes (p);
        // Exact equality is sound here because multiples of 0.5 have an exact float
        // representation.
        EXPECT_EQ (p.eq.gain300, c.g300) << c.quoi;
        EXPECT_EQ (p.eq.gain3500, c.g3500) << c.quoi;
        EXPECT_EQ (p.eq.gain10k, c.g10k) << c.quoi;
    }
}

namespace
{

struct CasEquilibre
{
    const char* quoi;
    Famille famille;
    // Positive means the shaped band falls short of its target, so the gain should rise; negative
    // means it exceeds it.
    double ecarts[3]; // wanted deviations at 300 Hz, 3.5 kHz and 10 kHz
    EqPiste depart;
    float g300, g3500, g10k;
};

// Band shares that, once shaped by the starting equaliser, deviate from the group's target by the given amounts.
Piste ecartee (const CasEquilibre& c)
{
    // Row of EQUILIBRE_APPRIS: 0 for voices, 2 for basses, 1 for the rest. Drums and effects also
    // land on row 1, merely to get plausible levels, since their rows expect no correction at all.
    const int groupe = c.famille == Famille::Voix || c.famille == Famille::Choeurs ? 0
                       : c.famille == Famille::Basse || c.famille == Famille::Sub  ? 2
                                                                                     : 1;
    double bandes[6];
    // Subtracting the starting equaliser's own effect makes level plus equaliser equal the target.
    // If the equaliser lifts a band by 2 dB, the raw level is set 2 dB under target, and a wanted
    // deviation of 1.5 then lowers it to 3.5 under.
    for (int i = 0; i < 6; ++i)
        bandes[i] = EQUILIBRE_APPRIS[groupe][i] - gainBandeReference (c.depart, i);
    // Bands 2, 4 and 5 are the ones steered by the 300 Hz, 3.5 kHz and 10 kHz gains.
    bandes[2] -= c.ecarts[0];
    bandes[4] -= c.ecarts[1];
    bandes[5] -= c.ecarts[2];
    return piste (c.famille, "", bandes, c.depart);
}

} // namespace

TEST (ModelePiste, CorrectionVersLEquilibreAppris)
{
    // The levels pass through logarithms and subtractions, so a deviation of exactly 1.5 could
    // round to either side of the edge; epsilon settles which side is meant.
    const double bord = 1.5, epsilon = 1e-9;
    // The correction is the deviation times its factor, rounded to 0.5 dB: 1.5 x 0.6 = 0.9 gives
    // 1, and 2.5 x 0.8 gives 2. The result is then held within -3 to 2 dB at 300 Hz, 4 dB either
    // way at 3.5 kHz and 3 dB either way at 10 kHz, even when nothing deviates.
    const CasEquilibre cas[] = {
        { "dead band", Famille::Voix, { bord - epsilon, -(bord - epsilon), bord - epsilon }, {}, 0.0f, 0.0f, 0.0f },
        { "1.5 dB is outside the dead band", Famille::Voix, { bord + epsilon, 0, 0 }, {}, 1.0f, 0.0f, 0.0f },
        { "and below", Famille::Voix, { -(bord + epsilon), 0, 0 }, {}, -1.0f, 0.0f, 0.0f },
        { "no deviation keeps a stage-2 value", Famille::Voix, { 0, 0, 0 }, { 0, -2.5f, 1.5f, 1.5f }, -2.5f, 1.5f, 1.5f },
        { "a 5 dB stage-2 cut ends at 3", Famille::Choeurs, { 0, 0, 0 }, { 0, -5.0f, -4.5f, -3.5f }, -3.0f, -4.0f, -3.0f },
        { "upper limits", Famille::Voix, { 10, 10, 10 }, {}, 2.0f, 4.0f, 3.0f },
        { "lower limits", Famille::Lead, { -10, -10, -10 }, {}, -3.0f, -4.0f, -3.0f },
        { "factors 0.6, 0.8, 0.6", Famille::Accords, { 2.5, 2.5, -2.5 }, {}, 1.5f, 2.0f, -1.5f },
        { "a silent top band is not corrected", Famille::Inconnue, { 0, 0, 20 }, { 0, 0, 0, 1.0f }, 0.0f, 0.0f, 1.0f },
        { "basses: 300 Hz against the louder low band", Famille::Basse, { -3, 10, 10 }, {}, -2.0f, 0.0f, 0.0f },
        { "basses: only 300 Hz moves", Famille::Sub, { 0, 10, 10 }, { 0, -1.0f, -2.0f, 1.0f }, -1.0f, -2.0f, 1.0f },
        { "no target for drums", Famille::Kick, { 10, 10, 10 }, { 0, -4.0f, 0, 0 }, -4.0f, 0.0f, 0.0f },
        { "nor for effects", Famille::Effets, { 10, 10, 10 }, {}, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cas)
    {
        auto p = ecartee (c);
        // A deviation of 20 marks the silent-band row: its level is replaced by -45 dB, and the 10
        // kHz gain must stay at its starting 1 dB.
        if (c.ecarts[2] == 20)
            p.mesures.bandes[5] = -45.0;
        regleEquilibre (p);
        EXPECT_EQ (p.eq.gain300, c.g300) << c.quoi;
        EXPECT_EQ (p.eq.gain3500, c.g3500) << c.quoi;
        EXPECT_EQ (p.eq.gain10k, c.g10k) << c.quoi;
    }
}

TEST (ModelePiste, LEquilibreJugeLaPisteApresSonEgaliseur)
{
    // Bands that match the target once a 300 Hz low cut has shaped them: nothing left to correct.
    const EqPiste coupe { 300.0f, 0.0f, 0.0f, 0.0f };
    double bandes[6];
    for (int i = 0; i < 6; ++i)
        bandes[i] = EQUILIBRE_APPRIS[0][i] - gainBandeReference (coupe, i);

    auto p = piste (Famille::Voix, "Vox", bandes, coupe);
    // The raw levels exceed the target by whatever the high-pass removes, so judging them without
    // the equaliser would ask for corrections that are not needed.
    regleEquilibre (p);
    EXPECT_EQ (p.eq.gain300, 0.0f);
    EXPECT_EQ (p.eq.gain3500, 0.0f);
    EXPECT_EQ (p.eq.gain10k, 0.0f);
}

TEST (ModelePiste, LesTroisEtapesSEnchainent)
{
    // A boomy voice: 40 Hz cut for its low end, stage 2 cuts 4 dB at 300 Hz, the balance range ends at 3.
    auto p = piste (Famille::Voix, "Lead Vox", { -5, -8, 4, -6, -16, -30 });
    reglerEq (p);
    EXPECT_EQ (p.eq.coupeBas, 40.0f);
    EXPECT_EQ (p.eq.gain300, -3.0f);
    EXPECT_GT (p.eq.gain3500, 0.0f);
    // Doubling a multiple of 0.5 gives a whole number, so the remainder is 0; a gain of 2.3 would
    // leave 0.6. The exact gains depend on the learnt targets, hence only the grid and a sign are
    // checked.
    EXPECT_EQ (std::fmod (p.eq.gain3500 * 2.0f, 1.0f), 0.0f);
    EXPECT_EQ (std::fmod (p.eq.gain10k * 2.0f, 1.0f), 0.0f);
}
