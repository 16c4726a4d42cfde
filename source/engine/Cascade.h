#pragma once

#include "engine/Cibles.h"

namespace quorvane::interne
{

// The sections of one sub-block are filtered together, each lagging one sample behind the
// section before it: at step t, section q works on sample t - q. The steps of all sections
// are then independent of each other and share the processor's vector lanes (both channels
// of several sections in one register), instead of each section waiting on its own
// recursion. The filter runs in state form with the same two integrator states:
//   y = D x + C1 ic1 + C2 ic2,  ic1' = P1 ic1 + B (x - ic2),  ic2' = B2 x + B ic1 + P2 ic2,
// the section's trapezoidal equations with the products gathered: P1 = 2 a1 - 1, B = 2 a2,
// B2 = 2 a3, P2 = 1 - B2, D = m0 + m1 a2 + m2 a3, C1 = m1 a1 + m2 a2, C2 = m2 - m2 a3 - m1 a2.

// The nine sections, and up to three that pass their input through ahead of them.
inline constexpr int etagesMax = 12;

// Per-sample coefficients are written a tranche ahead of the filters, into rings of `anneau`
// samples: a section lagging q samples still reads the previous tranche's last ones.
inline constexpr int tranche = 32;
inline constexpr int anneau = 64;

// Samples [debut, fin) of variable section q, in a chunk that moves from `de` to `vers` over
// the `diviseur` samples starting at `origine`: sample j runs with
// vers - (origine + diviseur - 1 - j) / diviseur (vers - de), the chunk's last with `vers`.
// With `de` equal to `vers` the coefficients stay; with both the default set the section
// passes its input through and keeps its states.
struct Trajet
{
    int q = 0;
    int origine = 0, diviseur = 1, debut = 0, fin = 0;
    Jeu de, vers;
};

// One section of the chain.
struct Etage
{
    double* ic1 = nullptr; // its states, one per channel
    double* ic2 = nullptr;
    Jeu jeu;                // its coefficients, unless they change sample by sample
    bool variable = false;  // they do: the filters read them from the chain's flots
    bool plancher = false;  // outputs below 1e-30 in magnitude are written as 0
};

// The sections in service over one sub-block of `longueur` samples, in cascade order: the
// host's samples in, the cascade's output out, in double precision.
struct Chaine
{
    static constexpr int voies = 24; // two channels of up to twelve sections, whole vectors
    static constexpr int tailleFlots = voies * 3 * anneau; // doubles

    int nombre = 0;
    Etage etages[etagesMax];
    const float* entreeGauche = nullptr;
    const float* entreeDroite = nullptr; // the left channel again in mono
    double* gauche = nullptr;
    double* droite = nullptr;
    int longueur = 0;
    bool stereo = true;

    // Between two calls: each section's states and last output, section q's channels at 2 q
    // and 2 q + 1, as the filters hold them.
    alignas (64) double ic1[voies] = {};
    alignas (64) double ic2[voies] = {};
    alignas (64) double sortie[voies] = {};

    // The per-sample coefficients of the variable sections, `tailleFlots` doubles laid out
    // by the instruction set's filters, which alone read and write them, and what is still to
    // be written there (a tranche holds at most five trajets of a section).
    double* flots = nullptr;
    static constexpr int trajetsMax = 64;
    Trajet trajets[trajetsMax];
    int nombreTrajets = 0;

    // The fixed coefficients as the filters last laid them out (also into the flots, for the
    // fixed sections that share a vector with variable ones), and what for: the instruction
    // set, the number of sections, which of them vary, and the fixed ones' sets.
    alignas (64) double fixes[5][voies] = {};
    const void* fixesPar = nullptr;
    int nombreFixes = 0;
    unsigned long long variablesFixes = 0;
    Jeu jeuxFixes[etagesMax];

    // Takes the sections' states, and gives them back at the end of the sub-block, around
    // the variable filters (the fixed ones take and give them back themselves).
    void ouvrir();
    void fermer();
};

// The side chain of one running dynamic bell: a band-pass on the engine's unprocessed input,
// with integrator gains a1, a2, a3 and its output scaled by k, feeding a mean-square
// detector of coefficient `coef`.
struct Oreille
{
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0, coef = 1.0;
    double* ic1 = nullptr; // its states, one per channel
    double* ic2 = nullptr;
    double* energie = nullptr;
};

// The filters for one instruction set.
struct Noyaux
{
    const char* nom;
    int sections; // sections per vector

    // The whole sub-block, no section variable, from the sections' states back to them.
    void (*fixe) (Chaine&);

    // Steps [debut, fin) of the sub-block (step t feeds sample t to the first section and
    // completes sample t - nombre + 1). The variable sections' coefficients must be written
    // up to the samples these steps reach.
    void (*variable) (Chaine&, int debut, int fin);

    // Writes the chain's pending trajets into its flots, and clears them.
    void (*ecrire) (Chaine&);

    // Samples [debut, fin) of the unprocessed input through `nombre` side chains (three at
    // most), side by side; each detector takes the louder channel's square, a square that is
    // not a number counting as silence. In mono `droite` is the left channel again.
    void (*ecouter) (const Oreille* oreilles, int nombre, const float* gauche, const float* droite, bool stereo,
                     int debut, int fin);
};

// The fastest filters this processor runs.
const Noyaux& meilleursNoyaux();

// Every set of filters this processor runs, the portable one first; `nombre` receives how many.
const Noyaux* const* noyauxDisponibles (int& nombre);

} // namespace quorvane::interne
