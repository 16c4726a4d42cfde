#include "engine/Cascade.h"

#include <algorithm>
#include <cstring>

// The filters are written once over vectors of W doubles and compiled for each instruction set.
// Vectors wider than the build's default only ever live inside functions compiled for them,
// so the calling convention of such vectors never comes into play. The code they share makes
// no vector comparison: GCC works those out lane by lane in the shared code before it lands
// in the functions compiled for wider vectors. Masks come from tables and blend bitwise.
#pragma GCC diagnostic ignored "-Wpsabi"

#define QUORVANE_EN_LIGNE inline __attribute__ ((always_inline))

namespace quorvane::interne
{

void Chaine::ouvrir()
{
    const int autre = stereo ? 1 : 0;
    for (int q = 0; q < nombre; ++q)
    {
        const auto& e = etages[q];
        ic1[2 * q] = e.ic1[0];
        ic1[2 * q + 1] = e.ic1[autre];
        ic2[2 * q] = e.ic2[0];
        ic2[2 * q + 1] = e.ic2[autre];
    }
    std::fill (sortie, sortie + voies, 0.0);
}

void Chaine::fermer()
{
    for (int q = 0; q < nombre; ++q)
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            etages[q].ic1[c] = ic1[2 * q + c];
            etages[q].ic2[c] = ic2[2 * q + c];
        }
}

namespace
{

template <int W>
struct Voie
{
    typedef double V __attribute__ ((vector_size (W * 8)));
    typedef long long M __attribute__ ((vector_size (W * 8)));
};

// Lane by lane: `oui` where the mask's bits are set, `non` elsewhere.
template <typename V, typename M>
QUORVANE_EN_LIGNE V choisir (M masque, V oui, V non)
{
    return (V) (((M) oui & masque) | ((M) non & ~masque));
}

// Per step of a sub-block's first (or last) steps, the lanes of the sections that have a
// sample: row t of `debut` holds sections q <= t, row r of `fin` sections q > r (r steps into
// the last ones), and `tous` every lane.
struct Masques
{
    static constexpr int voies = 24;
    long long debut[etagesMax][voies];
    long long fin[etagesMax][voies];
    long long tous[voies];
};

constexpr Masques calculerMasques()
{
    Masques m {};
    for (int r = 0; r < etagesMax; ++r)
        for (int i = 0; i < Masques::voies; ++i)
        {
            m.debut[r][i] = i / 2 <= r ? -1 : 0;
            m.fin[r][i] = i / 2 > r ? -1 : 0;
        }
    for (int i = 0; i < Masques::voies; ++i)
        m.tous[i] = -1;
    return m;
}

alignas (64) constexpr Masques masques = calculerMasques();

template <typename T>
QUORVANE_EN_LIGNE T diffuser (double x)
{
    if constexpr (sizeof (T) == sizeof (double))
    {
        return x;
    }
    else
    {
        T v;
        for (int i = 0; i < static_cast<int> (sizeof (T) / sizeof (double)); ++i)
            v[i] = x;
        return v;
    }
}

// A section that passes its input through and lets its states fall to zero.
constexpr double neutre[7] = { 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0 };

// The state form of the section with coefficients g, k, m0, m1, m2 (scalars or vectors).
template <typename T>
QUORVANE_EN_LIGNE void enEtat (T g, T k, T m0, T m1, T m2, T (&c)[7])
{
    const T a1 = 1.0 / (1.0 + g * (g + k));
    const T a2 = g * a1;
    const T a3 = g * a2;
    c[0] = a1 + a1 - 1.0;
    c[1] = a2 + a2;
    c[3] = a3 + a3;
    c[2] = 1.0 - c[3];
    c[4] = m0 + (m1 * a2 + m2 * a3);
    c[5] = m1 * a1 + m2 * a2;
    c[6] = m2 - (m2 * a3 + m1 * a2);
}

// One step of one vector of sections: their input x, coefficients, states and output. Each
// state's own term comes last, so that its recursion waits on one multiply-add only.
template <typename V>
QUORVANE_EN_LIGNE void etape (V x, const V (&c)[7], V& ic1, V& ic2, V& y)
{
    y = c[4] * x + (c[5] * ic1 + c[6] * ic2);
    const V suivant = c[1] * (x - ic2) + c[0] * ic1;
    ic2 = c[3] * x + c[1] * ic1 + c[2] * ic2;
    ic1 = suivant;
}

// W / 2 sections per vector of W doubles, the two channels of each side by side: lane pair p
// of vector v holds section v P + p.
template <int W, int Q>
struct Disposition
{
    static constexpr int P = W / 2;
    static constexpr int NV = (Q + P - 1) / P;
    static constexpr int derniere = (Q - 1) / P; // vector of the last section
    static constexpr int voie = 2 * ((Q - 1) % P); // its left lane
    typedef typename Voie<W>::V V;

    // Vector v's input at this step: the previous step's outputs, one section further on.
    static QUORVANE_EN_LIGNE V decaler (V precedent, V courant)
    {
        if constexpr (W == 2)
            return precedent;
        else if constexpr (W == 4)
            return __builtin_shufflevector (precedent, courant, 2, 3, 4, 5);
        else
            return __builtin_shufflevector (precedent, courant, 6, 7, 8, 9, 10, 11, 12, 13);
    }

    // Vector 0's input: the new sample, then the first sections' previous outputs.
    static QUORVANE_EN_LIGNE V entree (double gauche, double droite, V courant)
    {
        if constexpr (W == 2)
            return V { gauche, droite };
        else if constexpr (W == 4)
            return __builtin_shufflevector (V { gauche, droite, 0.0, 0.0 }, courant, 0, 1, 4, 5);
        else
            return __builtin_shufflevector (V { gauche, droite, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }, courant, 0, 1, 8, 9, 10,
                                            11, 12, 13);
    }

    static QUORVANE_EN_LIGNE V charger (const double* p)
    {
        V v;
        std::memcpy (&v, p, sizeof (V));
        return v;
    }

    static QUORVANE_EN_LIGNE typename Voie<W>::M masque (const long long* ligne, int v)
    {
        typename Voie<W>::M m;
        std::memcpy (&m, ligne + v * W, sizeof (m));
        return m;
    }

    static QUORVANE_EN_LIGNE void prendre (const double (&source)[Chaine::voies], V (&v)[NV])
    {
        for (int i = 0; i < NV; ++i)
            v[i] = charger (source + i * W);
    }

    static QUORVANE_EN_LIGNE void rendre (const V (&v)[NV], double (&cible)[Chaine::voies])
    {
        for (int i = 0; i < NV; ++i)
            std::memcpy (cible + i * W, &v[i], sizeof (V));
    }
};

// Runs the chain's steps. `Coefficients` gives each vector's coefficients at a step, and
// `plancher` writes outputs below 1e-30 in magnitude as 0 for the sections marked so. At the
// steps where a section has no sample (the first and the last Q - 1 steps of the sub-block)
// its states stay as they are.
template <int W, int Q, bool plancher, typename Coefficients>
struct Derouleur
{
    using D = Disposition<W, Q>;
    using V = typename D::V;
    static constexpr int NV = D::NV;

    QUORVANE_EN_LIGNE Derouleur (Chaine& c, const Coefficients& k) : ch (c), coefficients (k)
    {
        D::prendre (ch.ic1, ic1);
        D::prendre (ch.ic2, ic2);
        D::prendre (ch.sortie, y);
        if constexpr (plancher)
        {
            alignas (64) double s[Chaine::voies] = {};
            for (int q = 0; q < Q; ++q)
                s[2 * q] = s[2 * q + 1] = ch.etages[q].plancher ? 1e-30 : 0.0;
            D::prendre (s, seuil);
        }
    }

    QUORVANE_EN_LIGNE void derouler (int debut, int fin)
    {
        int t = debut;
        for (; t < fin && t < Q - 1; ++t)
            pas<true> (t);
        for (; t < fin && t < ch.longueur; ++t)
            pas<false> (t);
        for (; t < fin; ++t)
            pas<true> (t);

        D::rendre (ic1, ch.ic1);
        D::rendre (ic2, ch.ic2);
        D::rendre (y, ch.sortie);
    }

    template <bool partiel>
    QUORVANE_EN_LIGNE void pas (int t)
    {
        const int n = ch.longueur;
        V x[NV];
        if (partiel && t >= n)
            x[0] = D::entree (0.0, 0.0, y[0]);
        else
            x[0] = D::entree (ch.entreeGauche[t], ch.entreeDroite[t], y[0]);
        for (int v = 1; v < NV; ++v)
            x[v] = D::decaler (y[v - 1], y[v]);

        for (int v = 0; v < NV; ++v)
        {
            // A vector none of whose sections has a sample yet, or any more, rests.
            if (partiel && (t < v * D::P || t - n >= v * D::P + D::P - 1))
                continue;
            V c[7];
            coefficients (v, t, c);
            const V ancien1 = ic1[v];
            const V ancien2 = ic2[v];
            etape (x[v], c, ic1[v], ic2[v], y[v]);
            if constexpr (plancher)
            {
                // |y| below the lane's threshold: the difference of their bit patterns is
                // negative, and its sign spread over the lane clears y.
                const M petit = ((((M) y[v]) & absolu) - (M) seuil[v]) >> 63;
                y[v] = (V) ((M) y[v] & ~petit);
            }
            if constexpr (partiel)
            {
                // Section q holds sample t - q.
                const unsigned entres = static_cast<unsigned> (t);
                const unsigned sortis = static_cast<unsigned> (t - n);
                const M debut = D::masque (entres < Q - 1 ? masques.debut[entres] : masques.tous, v);
                const M fin = D::masque (sortis < etagesMax ? masques.fin[sortis] : masques.tous, v);
                ic1[v] = choisir (debut & fin, ic1[v], ancien1);
                ic2[v] = choisir (debut & fin, ic2[v], ancien2);
            }
        }

        if (! partiel || t >= Q - 1)
        {
            const int o = t - (Q - 1);
            ch.gauche[o] = y[D::derniere][D::voie];
            ch.droite[o] = y[D::derniere][D::voie + 1];
        }
    }

    using M = typename Voie<W>::M;
    static constexpr M absolu = M {} + 0x7fffffffffffffffLL;

    Chaine& ch;
    const Coefficients& coefficients;
    V ic1[NV], ic2[NV], y[NV], seuil[NV];
};

// Every section's fixed coefficients, in registers. `auteur` tells the chain's layout of
// them from another instruction set's.
template <int W, int Q>
struct Fixes
{
    using D = Disposition<W, Q>;
    using V = typename D::V;

    QUORVANE_EN_LIGNE Fixes (Chaine& ch, const void* auteur)
    {
        if (ch.fixesPar != auteur || ch.versionFixes != ch.version)
        {
            for (int q = 0; q < Chaine::voies / 2; ++q)
            {
                double e[7];
                if (q < Q)
                {
                    const Jeu& j = ch.etages[q].jeu;
                    enEtat (j.g, j.k, j.m0, j.m1, j.m2, e);
                }
                else
                {
                    std::copy (neutre, neutre + 7, e);
                }
                for (int k = 0; k < 7; ++k)
                    ch.fixes[k][2 * q] = ch.fixes[k][2 * q + 1] = e[k];
            }
            ch.versionFixes = ch.version;
            ch.fixesPar = auteur;
        }
        for (int v = 0; v < D::NV; ++v)
            for (int k = 0; k < 7; ++k)
                c[v][k] = D::charger (ch.fixes[k] + v * W);
    }

    QUORVANE_EN_LIGNE void operator() (int v, int, V (&sortie)[7]) const
    {
        for (int k = 0; k < 7; ++k)
            sortie[k] = c[v][k];
    }

    V c[D::NV][7];
};

// A flot for the lanes past the last section.
struct FlotNeutre
{
    FlotNeutre()
    {
        for (int k = 0; k < 7; ++k)
            flot.c[k][0] = neutre[k];
    }

    Flot flot {};
};

const FlotNeutre flotNeutre;

// Every section's coefficients read from its flot, at the sample it works on.
template <int W, int Q>
struct Lues
{
    using D = Disposition<W, Q>;
    using V = typename D::V;

    QUORVANE_EN_LIGNE explicit Lues (const Chaine& ch)
    {
        for (int q = 0; q < D::NV * D::P; ++q)
        {
            base[q] = q < Q ? ch.etages[q].flot->c[0] : flotNeutre.flot.c[0];
            masque[q] = q < Q ? ch.etages[q].masque : 0;
        }
    }

    QUORVANE_EN_LIGNE void operator() (int v, int t, V (&sortie)[7]) const
    {
        static_assert (W <= 4, "two sections per vector at most when read sample by sample");
        const int q = D::P * v;
        const double* b0 = base[q] + ((t - q) & masque[q]);
        if constexpr (W == 2)
        {
            for (int k = 0; k < 7; ++k)
                sortie[k] = diffuser<V> (b0[k * anneau]);
        }
        else
        {
            const double* b1 = base[q + 1] + ((t - q - 1) & masque[q + 1]);
            for (int k = 0; k < 7; ++k)
                sortie[k] = __builtin_shufflevector (diffuser<V> (b0[k * anneau]), diffuser<V> (b1[k * anneau]), 0, 1, 6, 7);
        }
    }

    const double* base[D::NV * D::P];
    int masque[D::NV * D::P];
};

template <int W, int Q>
QUORVANE_EN_LIGNE void fixe (Chaine& ch, const void* auteur)
{
    const Fixes<W, Q> coefficients (ch, auteur);
    Derouleur<W, Q, false, Fixes<W, Q>> (ch, coefficients).derouler (0, ch.longueur + Q - 1);
}

template <int W, int Q>
QUORVANE_EN_LIGNE void variable (Chaine& ch, int debut, int fin)
{
    const Lues<W, Q> coefficients (ch);
    bool plancher = false;
    for (int q = 0; q < Q; ++q)
        plancher = plancher || ch.etages[q].plancher;
    if (plancher)
        Derouleur<W, Q, true, Lues<W, Q>> (ch, coefficients).derouler (debut, fin);
    else
        Derouleur<W, Q, false, Lues<W, Q>> (ch, coefficients).derouler (debut, fin);
}

QUORVANE_EN_LIGNE void remplir (const double (&c)[7], int debut, int fin, Flot& f)
{
    for (int k = 0; k < 7; ++k)
        for (int j = debut; j < fin; ++j)
            f.c[k][j & (anneau - 1)] = c[k];
}

// The state-form coefficients at chunk positions `position` (one, or a vector of them),
// de + (position + 1) / diviseur (vers - de).
template <typename T>
QUORVANE_EN_LIGNE void morceau (const Jeu& de, const Jeu& vers, T position, double diviseur, T (&c)[7])
{
    const T t = (position + 1.0) / diviseur;
    enEtat (de.g + t * (vers.g - de.g), de.k + t * (vers.k - de.k), de.m0 + t * (vers.m0 - de.m0),
            de.m1 + t * (vers.m1 - de.m1), de.m2 + t * (vers.m2 - de.m2), c);
}

template <int W>
QUORVANE_EN_LIGNE void interpoler (const Jeu& de, const Jeu& vers, int origine, int diviseur, int debut, int fin, Flot& f)
{
    using V = typename Voie<W>::V;
    const double n = diviseur;

    int j = debut;
    for (; j < fin && (j % W != 0 || j + W > fin); ++j)
    {
        double c[7];
        morceau (de, vers, static_cast<double> (j - origine), n, c);
        for (int k = 0; k < 7; ++k)
            f.c[k][j & (anneau - 1)] = c[k];
    }

    alignas (64) double rangs[W];
    for (int i = 0; i < W; ++i)
        rangs[i] = i;
    V positions;
    std::memcpy (&positions, rangs, sizeof (V));
    for (; j + W <= fin; j += W)
    {
        V c[7];
        morceau (de, vers, positions + static_cast<double> (j - origine), n, c);
        for (int k = 0; k < 7; ++k)
            std::memcpy (&f.c[k][j & (anneau - 1)], &c[k], sizeof (V));
    }

    for (; j < fin; ++j)
    {
        double c[7];
        morceau (de, vers, static_cast<double> (j - origine), n, c);
        for (int k = 0; k < 7; ++k)
            f.c[k][j & (anneau - 1)] = c[k];
    }

    // The chunk's last sample runs with `vers` exactly.
    const int dernier = origine + diviseur - 1;
    if (dernier >= debut && dernier < fin)
    {
        double c[7];
        enEtat (vers.g, vers.k, vers.m0, vers.m1, vers.m2, c);
        remplir (c, dernier, dernier + 1, f);
    }
}

// One instruction set: W doubles per vector for fixed coefficients, Wl for coefficients read
// sample by sample, Wi for writing them.
template <int W, int Wl, int Wi>
struct Jeux
{
    static QUORVANE_EN_LIGNE void fixe (Chaine& ch, const void* auteur)
    {
        switch (ch.nombre)
        {
            case 1: interne::fixe<W, 1> (ch, auteur); break;
            case 2: interne::fixe<W, 2> (ch, auteur); break;
            case 3: interne::fixe<W, 3> (ch, auteur); break;
            case 4: interne::fixe<W, 4> (ch, auteur); break;
            case 5: interne::fixe<W, 5> (ch, auteur); break;
            case 6: interne::fixe<W, 6> (ch, auteur); break;
            case 7: interne::fixe<W, 7> (ch, auteur); break;
            case 8: interne::fixe<W, 8> (ch, auteur); break;
            case 9: interne::fixe<W, 9> (ch, auteur); break;
            default: break;
        }
    }

    static QUORVANE_EN_LIGNE void variable (Chaine& ch, int debut, int fin)
    {
        switch (ch.nombre)
        {
            case 1: interne::variable<Wl, 1> (ch, debut, fin); break;
            case 2: interne::variable<Wl, 2> (ch, debut, fin); break;
            case 3: interne::variable<Wl, 3> (ch, debut, fin); break;
            case 4: interne::variable<Wl, 4> (ch, debut, fin); break;
            case 5: interne::variable<Wl, 5> (ch, debut, fin); break;
            case 6: interne::variable<Wl, 6> (ch, debut, fin); break;
            case 7: interne::variable<Wl, 7> (ch, debut, fin); break;
            case 8: interne::variable<Wl, 8> (ch, debut, fin); break;
            case 9: interne::variable<Wl, 9> (ch, debut, fin); break;
            default: break;
        }
    }

    static QUORVANE_EN_LIGNE void interpoler (const Jeu& de, const Jeu& vers, int origine, int diviseur, int debut, int fin,
                                              Flot& f)
    {
        interne::interpoler<Wi> (de, vers, origine, diviseur, debut, fin, f);
    }

    static QUORVANE_EN_LIGNE void remplir (const Jeu& j, int debut, int fin, Flot& f)
    {
        double c[7];
        enEtat (j.g, j.k, j.m0, j.m1, j.m2, c);
        interne::remplir (c, debut, fin, f);
    }

    static QUORVANE_EN_LIGNE void passer (int debut, int fin, Flot& f)
    {
        interne::remplir (neutre, debut, fin, f);
    }
};

// The entry points of one instruction set, compiled with `cible`.
#define QUORVANE_NOYAUX(nom, cible, W, Wl, Wi)                                                                       \
    cible void nom##Fixe (Chaine& ch)                                                                                \
    {                                                                                                                \
        Jeux<W, Wl, Wi>::fixe (ch, #nom);                                                                            \
    }                                                                                                                \
    cible void nom##Variable (Chaine& ch, int debut, int fin)                                                        \
    {                                                                                                                \
        Jeux<W, Wl, Wi>::variable (ch, debut, fin);                                                                  \
    }                                                                                                                \
    cible void nom##Interpoler (const Jeu& de, const Jeu& vers, int origine, int diviseur, int debut, int fin, Flot& f) \
    {                                                                                                                \
        Jeux<W, Wl, Wi>::interpoler (de, vers, origine, diviseur, debut, fin, f);                                    \
    }                                                                                                                \
    cible void nom##Remplir (const Jeu& j, int debut, int fin, Flot& f)                                              \
    {                                                                                                                \
        Jeux<W, Wl, Wi>::remplir (j, debut, fin, f);                                                                 \
    }                                                                                                                \
    cible void nom##Passer (int debut, int fin, Flot& f)                                                             \
    {                                                                                                                \
        Jeux<W, Wl, Wi>::passer (debut, fin, f);                                                                     \
    }                                                                                                                \
    const Noyaux nom { #nom, nom##Fixe, nom##Variable, nom##Interpoler, nom##Remplir, nom##Passer };

QUORVANE_NOYAUX (portable, , 2, 2, 2)

#if defined(__x86_64__) || defined(__i386__)
QUORVANE_NOYAUX (avx2, __attribute__ ((target ("avx2,fma"))), 4, 4, 4)
QUORVANE_NOYAUX (avx512, __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma"))), 8, 4, 8)

struct Disponibles
{
    Disponibles()
    {
        __builtin_cpu_init();
        liste[nombre++] = &portable;
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        {
            liste[nombre++] = &avx2;
            if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                && __builtin_cpu_supports ("avx512dq"))
                liste[nombre++] = &avx512;
        }
    }

    const Noyaux* liste[3] = {};
    int nombre = 0;
};
#else
struct Disponibles
{
    const Noyaux* liste[1] = { &portable };
    int nombre = 1;
};
#endif

// Chosen once, while the library loads, so that no audio thread waits on the choice.
const Disponibles disponibles;

} // namespace

const Noyaux& meilleursNoyaux()
{
    return *disponibles.liste[disponibles.nombre - 1];
}

const Noyaux* const* noyauxDisponibles (int& nombre)
{
    nombre = disponibles.nombre;
    return disponibles.liste;
}

} // namespace quorvane::interne
