#pragma once

#include "engine/Limites.h"
#include "engine/Reglages.h"

#include <cmath>
#include <limits>

namespace quorvane::interne
{

inline constexpr double pi = 3.14159265358979323846;

// Where one filter section is heading, in the domain its glide moves in.
struct Parametres
{
    double log2Freq = 0.0;
    double log2Q = 0.0;
    double gainDb = 0.0;
    double dosage = 0.0; // how much of a cut is applied
};

// One set of state-variable coefficients; the default leaves the signal unchanged.
struct Jeu
{
    double g = 0.0;
    double k = 1.0;
    double m0 = 1.0;
    double m1 = 0.0;
    double m2 = 0.0;
};

// Section types in cascade order: 0 high-pass, 1 low-pass, 2 low shelf, 3 bell, 4 high shelf.
inline constexpr int TYPES[9] = { 0, 0, 2, 3, 3, 3, 4, 1, 1 };

// The base-2 logarithms of the frequencies and Q values last translated, each with the value
// it was taken of: under automation most settings stay, and so do their logarithms.
struct Logarithmes
{
    static constexpr int nombre = 10;
    double valeurs[nombre] = {}; // the values are positive: 0 stands for none yet
    double log2s[nombre] = {};

    double log2 (int i, double x)
    {
        if (! (x == valeurs[i]))
        {
            valeurs[i] = x;
            log2s[i] = std::log2 (x);
        }
        return log2s[i];
    }
};

// Fills the nine section targets and returns the output volume in dB, every setting clamped;
// `memoire` keeps the logarithms from one call to the next.
double cibles (const Reglages& reglages, double taux, Parametres* sortie, Logarithmes& memoire);
double cibles (const Reglages& reglages, double taux, Parametres* sortie);

// The same settings, bit for bit (so a value that is not a number equals itself).
bool identiques (const Reglages& a, const Reglages& b);

// What a section's coefficients take from its frequency and Q alone, with the parameters it
// was computed for: a glide of the gain alone needs no new tangent.
struct Geometrie
{
    double log2Freq = std::numeric_limits<double>::quiet_NaN();
    double log2Q = std::numeric_limits<double>::quiet_NaN();
    double f = 0.0;  // Hz
    double g0 = 0.0; // tan (pi f / fs)
    double q = 1.0;
};

Geometrie geometrie (const Parametres& p, double taux);

// The coefficients that a section of `type` runs with for the parameters `p`, whose
// geometry is `geo` and, for shelves and bells, whose gain gives a = 10^(gain / 40). Inline,
// and built from scalars at a single return: returned through memory, or merged in memory
// from several returns, the set would keep its caller waiting.
inline Jeu coefficients (int type, const Parametres& p, const Geometrie& geo, double a)
{
    if (type < 0 || type > 4)
        return {};

    const double g0 = geo.g0;
    const double k0 = 1.0 / geo.q;
    double g = g0, k = k0, m0 = 1.0, m1, m2;

    if (type == 0)
    {
        m1 = -k0 * p.dosage;
        m2 = -p.dosage;
    }
    else if (type == 1)
    {
        m0 = 1.0 - p.dosage;
        m1 = 0.0;
        m2 = p.dosage;
    }
    else if (type == 3)
    {
        k = 1.0 / (geo.q * a);
        m1 = k * (a * a - 1.0);
        m2 = 0.0;
    }
    else
    {
        if (type == 2)
        {
            g = g0 / std::sqrt (a);
            m1 = k0 * (a - 1.0);
            m2 = a * a - 1.0;
        }
        else
        {
            g = g0 * std::sqrt (a);
            m0 = a * a;
            m1 = k0 * (1.0 - a) * a;
            m2 = 1.0 - a * a;
        }
    }
    return { g, k, m0, m1, m2 };
}

inline Jeu coefficients (int type, const Parametres& p, const Geometrie& geo)
{
    return coefficients (type, p, geo, type >= 2 ? lineaire (p.gainDb / 2.0) : 1.0);
}

// The bell of geometry `geo` with a gain of `gainDb`.
inline Jeu jeuCloche (const Geometrie& geo, double gainDb)
{
    Parametres p;
    p.gainDb = gainDb;
    return coefficients (3, p, geo);
}

inline Jeu coefficients (int type, const Parametres& p, double taux)
{
    return coefficients (type, p, geometrie (p, taux));
}

// Cuts are switched by their amount, shelves and bells by their gain; a value that is
// not a number counts as on.
inline double valeurMarche (int type, const Parametres& p)
{
    return type == 0 || type == 1 ? p.dosage : p.gainDb;
}

inline bool enMarche (int type, const Parametres& p)
{
    return valeurMarche (type, p) != 0.0;
}

// The trapezoidal integrator gains derived from g and k.
struct Derives
{
    double a1, a2, a3;
};

inline Derives deriver (double g, double k)
{
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    return { a1, a2, g * a2 };
}

// One smoothing step of a section's four parameters; true once all four sit on their targets.
inline bool glisser (Parametres& actuel, const Parametres& cible, double coef)
{
    const bool freq = approcher (actuel.log2Freq, cible.log2Freq, coef, 1e-6);
    const bool q = approcher (actuel.log2Q, cible.log2Q, coef, 1e-6);
    const bool gain = approcher (actuel.gainDb, cible.gainDb, coef, 1e-5);
    const bool dosage = approcher (actuel.dosage, cible.dosage, coef, 1e-6);
    return freq && q && gain && dosage;
}

} // namespace quorvane::interne
