/*
 * Sets a track's simple equaliser from its family and its band shares, in three stages that share
 * piste.eq. reglerEq first picks the low cut, then moves the gains by fixed rules for the family,
 * then pulls the predicted balance towards the learnt one. That stage must come last: it calls
 * gainBande to work out what the first two have done to each band, and corrects the deviation that
 * remains. The family and the measures must be filled in beforehand.
 */
#include "analysis/ModelePiste.h"

#include <algorithm>
#include <cmath>

namespace melvorn::mixauto
{

namespace
{

// Power response of a bell at w = f / f0 (analog peaking prototype).
double cloche (double w, double a, double q)
{
    // At w = 1, u is zero and the ratio is a^4, which is 10^(dB/10) when a = 10^(dB/40); far from
    // the centre it tends to 1. For +3 dB, a is about 1.1885 and the power gain about 2.
    const double u = (1.0 - w * w) * (1.0 - w * w);
    const double haut = w * a / q;
    const double bas = w / (a * q);
    return (u + haut * haut) / (u + bas * bas);
}

// Power response of the high shelf at g = f / f0 (analog prototype, Q = 1/sqrt 2).
double etagere (double g, double a)
{
    // The result goes from 1 far below the corner to a^4 far above it; at g = 1, num equals den
    // and leaves a^2, half the gain in dB.
    const double h = std::sqrt (a) / 0.70710678 * g;
    const double num = (1.0 - a * g * g) * (1.0 - a * g * g) + h * h;
    const double den = (a - g * g) * (a - g * g) + h * h;
    return a * a * num / den;
}

struct Coupe
{
    double base; // Hz, 0 for none
    bool regle40;
};

// Indexed by Famille.
const Coupe COUPES[13] = {
    { 25.0, false },  { 70.0, true },  { 250.0, true }, { 0.0, false }, { 0.0, false },
    { 90.0, true },   { 120.0, true }, { 120.0, true }, { 100.0, true }, { 150.0, true },
    { 25.0, false },  { 0.0, false },  { 0.0, false },
};

void couper (float& gain, double coupe, double plancher)
{
    gain = static_cast<float> (arrondiDemi (std::max (gain - coupe, plancher)));
}

void relever (float& gain, double hausse, double plafond)
{
    if (gain < plafond)
        gain = static_cast<float> (arrondiDemi (std::min (gain + hausse, plafond)));
}

// A cut that grows with an excess x, made only when x > 0.
void couperExces (float& gain, double x, double pente, double maximum, double plancher)
{
    // The cut starts at 1 dB as soon as x is positive. For a kick with Bas-médium at -10 and
    // Basses at -5, x is 3, the cut 2.2 dB and the rounded gain -2.
    if (x > 0.0)
        couper (gain, std::min (maximum, 1.0 + pente * x), plancher);
}

const double* equilibreDe (Famille f)
{
    switch (f)
    {
        case Famille::Voix:
        case Famille::Choeurs:
            return EQUILIBRE_APPRIS[0];
        case Famille::Lead:
        case Famille::Accords:
        case Famille::Inconnue:
            return EQUILIBRE_APPRIS[1];
        case Famille::Basse:
        case Famille::Sub:
            return EQUILIBRE_APPRIS[2];
        default:
            return nullptr;
    }
}

double zoneMorte (double ecart)
{
    // A deviation of 1.5 dB or more counts in full, not just its part beyond 1.5.
    return std::abs (ecart) < 1.5 ? 0.0 : ecart;
}

// The correction's range applies to the result, so a deeper stage-2 cut lands on the floor.
float corriger (float gain, double ecart, double facteur, double plancher, double plafond)
{
    const double v = gain + facteur * zoneMorte (ecart);
    return static_cast<float> (v < plancher ? plancher : arrondiDemi (std::min (plafond, v)));
}

} // namespace

double arrondiDemi (double v)
{
    return std::round (2.0 * v) / 2.0;
}

double gainBande (const EqPiste& eq, int bande)
{
    const auto& b = BANDES[std::clamp (bande, 0, 5)];
    const double q300 = 1.2f;
    const double a300 = std::pow (10.0, eq.gain300 / 40.0);
    const double a3500 = std::pow (10.0, eq.gain3500 / 40.0);
    const double a10k = std::pow (10.0, eq.gain10k / 40.0);
    const bool coupe = eq.coupeBas >= 20.5f;

    double somme = 0.0;
    for (int k = 0; k < 48; ++k)
    {
        // Takes the middle of 48 slices of equal ratio, so each fraction of an octave weighs the
        // same in the average.
        const double f = b.bas * std::pow (b.haut / b.bas, (k + 0.5) / 48.0);
        double p = cloche (f / 300.0, a300, q300) * cloche (f / 3500.0, a3500, 1.0) * etagere (f / 10000.0, a10k);

        if (coupe)
        {
            // Half the power at the cut-off, and 1/257, about -24 dB, one octave below it.
            const double x8 = std::pow (f / eq.coupeBas, 8.0);
            p *= x8 / (1.0 + x8);
        }

        somme += p;
    }

    return 10.0 * std::log10 (std::max (1e-30, somme / 48.0));
}

void regleCoupeBas (Piste& piste)
{
    const auto indice = static_cast<int> (piste.famille);
    if (indice < 0 || indice >= 13 || COUPES[indice].base <= 0.0)
        return;

    const auto& bandes = piste.mesures.bandes;
    double coupe = COUPES[indice].base;

    // Strong lows are part of the sound: an Accords track with Basses at -5 dB is cut at 40 Hz
    // rather than 100.
    if (COUPES[indice].regle40 && std::max (bandes[0], bandes[1]) > -6.0)
        coupe = 40.0;

    // Congas or toms keep some body; hats and cymbals do not need it.
    if (piste.famille == Famille::Charley && ! charleyOuCymbale (piste.nom))
        coupe = std::min (coupe, 100.0);

    if (coupe > piste.eq.coupeBas + 1.0)
        piste.eq.coupeBas = static_cast<float> (coupe);
}

void regleBandes (Piste& piste)
{
    const auto& m = piste.mesures.bandes;
    const double s = m[0], ba = m[1], bm = m[2], me = m[3], p = m[4], a = m[5];
    auto& eq = piste.eq;

    switch (piste.famille)
    {
        case Famille::Kick:
            couperExces (eq.gain300, bm - ba + 8.0, 0.4, 3.0, -3.0);
            if (p > -36.0 && p < -24.0)
                relever (eq.gain3500, 2.0, 3.0);
            break;

        case Famille::CaisseClaire:
            couperExces (eq.gain300, bm - me + 2.0, 0.5, 3.0, -4.0);
            if (p < me - 10.0)
                relever (eq.gain3500, 2.0, 3.0);
            break;

        case Famille::Charley:
            if (p > a + 2.0)
                couper (eq.gain3500, 2.0, -4.0);
            break;

        case Famille::Basse:
        case Famille::Sub:
            // The reference is the stronger of the two low bands, since a bass may have its weight
            // in either.
            couperExces (eq.gain300, bm - std::max (ba, s) + 8.0, 0.4, 2.0, -2.0);
            if (p > -20.0)
                couper (eq.gain3500, 2.0, -3.0);
            break;

        case Famille::Voix:
        case Famille::Choeurs:
            couperExces (eq.gain300, bm - me + 3.0, 0.5, 4.0, -5.0);
            if (p < me - 8.0)
                relever (eq.gain3500, 1.5, 3.0);
            if (a < p - 10.0)
                relever (eq.gain10k, 1.5, 3.0);
            break;

        case Famille::Lead:
        case Famille::Accords:
        case Famille::Inconnue:
            // A track made mostly of low-mids gets only a touch: the cut would empty it.
            if (bm > std::max (me, ba) + 6.0)
                couper (eq.gain300, 1.0, -3.0);
            else
                couperExces (eq.gain300, bm - me + 2.0, 0.3, 2.5, -3.0);

            if (piste.famille == Famille::Lead)
            {
                if (p < me - 12.0)
                    relever (eq.gain3500, 1.5, 3.0);
            }
            else if (p > me)
            {
                couper (eq.gain3500, 1.5, -3.0);
            }
            break;

        case Famille::Batterie:
            couperExces (eq.gain300, bm - me, 0.4, 2.0, -2.0);
            break;

        case Famille::Effets:
        case Famille::Bus:
            break;
    }
}

void regleEquilibre (Piste& piste)
{
    const double* r = equilibreDe (piste.famille);
    if (r == nullptr)
        return;

    auto& eq = piste.eq;
    double e[6];
    double total = 0.0;
    for (int i = 0; i < 6; ++i)
    {
        e[i] = std::pow (10.0, (gainBande (eq, i) + piste.mesures.bandes[i]) / 10.0);
        total += e[i];
    }

    if (! (total > 0.0))
        return;

    double s[6];
    for (int i = 0; i < 6; ++i)
        s[i] = std::max (-40.0, 10.0 * std::log10 (std::max (1e-30, e[i] / total)));

    if (r == EQUILIBRE_APPRIS[2])
    {
        // Basses get a correction of the low-mids alone, as their targets higher up lie at the
        // floor. The target is -17.7 + 2 = -15.7 dB; a measured -12 gives -3.7, times 0.6 is -2.2,
        // which takes a zero gain to -2.
        const double ecart300 = (r[2] - std::max (r[0], r[1])) - (s[2] - std::max (s[0], s[1]));
        eq.gain300 = corriger (eq.gain300, ecart300, 0.6, -3.0, 2.0);
        return;
    }

    // The Médium band is the reference of all three deviations.
    const double ecart300 = (r[2] - r[3]) - (s[2] - s[3]);
    const double ecart3500 = (r[4] - r[3]) - (s[4] - s[3]);
    // A share next to the -40 dB floor is no real level, so the shelf then gets no correction.
    const double ecart10k = s[5] > -39.0 ? (r[5] - r[3]) - (s[5] - s[3]) : 0.0;

    // The three deviations were computed before any gain changes, so the order here is free. A
    // voice cut of -4 left by the second stage comes back to -3 at least.
    eq.gain300 = corriger (eq.gain300, ecart300, 0.6, -3.0, 2.0);
    eq.gain3500 = corriger (eq.gain3500, ecart3500, 0.8, -4.0, 4.0);
    eq.gain10k = corriger (eq.gain10k, ecart10k, 0.6, -3.0, 3.0);
}

void reglerEq (Piste& piste)
{
    regleCoupeBas (piste);
    regleBandes (piste);
    regleEquilibre (piste);
}

} // namespace melvorn::mixauto
