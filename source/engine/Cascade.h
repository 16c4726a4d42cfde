#pragma once

#include "engine/Cibles.h"

namespace quorvane::interne
{

// The sections of one sub-block are filtered together, each lagging one sample behind the
// section before it: at step t, section q works on sample t - q. The steps of all sections
// are then independent of each other and share the processor's vector lanes (both channels
// of several sections in one register), instead of each section waiting on its own
// recursion. The filter runs in state form with the same two integrator states:
//   y = D x + C1 ic1 + C2 ic2,  ic1' = P1 ic1 + B (x - ic2),  ic2' = B2 x + P2 ic2 + B ic1.
// These are the section's trapezoidal equations with the products gathered.

inline constexpr int etagesMax = 9;

// Coefficients are written for `tranche` samples at a time, into rings of `anneau` samples:
// a section lagging q samples still reads the previous tranche's last ones.
inline constexpr int tranche = 32;
inline constexpr int anneau = 64;

// The state-form coefficients of one section, sample by sample: those of sample j sit at
// j & (anneau - 1), in the order P1, B, P2, B2, D, C1, C2.
struct Flot
{
    alignas (64) double c[7][anneau];
};

// One section of the chain.
struct Etage
{
    double* ic1 = nullptr; // its states, one per channel
    double* ic2 = nullptr;
    Jeu jeu;               // its coefficients, when they stay fixed through the sub-block
    const Flot* flot = nullptr; // otherwise, sample by sample
    int masque = 0;        // anneau - 1 for a flot written sample by sample; 0 reads entry 0 throughout
    bool plancher = false; // outputs below 1e-30 in magnitude are written as 0
};

// The sections in service over one sub-block of `longueur` samples, in cascade order: the
// host's samples in, the cascade's output out, in double precision.
struct Chaine
{
    int nombre = 0;
    Etage etages[etagesMax];
    const float* entreeGauche = nullptr;
    const float* entreeDroite = nullptr; // the left channel again in mono
    double* gauche = nullptr;
    double* droite = nullptr;
    int longueur = 0;
    bool stereo = true;

    // Between two calls: each section's states and last output, section q's channels at 2 q
    // and 2 q + 1, as the filters hold them (rounded up to whole vectors).
    static constexpr int voies = 24;
    alignas (64) double ic1[voies] = {};
    alignas (64) double ic2[voies] = {};
    alignas (64) double sortie[voies] = {};

    // Changes whenever a section's fixed coefficients or the chain's sections change.
    unsigned long long version = 0;

    // The fixed coefficients in state form as the filters last laid them out, and for which
    // version and instruction set.
    alignas (64) double fixes[7][voies] = {};
    unsigned long long versionFixes = 0;
    const void* fixesPar = nullptr;

    // Takes the sections' states, and gives them back at the end of the sub-block.
    void ouvrir();
    void fermer();
};

// The filters for one instruction set.
struct Noyaux
{
    const char* nom;

    // The whole sub-block, every section with its fixed `jeu`.
    void (*fixe) (Chaine&);

    // Steps [debut, fin) of the sub-block (step t feeds sample t to the first section and
    // completes sample t - nombre + 1), every section reading its `flot`.
    void (*variable) (Chaine&, int debut, int fin);

    // Samples [debut, fin) of a chunk that moves from `de` to `vers` over the `diviseur`
    // samples starting at `origine`: sample j runs with de + (j - origine + 1) / diviseur
    // (vers - de), and the chunk's last sample with `vers` exactly.
    void (*interpoler) (const Jeu& de, const Jeu& vers, int origine, int diviseur, int debut, int fin, Flot&);

    // Samples [debut, fin) with `jeu` throughout.
    void (*remplir) (const Jeu& jeu, int debut, int fin, Flot&);

    // Samples [debut, fin) passed through unchanged, the states falling to zero: the section
    // has just switched off.
    void (*passer) (int debut, int fin, Flot&);
};

// The fastest filters this processor runs.
const Noyaux& meilleursNoyaux();

// Every set of filters this processor runs, the portable one first; `nombre` receives how many.
const Noyaux* const* noyauxDisponibles (int& nombre);

} // namespace quorvane::interne
