#pragma once

#include "engine/Cibles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quorvane::interne
{

// The sections of one sub-block are filtered together, each lagging one sample behind the
// section before it: at step t, section q works on sample t - q. The steps of all sections
// are then independent of each other and share the processor's vector lanes (both channels
// of several sections in one register), instead of each section waiting on its own
// recursion. The filter runs in state form with the same two integrator states:
//   y = D x + C1 ic1 + C2 ic2,  ic1' = P1 ic1 + B (x - ic2),  ic2' = ic2 + B ic1 + B2 (x - ic2),
// the section's trapezoidal equations with the products gathered: P1 = 2 a1 - 1, B = 2 a2,
// B2 = 2 a3, D = m0 + m1 a2 + m2 a3, C1 = m1 a1 + m2 a2, C2 = m2 - m2 a3 - m1 a2.
inline constexpr int coefficientsEtat = 6; // P1, B, B2, D, C1, C2

// The nine sections, and up to three that pass their input through ahead of them.
inline constexpr int etagesMax = 12;

// The chain's filters run a tranche of samples at a time, whole chunks of 16. A section's
// coefficients change at announced steps, kept in rings of `anneau` steps: a section lagging
// q samples still runs the previous tranche's last samples when the next tranche's
// announcements arrive, so a ring spans a tranche and the longest lag; its steps are found by
// masking, so its length is a power of two. A host block of 64 samples takes a single
// tranche: each tranche costs a pass of measures and a call of the filters of its own.
inline constexpr int tranche = 64;
inline constexpr int anneau = 128;
static_assert (tranche % 16 == 0 && tranche + etagesMax - 1 <= anneau && (anneau & (anneau - 1)) == 0);

// Whether `nombre` sections fill several vectors of `parVecteur`: the filters then step
// without m0, and the announcements leave it out.
constexpr bool plusieursVecteurs (int nombre, int parVecteur)
{
    return nombre > parVecteur;
}

// One section of the chain.
struct Etage
{
    double* ic1 = nullptr; // its states, one per channel
    double* ic2 = nullptr;
    Jeu jeu;                // its coefficients, unless they change sample by sample
    bool variable = false;  // they do: the filters follow the chain's announcements
    bool plancher = false;  // outputs below 1e-30 in magnitude are written as 0
    bool complement = false; // its m0 is 1 - m2 (low-pass, high shelf); otherwise m0 is 1
};

// The sections in service over one sub-block of `longueur` samples, in cascade order: the
// host's samples in, the cascade's output out, in double precision.
struct Chaine
{
    static constexpr int voies = 24; // two channels of up to twelve sections, whole vectors

    int nombre = 0;
    Etage etages[etagesMax];
    const float* entreeGauche = nullptr;
    const float* entreeDroite = nullptr; // the left channel again in mono
    double* gauche = nullptr;
    double* droite = nullptr;
    // When set, the cascade's output goes there instead, scaled by `volume` and rounded to
    // float: a volume that holds still needs no pass of its own.
    float* sortieGauche = nullptr;
    float* sortieDroite = nullptr; // the left channel again in mono
    double volume = 1.0;
    int longueur = 0;
    bool stereo = true;

    // Between two calls: each section's states and last output, section q's channels at 2 q
    // and 2 q + 1, as the filters hold them.
    alignas (64) double ic1[voies] = {};
    alignas (64) double ic2[voies] = {};
    alignas (64) double sortie[voies] = {};

    // From an announced step on, a variable section q runs samples j of a chunk that moves
    // from `de` to `vers` over the `diviseur` samples starting at `origine`: sample j with
    // vers - (origine + diviseur - 1 - j) / diviseur (vers - de), the chunk's last with `vers`
    // (to a few ulps: the filters add a step per sample).
    // With `de` equal to `vers` the coefficients stay; with both the default set the section
    // passes its input through and keeps its states. The filters work the coefficients out
    // sample by sample themselves, from what `annoncer` lays out for them: `champs` values
    // per lane (the set at the announced sample, with g + k in place of k, and its increment
    // per sample), in `annonces` by vector, ring step and value, each vector's lanes that
    // change at a step in `bascules`, and between two tranches what each lane runs with in
    // `suivis`.
    static constexpr int champs = 10;
    static constexpr int tailleAnnonces = voies * anneau * champs; // doubles
    int parVecteur = 1; // sections per vector of the filters' instruction set
    double* annonces = nullptr;
    std::uint16_t bascules[etagesMax][anneau] = {}; // not characters, which alias everything
    std::uint16_t vecteursBascules[anneau] = {};    // per ring step, bit v: vector v has lanes that change
    alignas (64) double suivis[champs * voies] = {};
    // Per lane through a sub-block: the output floor, and 1 where the section's m0 is 1 - m2.
    alignas (64) double seuils[voies] = {};
    alignas (64) double complements[voies] = {};
    // What they were laid out for: bits 2 q and 2 q + 1, section q floors its output and has the
    // complement; none yet when all ones.
    unsigned marquesDisposees = ~0u;

    // Announces section q's chunk from its sample `debut` on; filters that take several
    // vectors do not read m0, and it is left out for them.
    void annoncer (int q, int origine, int diviseur, int debut, const Jeu& de, const Jeu& vers);

    // The fixed sections' state-form coefficients as the filters last laid them out, every
    // section's g, g + k, m0, m1, m2 as the lanes start a sub-block on them, and what for: the
    // instruction set, the number of sections and the fixed ones' sets.
    alignas (64) double fixes[coefficientsEtat][voies] = {};
    alignas (64) double departs[5][voies] = {};
    const void* fixesPar = nullptr;
    int nombreFixes = 0;
    Jeu jeuxFixes[etagesMax];

    // Takes the sections' states and lays out their lanes' floors and complements, and gives
    // the states back at the end of the sub-block, around the variable filters (the fixed ones
    // take and give them back themselves).
    void ouvrir();
    void fermer();
};

// The side chains of the running dynamic bells as the filters hold them through a sub-block,
// side chain b's two channels in lanes 2 b and 2 b + 1 (the left again in mono): band-passes on
// the engine's unprocessed input in state form, each feeding a mean-square detector. Unused
// lanes hold zeros, and stay so.
struct Ecoute
{
    static constexpr int voies = 8;
    int nombre = 0; // side chains, three at most
    alignas (64) double p1[voies] = {};    // the first state's own gain, 2 a1 - 1
    alignas (64) double bc[voies] = {};    // 2 a2
    alignas (64) double b2[voies] = {};    // 2 a3
    alignas (64) double p2[voies] = {};    // the second state's own gain, 1 - 2 a3
    alignas (64) double kh[voies] = {};    // half of k: the band output is the mean of two first states
    alignas (64) double coef[voies] = {};  // the detector's share of the new square
    alignas (64) double garde[voies] = {}; // and of its energy, 1 - coef
    alignas (64) double ic1[voies] = {};
    alignas (64) double ic2[voies] = {};
    alignas (64) double energie[voies] = {};

    // Side chain b's band-pass, with integrator gains a1, a2, a3 and output scale k, and its
    // detector's coefficient.
    void poser (int b, double a1, double a2, double a3, double k, double coefDetecteur)
    {
        for (int l = 2 * b; l < 2 * b + 2; ++l)
        {
            p1[l] = a1 + a1 - 1.0;
            bc[l] = a2 + a2;
            b2[l] = a3 + a3;
            p2[l] = 1.0 - (a3 + a3);
            kh[l] = 0.5 * k;
            coef[l] = coefDetecteur;
            garde[l] = 1.0 - coefDetecteur;
        }
    }
};

// What section coefficients take from transcendental functions, worked out side by side for
// up to `nombreMax` sets of parameters: the frequency, tan (pi f / rate), Q and
// 10^(gain / 40). Whole vectors are written.
struct Mesures
{
    // A tranche's chunks, and the ends of glides, of every section, in whole vectors.
    static constexpr int nombreMax = ((tranche / 16 + 1) * etagesMax + 7) / 8 * 8;
    alignas (64) double f[nombreMax];
    alignas (64) double g0[nombreMax];
    alignas (64) double q[nombreMax];
    alignas (64) double a[nombreMax];
};

// 1 / n for the chunks' lengths n, 1 to 16.
inline constexpr auto inverses = [] {
    std::array<double, 17> x {};
    for (size_t n = 1; n <= 16; ++n)
        x[n] = 1.0 / static_cast<double> (n);
    return x;
}();

// Inline: every chunk of every glide comes through here, and the call alone cost about a
// twentieth of a gliding block.
inline void Chaine::annoncer (int q, int origine, int diviseur, int debut, const Jeu& de, const Jeu& vers)
{
    // Sections per vector: 1, 2 or 4, so shifts and masks stand for divisions.
    const int largeur = 2 * parVecteur;
    const int v = q >> (parVecteur >> 1);
    const int p = q & (parVecteur - 1);
    // Sample j of section q runs at step j + q.
    const int fente = (debut + q) & (anneau - 1);
    double* const a = annonces + (v * anneau + fente) * champs * largeur + 2 * p;

    // Chunks run 16 samples at most.
    const double inverse = inverses[static_cast<size_t> (std::clamp (diviseur, 1, 16))];
    const double part = (origine + diviseur - 1 - debut) * inverse;
    const double arrivee[5] = { vers.g, vers.g + vers.k, vers.m0, vers.m1, vers.m2 };
    const double depart[5] = { de.g, de.g + de.k, de.m0, de.m1, de.m2 };
    const bool sansM0 = plusieursVecteurs (nombre, parVecteur);
    for (int k = 0; k < 5; ++k)
    {
        if (sansM0 && k == 2)
            continue;
        const double ecart = arrivee[k] - depart[k];
        const double valeur[2] = { arrivee[k] - part * ecart, arrivee[k] - part * ecart };
        const double pas[2] = { ecart * inverse, ecart * inverse };
        std::memcpy (a + k * largeur, valeur, sizeof (valeur));
        std::memcpy (a + (5 + k) * largeur, pas, sizeof (pas));
    }
    bascules[v][fente] = static_cast<std::uint16_t> (bascules[v][fente] | (1u << p));
    vecteursBascules[fente] = static_cast<std::uint16_t> (vecteursBascules[fente] | (1u << v));
}

// The filters for one instruction set.
struct Noyaux
{
    const char* nom;
    int sections; // sections per vector

    // The whole sub-block, no section variable, from the sections' states back to them.
    void (*fixe) (Chaine&);

    // Steps [debut, fin) of the sub-block (step t feeds sample t to the first section and
    // completes sample t - nombre + 1). The variable sections' chunks must be announced up
    // to the samples these steps reach.
    void (*variable) (Chaine&, int debut, int fin);

    // The measures of `nombre` sets of parameters, at the rate `taux`. The sets are read in whole
    // vectors of up to 8: `parametres` holds `nombre` rounded up to a multiple of 8.
    void (*mesurer) (const Parametres* parametres, int nombre, double taux, Mesures& m);

    // Samples [debut, fin) of the unprocessed input through the side chains, side by side;
    // each detector takes the louder channel's square, a square that is not a number counting
    // as silence. In mono `droite` is the left channel again. `dernier`: the sub-block ends
    // with these samples, and states or energies not numbers or below 1e-30 start again from 0.
    void (*ecouter) (Ecoute& ecoute, const float* gauche, const float* droite, int debut, int fin, bool dernier);
};

// The fastest filters this processor runs.
const Noyaux& meilleursNoyaux();

// Every set of filters this processor runs, the portable one first; `nombre` receives how many.
const Noyaux* const* noyauxDisponibles (int& nombre);

} // namespace quorvane::interne
