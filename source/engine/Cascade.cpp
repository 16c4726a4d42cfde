#include "engine/Cascade.h"

#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

using simd::choisir;
using simd::Voie;

// Per step of a sub-block's first (or last) steps, the lanes of the sections that have a
// sample: row t of `debut` holds sections q <= t, row r of `fin` sections q > r (r steps into
// the last ones), and `tous` every lane.
struct Masques
{
    long long debut[etagesMax][Chaine::voies];
    long long fin[etagesMax][Chaine::voies];
    long long tous[Chaine::voies];
};

constexpr Masques calculerMasques()
{
    Masques m {};
    for (int r = 0; r < etagesMax; ++r)
        for (int i = 0; i < Chaine::voies; ++i)
        {
            m.debut[r][i] = i / 2 <= r ? -1 : 0;
            m.fin[r][i] = i / 2 > r ? -1 : 0;
        }
    for (int i = 0; i < Chaine::voies; ++i)
        m.tous[i] = -1;
    return m;
}

alignas (64) constexpr Masques masques = calculerMasques();

// What each section stores per sample: a1, g, D, C1, C2. The default coefficient set (g = 0,
// m0 = 1) gives a1 = 1, D = 1: the section passes its input through and keeps its states.
constexpr double neutre[5] = { 1.0, 0.0, 1.0, 0.0, 0.0 };

// The stored values of the section with coefficients g, k, m0, m1, m2 (scalars or vectors).
template <typename T>
QUORVANE_EN_LIGNE void enEtat (T g, T k, T m0, T m1, T m2, T (&e)[5])
{
    const T a1 = 1.0 / (1.0 + g * (g + k));
    const T a2 = g * a1;
    const T a3 = g * a2;
    e[0] = a1;
    e[1] = g;
    e[2] = m0 + (m1 * a2 + m2 * a3);
    e[3] = m1 * a1 + m2 * a2;
    e[4] = m2 - (m2 * a3 + m1 * a2);
}

// The state-form coefficients P1, B, P2, B2, D, C1, C2 from the stored values.
template <typename V>
QUORVANE_EN_LIGNE void deployer (const V (&e)[5], V (&c)[7])
{
    const V deuxA1 = e[0] + e[0];
    c[0] = deuxA1 - 1.0;
    c[1] = deuxA1 * e[1];
    c[3] = c[1] * e[1];
    c[2] = 1.0 - c[3];
    c[4] = e[2];
    c[5] = e[3];
    c[6] = e[4];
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

    // From pairs (a, b) side by side, lane pair p: the vector of the a's, and of the b's.
    static QUORVANE_EN_LIGNE V premiers (V x)
    {
        if constexpr (W == 2)
            return __builtin_shufflevector (x, x, 0, 0);
        else if constexpr (W == 4)
            return __builtin_shufflevector (x, x, 0, 0, 2, 2);
        else
            return __builtin_shufflevector (x, x, 0, 0, 2, 2, 4, 4, 6, 6);
    }

    static QUORVANE_EN_LIGNE V seconds (V x)
    {
        if constexpr (W == 2)
            return __builtin_shufflevector (x, x, 1, 1);
        else if constexpr (W == 4)
            return __builtin_shufflevector (x, x, 1, 1, 3, 3);
        else
            return __builtin_shufflevector (x, x, 1, 1, 3, 3, 5, 5, 7, 7);
    }

    static QUORVANE_EN_LIGNE V charger (const double* p)
    {
        return simd::charger<V> (p);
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
// its states stay as they are. `direct`: the states come from the sections and go back to
// them, built lane by lane in registers (through the chain's memory, the vector loads would
// wait for the scalar stores to land), instead of staying in the chain between calls.
template <int W, int Q, bool plancher, typename Coefficients, bool direct = false>
struct Derouleur
{
    using D = Disposition<W, Q>;
    using V = typename D::V;
    static constexpr int NV = D::NV;

    QUORVANE_EN_LIGNE Derouleur (Chaine& c, const Coefficients& k) : ch (c), coefficients (k)
    {
        if constexpr (direct)
        {
            const int autre = ch.stereo ? 1 : 0;
            for (int v = 0; v < NV; ++v)
                ic1[v] = ic2[v] = y[v] = V {};
            for (int q = 0; q < Q; ++q)
            {
                const auto& e = ch.etages[q];
                const int v = q / D::P;
                const int l = 2 * (q % D::P);
                ic1[v][l] = e.ic1[0];
                ic1[v][l + 1] = e.ic1[autre];
                ic2[v][l] = e.ic2[0];
                ic2[v][l + 1] = e.ic2[autre];
            }
        }
        else
        {
            D::prendre (ch.ic1, ic1);
            D::prendre (ch.ic2, ic2);
            D::prendre (ch.sortie, y);
        }
        if constexpr (plancher)
        {
            alignas (64) double s[Chaine::voies] = {};
            for (int q = 0; q < Q; ++q)
                s[2 * q] = s[2 * q + 1] = ch.etages[q].plancher ? 1e-30 : 0.0;
            D::prendre (s, seuil);
            for (int v = 0; v < NV; ++v)
            {
                plancherV[v] = false;
                for (int p = 0; p < D::P && v * D::P + p < Q; ++p)
                    plancherV[v] = plancherV[v] || ch.etages[v * D::P + p].plancher;
            }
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

        if constexpr (direct)
        {
            for (int q = 0; q < Q; ++q)
            {
                const auto& e = ch.etages[q];
                const int v = q / D::P;
                const int l = 2 * (q % D::P);
                for (int c = 0; c < (ch.stereo ? 2 : 1); ++c)
                {
                    e.ic1[c] = ic1[v][l + c];
                    e.ic2[c] = ic2[v][l + c];
                }
            }
        }
        else
        {
            D::rendre (ic1, ch.ic1);
            D::rendre (ic2, ch.ic2);
            D::rendre (y, ch.sortie);
        }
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
        // Unrolled, so that every vector stays in a register.
#pragma GCC unroll 16
        for (int v = 1; v < NV; ++v)
            x[v] = D::decaler (y[v - 1], y[v]);

#pragma GCC unroll 16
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
            if (plancher && plancherV[v])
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
    bool plancherV[NV] = {};
};

// Every section's coefficients at a step: fixed ones in registers, variable ones read from
// the chain's flots. Vector v's flot holds, at entry i, three pairs per lane p: (a1, g),
// (D, C1) and (C2, unread) of section v P + p at sample i - p, so that one load serves all its
// sections at a step. `auteur` tells the chain's layout of the fixed values from another
// instruction set's.
template <int W, int Q, bool variables>
struct Coefficients
{
    using D = Disposition<W, Q>;
    using V = typename D::V;
    static constexpr int P = D::P;
    static constexpr int NV = D::NV;

    QUORVANE_EN_LIGNE Coefficients (Chaine& c, const void* auteur) : ch (c)
    {
        for (int v = 0; v < NV; ++v)
        {
            varie[v] = false;
            for (int p = 0; p < P; ++p)
                varie[v] = varie[v] || (variables && v * P + p < Q && ch.etages[v * P + p].variable);
        }

        unsigned long long lanes = 0;
        bool aJour = ch.fixesPar == auteur && ch.nombreFixes == Q;
        for (int q = 0; q < Q; ++q)
        {
            const auto& e = ch.etages[q];
            lanes |= static_cast<unsigned long long> (variables && e.variable) << q;
            aJour = aJour && (e.variable || std::memcmp (&e.jeu, &ch.jeuxFixes[q], sizeof (Jeu)) == 0);
        }
        if (! aJour || ch.variablesFixes != lanes)
            disposer (auteur, lanes);

        for (int v = 0; v < NV; ++v)
        {
            V e[5];
            for (int k = 0; k < 5; ++k)
                e[k] = D::charger (ch.fixes[k] + v * W);
            deployer (e, fixes[v]);
        }
    }

    // The fixed values of every lane, and, in vectors with variable sections, those of their
    // fixed sections in every entry of the flots.
    QUORVANE_EN_LIGNE void disposer (const void* auteur, unsigned long long lanes)
    {
        for (int q = 0; q < Chaine::voies / 2; ++q)
        {
            double e[5];
            if (q < Q)
            {
                const Jeu& j = ch.etages[q].jeu;
                enEtat (j.g, j.k, j.m0, j.m1, j.m2, e);
                ch.jeuxFixes[q] = j;
            }
            else
            {
                std::copy (neutre, neutre + 5, e);
            }
            for (int k = 0; k < 5; ++k)
                ch.fixes[k][2 * q] = ch.fixes[k][2 * q + 1] = e[k];
        }

        for (int v = 0; v < NV; ++v)
            for (int p = 0; p < P && varie[v]; ++p)
                if (((lanes >> (v * P + p)) & 1) == 0)
                    for (int i = 0; i < anneau; ++i)
                    {
                        double* x = ch.flots + ((v * anneau + i) * 3) * W + 2 * p;
                        for (int k = 0; k < 5; ++k)
                            x[k / 2 * W + k % 2] = ch.fixes[k][2 * (v * P + p)];
                    }

        ch.fixesPar = auteur;
        ch.nombreFixes = Q;
        ch.variablesFixes = lanes;
    }

    QUORVANE_EN_LIGNE void operator() (int v, int t, V (&c)[7]) const
    {
        if (! variables || ! varie[v])
        {
#pragma GCC unroll 7
            for (int k = 0; k < 7; ++k)
                c[k] = fixes[v][k];
            return;
        }

        const double* entree = ch.flots + ((v * anneau + ((t - v * P) & (anneau - 1))) * 3) * W;
        const V ag = D::charger (entree);
        const V dc = D::charger (entree + W);
        const V c2 = D::charger (entree + 2 * W);
        const V e[5] = { D::premiers (ag), D::seconds (ag), D::premiers (dc), D::seconds (dc), D::premiers (c2) };
        deployer (e, c);
    }

    Chaine& ch;
    V fixes[NV][7];
    bool varie[NV];
};

template <int W, int Q>
QUORVANE_EN_LIGNE void fixe (Chaine& ch, const void* auteur)
{
    using K = Coefficients<W, Q, false>;
    const K coefficients (ch, auteur);
    Derouleur<W, Q, false, K, true> (ch, coefficients).derouler (0, ch.longueur + Q - 1);
}

template <int W, int Q>
QUORVANE_EN_LIGNE void variable (Chaine& ch, int debut, int fin, const void* auteur)
{
    using K = Coefficients<W, Q, true>;
    const K coefficients (ch, auteur);
    bool plancher = false;
    for (int q = 0; q < Q; ++q)
        plancher = plancher || ch.etages[q].plancher;
    if (plancher)
        Derouleur<W, Q, true, K> (ch, coefficients).derouler (debut, fin);
    else
        Derouleur<W, Q, false, K> (ch, coefficients).derouler (debut, fin);
}

// The stored values at chunk positions `reste` samples before its last (a vector of them):
// vers - reste / diviseur (vers - de), given 1 / diviseur: one division less on the way to
// the coefficients' own.
template <typename V>
QUORVANE_EN_LIGNE void morceau (const Jeu& de, const Jeu& vers, V reste, double inverse, V (&e)[5])
{
    const V s = reste * inverse;
    enEtat (vers.g - s * (vers.g - de.g), vers.k - s * (vers.k - de.k), vers.m0 - s * (vers.m0 - de.m0),
            vers.m1 - s * (vers.m1 - de.m1), vers.m2 - s * (vers.m2 - de.m2), e);
}

// Samples of a and b in pairs: a0, b0, a1, b1...
template <typename V>
QUORVANE_EN_LIGNE void entrelacer (V a, V b, double* paires)
{
    constexpr int Wi = sizeof (V) / sizeof (double);
    V bas, haut;
    if constexpr (Wi == 2)
    {
        bas = __builtin_shufflevector (a, b, 0, 2);
        haut = __builtin_shufflevector (a, b, 1, 3);
    }
    else if constexpr (Wi == 4)
    {
        bas = __builtin_shufflevector (a, b, 0, 4, 1, 5);
        haut = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    }
    else
    {
        bas = __builtin_shufflevector (a, b, 0, 8, 1, 9, 2, 10, 3, 11);
        haut = __builtin_shufflevector (a, b, 4, 12, 5, 13, 6, 14, 7, 15);
    }
    simd::ranger (paires, bas);
    simd::ranger (paires + Wi, haut);
}

// W doubles per vector for the filters, Wi samples at a time for the chunks. Sample j of
// section q = v P + p goes to lane p of vector v's flot entry (j + p) mod anneau.
template <int W, int Wi>
QUORVANE_EN_LIGNE void interpoler (Chaine& ch, const Trajet& trajet)
{
    using V = typename Voie<Wi>::V;
    constexpr int P = W / 2;
    const int p = trajet.q % P;
    double* const lanes = ch.flots + trajet.q / P * anneau * 3 * W + 2 * p;

    alignas (64) double rangs[Wi];
    for (int i = 0; i < Wi; ++i)
        rangs[i] = -i;
    const V decalages = simd::charger<V> (rangs);
    const double inverse = 1.0 / trajet.diviseur;
    const int dernier = trajet.origine + trajet.diviseur - 1;

    // Whole vectors of samples, the ones past the end worked out for nothing. Each sample's
    // values go out as three pairs, C2 doubled into the slot the filters leave unread.
    for (int j = trajet.debut; j < trajet.fin; j += Wi)
    {
        V e[5];
        morceau (trajet.de, trajet.vers, decalages + static_cast<double> (dernier - j), inverse, e);
        alignas (64) double t[3][2 * Wi];
        entrelacer (e[0], e[1], t[0]);
        entrelacer (e[2], e[3], t[1]);
        entrelacer (e[4], e[4], t[2]);
        const int m = std::min (Wi, trajet.fin - j);
        for (int i = 0; i < m; ++i)
        {
            double* x = lanes + ((j + i + p) & (anneau - 1)) * 3 * W;
            std::memcpy (x, t[0] + 2 * i, 2 * sizeof (double));
            std::memcpy (x + W, t[1] + 2 * i, 2 * sizeof (double));
            std::memcpy (x + 2 * W, t[2] + 2 * i, 2 * sizeof (double));
        }
    }
}

// N side chains, W / 2 side by side per vector of W doubles, the two channels of each in a
// lane pair. The band-pass runs in state form, its band output being half the sum of the
// first state before and after the sample.
template <int W, int N>
QUORVANE_EN_LIGNE void ecouter (const Oreille* oreilles, const float* gauche, const float* droite, bool stereo, int debut,
                                int fin)
{
    using V = typename Voie<W>::V;
    using M = typename Voie<W>::M;
    constexpr int B = W / 2;
    constexpr int NV = (N + B - 1) / B;

    // Built lane by lane in registers: through memory, the vector loads would wait for the
    // scalar stores to land.
    V p1[NV] = {}, bc[NV] = {}, b2[NV] = {}, p2[NV] = {}, kh[NV] = {}, coef[NV] = {}, ic1[NV] = {}, ic2[NV] = {},
      e[NV] = {};
    for (int b = 0; b < N; ++b)
    {
        const auto& o = oreilles[b];
        const int v = b / B;
        const int l = 2 * (b % B);
        p1[v][l] = p1[v][l + 1] = o.a1 + o.a1 - 1.0;
        bc[v][l] = bc[v][l + 1] = o.a2 + o.a2;
        b2[v][l] = b2[v][l + 1] = o.a3 + o.a3;
        p2[v][l] = p2[v][l + 1] = 1.0 - (o.a3 + o.a3);
        kh[v][l] = kh[v][l + 1] = 0.5 * o.k;
        coef[v][l] = coef[v][l + 1] = o.coef;
        e[v][l] = e[v][l + 1] = *o.energie;
        ic1[v][l] = o.ic1[0];
        ic1[v][l + 1] = o.ic1[stereo ? 1 : 0];
        ic2[v][l] = o.ic2[0];
        ic2[v][l + 1] = o.ic2[stereo ? 1 : 0];
    }

    for (int i = debut; i < fin; ++i)
    {
        V x;
        for (int l = 0; l < W; l += 2)
        {
            x[l] = gauche[i];
            x[l + 1] = droite[i];
        }
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v)
        {
            const V n1 = bc[v] * (x - ic2[v]) + p1[v] * ic1[v];
            const V n2 = b2[v] * x + bc[v] * ic1[v] + p2[v] * ic2[v];
            const V sortie = kh[v] * (n1 + ic1[v]);
            ic1[v] = n1;
            ic2[v] = n2;

            // Squares not a number (bits above those of infinity) count as silence; the louder
            // channel is the one whose square has the larger bits.
            V carre = sortie * sortie;
            carre = choisir (simd::negatif<M> ((M) (V {} + INFINITY) - (M) carre), V {}, carre);
            V autre;
            if constexpr (W == 2)
                autre = __builtin_shufflevector (carre, carre, 1, 0);
            else if constexpr (W == 4)
                autre = __builtin_shufflevector (carre, carre, 1, 0, 3, 2);
            else
                autre = __builtin_shufflevector (carre, carre, 1, 0, 3, 2, 5, 4, 7, 6);
            const V detecteur = choisir (simd::negatif<M> ((M) carre - (M) autre), autre, carre);
            e[v] = e[v] + (detecteur - e[v]) * coef[v];
        }
    }

    for (int b = 0; b < N; ++b)
    {
        const auto& o = oreilles[b];
        const int v = b / B;
        const int l = 2 * (b % B);
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            o.ic1[c] = ic1[v][l + c];
            o.ic2[c] = ic2[v][l + c];
        }
        *o.energie = e[v][l];
    }
}

// One instruction set: W doubles per vector, chunks computed Wi samples at a time.
template <int W, int Wi>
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
            case 10: interne::fixe<W, 10> (ch, auteur); break;
            case 11: interne::fixe<W, 11> (ch, auteur); break;
            case 12: interne::fixe<W, 12> (ch, auteur); break;
            default: break;
        }
    }

    static QUORVANE_EN_LIGNE void variable (Chaine& ch, int debut, int fin, const void* auteur)
    {
        switch (ch.nombre)
        {
            case 1: interne::variable<W, 1> (ch, debut, fin, auteur); break;
            case 2: interne::variable<W, 2> (ch, debut, fin, auteur); break;
            case 3: interne::variable<W, 3> (ch, debut, fin, auteur); break;
            case 4: interne::variable<W, 4> (ch, debut, fin, auteur); break;
            case 5: interne::variable<W, 5> (ch, debut, fin, auteur); break;
            case 6: interne::variable<W, 6> (ch, debut, fin, auteur); break;
            case 7: interne::variable<W, 7> (ch, debut, fin, auteur); break;
            case 8: interne::variable<W, 8> (ch, debut, fin, auteur); break;
            case 9: interne::variable<W, 9> (ch, debut, fin, auteur); break;
            case 10: interne::variable<W, 10> (ch, debut, fin, auteur); break;
            case 11: interne::variable<W, 11> (ch, debut, fin, auteur); break;
            case 12: interne::variable<W, 12> (ch, debut, fin, auteur); break;
            default: break;
        }
    }

    static QUORVANE_EN_LIGNE void ecrire (Chaine& ch)
    {
        for (int i = 0; i < ch.nombreTrajets; ++i)
            interne::interpoler<W, Wi> (ch, ch.trajets[i]);
        ch.nombreTrajets = 0;
    }

    static QUORVANE_EN_LIGNE void ecouter (const Oreille* oreilles, int nombre, const float* gauche, const float* droite,
                                           bool stereo, int debut, int fin)
    {
        if (nombre == 1)
            interne::ecouter<W, 1> (oreilles, gauche, droite, stereo, debut, fin);
        else if (nombre == 2)
            interne::ecouter<W, 2> (oreilles, gauche, droite, stereo, debut, fin);
        else if (nombre == 3)
            interne::ecouter<W, 3> (oreilles, gauche, droite, stereo, debut, fin);
    }
};

// The entry points of one instruction set, compiled with `cible`.
#define QUORVANE_NOYAUX(nom, cible, W, Wi)                                                                           \
    cible void nom##Fixe (Chaine& ch)                                                                                \
    {                                                                                                                \
        Jeux<W, Wi>::fixe (ch, #nom);                                                                                \
    }                                                                                                                \
    cible void nom##Variable (Chaine& ch, int debut, int fin)                                                        \
    {                                                                                                                \
        Jeux<W, Wi>::variable (ch, debut, fin, #nom);                                                                \
    }                                                                                                                \
    cible void nom##Ecrire (Chaine& ch)                                                                              \
    {                                                                                                                \
        Jeux<W, Wi>::ecrire (ch);                                                                                    \
    }                                                                                                                \
    cible void nom##Ecouter (const Oreille* oreilles, int nombre, const float* gauche, const float* droite,           \
                             bool stereo, int debut, int fin)                                                        \
    {                                                                                                                \
        Jeux<W, Wi>::ecouter (oreilles, nombre, gauche, droite, stereo, debut, fin);                                 \
    }                                                                                                                \
    const Noyaux nom { #nom, W / 2, nom##Fixe, nom##Variable, nom##Ecrire, nom##Ecouter };

QUORVANE_NOYAUX (portable, , 2, 2)
#ifdef QUORVANE_X86
QUORVANE_NOYAUX (avx2, QUORVANE_CIBLE_AVX2, 4, 4)
QUORVANE_NOYAUX (avx512, QUORVANE_CIBLE_AVX512, 8, 8)
#endif

// Chosen by the first engine built, on the thread that builds it, never by an audio thread.
const simd::Disponibles<Noyaux>& disponibles()
{
#ifdef QUORVANE_X86
    static const simd::Disponibles<Noyaux> liste (&portable, &avx2, &avx512);
#else
    static const simd::Disponibles<Noyaux> liste (&portable, nullptr, nullptr);
#endif
    return liste;
}

} // namespace

const Noyaux& meilleursNoyaux()
{
    return *disponibles().liste[disponibles().nombre - 1];
}

const Noyaux* const* noyauxDisponibles (int& nombre)
{
    nombre = disponibles().nombre;
    return disponibles().liste;
}

} // namespace quorvane::interne
