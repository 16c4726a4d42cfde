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
    // The lanes' floors and complements change only with the sections in service: laid out
    // again every sub-block, the filters' first loads of them would wait for the stores to land.
    unsigned marques = 0;
    for (int q = 0; q < nombre; ++q)
        marques |= (etages[q].plancher ? 1u : 0u) << (2 * q) | (etages[q].complement ? 2u : 0u) << (2 * q);
    if (marquesDisposees == marques)
        return;
    marquesDisposees = marques;
    for (int q = 0; q < voies / 2; ++q)
    {
        const bool present = q < nombre;
        seuils[2 * q] = seuils[2 * q + 1] = present && etages[q].plancher ? 1e-30 : 0.0;
        complements[2 * q] = complements[2 * q + 1] = present && etages[q].complement ? 1.0 : 0.0;
    }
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
    long long paires[16][8]; // the lane pairs of a vector's sections whose bits are set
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
    for (int b = 0; b < 16; ++b)
        for (int i = 0; i < 8; ++i)
            m.paires[b][i] = (b >> (i / 2)) & 1 ? -1 : 0;
    return m;
}

alignas (64) constexpr Masques masques = calculerMasques();

// The state-form coefficients P1, B, B2, D, C1, C2 of the section with coefficients g,
// h = g + k, m0, m1, m2 (scalars or vectors), through C1 = a1 (m1 + m2 g): D = m0 + g C1 and
// C2 = m2 - g C1. The default set (g = 0, m0 = 1) passes the input through and keeps the states.
template <typename T>
QUORVANE_EN_LIGNE void enEtat (T g, T h, T m0, T m1, T m2, T (&c)[coefficientsEtat])
{
    const T a1 = 1.0 / (1.0 + g * h);
    const T c1 = a1 * (m1 + m2 * g);
    const T deuxA1 = a1 + a1;
    c[0] = deuxA1 - 1.0;
    c[1] = deuxA1 * g;
    c[2] = c[1] * g;
    c[3] = m0 + g * c1;
    c[4] = c1;
    c[5] = m2 - g * c1;
}

// One step of one vector of sections: their input x, coefficients, states and output. The
// first state's own term comes last, so that its recursion waits on one multiply-add only;
// the second moves by its increment, which shares x - ic2 with the first.
template <typename V>
QUORVANE_EN_LIGNE void etape (V x, const V (&c)[coefficientsEtat], V& ic1, V& ic2, V& y)
{
    y = c[3] * x + (c[4] * ic1 + c[5] * ic2);
    const V ecart = x - ic2;
    const V suivant = c[1] * ecart + c[0] * ic1;
    ic2 = c[2] * ecart + (c[1] * ic1 + ic2);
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

// Bit patterns of magnitudes, which compare as the magnitudes do.
inline constexpr long long bitsAbsolu = 0x7fffffffffffffffLL; // clears the sign
inline constexpr long long bitsInfini = 0x7ff0000000000000LL;
inline constexpr long long bitsMinuscule = 0x39b4484bfeebc2a0LL; // 1e-30

// Lane by lane, a filter whose states are not numbers, or both below 1e-30 in magnitude, starts
// again from zero: a bad sample must not poison later blocks, and denormal states must not
// build up.
template <typename V, typename M>
QUORVANE_EN_LIGNE void viderEtats (V& ic1, V& ic2)
{
    const M a1 = (M) ic1 & bitsAbsolu;
    const M a2 = (M) ic2 & bitsAbsolu;
    const M nombres = simd::negatif<M> (a1 - bitsInfini) & simd::negatif<M> (a2 - bitsInfini);
    const M petits = simd::negatif<M> (a1 - bitsMinuscule) & simd::negatif<M> (a2 - bitsMinuscule);
    const M garder = nombres & ~petits;
    ic1 = (V) ((M) ic1 & garder);
    ic2 = (V) ((M) ic2 & garder);
}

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

    QUORVANE_EN_LIGNE Derouleur (Chaine& c, Coefficients& k, int debut) : ch (c), coefficients (k)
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
            // A sub-block starts with no output in the chain.
            if (debut == 0)
                for (int v = 0; v < NV; ++v)
                    y[v] = V {};
            else
                D::prendre (ch.sortie, y);
        }
        if constexpr (plancher)
        {
            D::prendre (ch.seuils, seuil);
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
        // At the sub-block's end.
        if (fin == ch.longueur + Q - 1)
            vider();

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

    QUORVANE_EN_LIGNE void vider()
    {
        for (int v = 0; v < NV; ++v)
            viderEtats<V, M> (ic1[v], ic2[v]);
    }

    template <bool partiel>
    QUORVANE_EN_LIGNE void pas (int t)
    {
        const int n = ch.longueur;
        coefficients.preparerPas (t);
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
            const V ancien1 = ic1[v];
            const V ancien2 = ic2[v];
            coefficients.avancer (v, t, x[v], ic1[v], ic2[v], y[v]);
            if (plancher && plancherV[v])
            {
                // |y| below the lane's threshold: the difference of their bit patterns is
                // negative, and its sign spread over the lane clears y.
                const M petit = ((((M) y[v]) & bitsAbsolu) - (M) seuil[v]) >> 63;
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
            if (ch.sortieGauche != nullptr)
            {
                ch.sortieGauche[o] = static_cast<float> (y[D::derniere][D::voie] * ch.volume);
                ch.sortieDroite[o] = static_cast<float> (y[D::derniere][D::voie + 1] * ch.volume);
            }
            else
            {
                ch.gauche[o] = y[D::derniere][D::voie];
                ch.droite[o] = y[D::derniere][D::voie + 1];
            }
        }
    }

    using M = typename Voie<W>::M;

    Chaine& ch;
    Coefficients& coefficients;
    V ic1[NV], ic2[NV], y[NV], seuil[NV];
    bool plancherV[NV] = {};
};

// Every section's coefficients at a step: fixed ones in registers, variable ones worked out
// in the filters' own loop from what each lane was last announced: its set at the step
// (`suivi`, in registers) and the increment per step (read from the chain's `suivis` at each
// step, so that the registers go to the values that move: spilled, those would cost a store
// per step each). Vectors with a variable section work out all of theirs: a fixed one's
// increment is zero. `auteur` tells the chain's layout of the fixed values from another
// instruction set's.
template <int W, int Q, bool variables>
struct Coefficients
{
    using D = Disposition<W, Q>;
    using V = typename D::V;
    using M = typename Voie<W>::M;
    static constexpr int P = D::P;
    static constexpr int NV = D::NV;
    static constexpr int champs = Chaine::champs;

    QUORVANE_EN_LIGNE Coefficients (Chaine& c, const void* auteur, int debut = 0) : ch (c)
    {
        for (int v = 0; v < NV; ++v)
        {
            varie[v] = false;
            for (int p = 0; p < P; ++p)
                varie[v] = varie[v] || (variables && v * P + p < Q && ch.etages[v * P + p].variable);
        }

        bool aJour = ch.fixesPar == auteur && ch.nombreFixes == Q;
        for (int q = 0; q < Q; ++q)
        {
            const auto& e = ch.etages[q];
            aJour = aJour && ((variables && e.variable) || std::memcmp (&e.jeu, &ch.jeuxFixes[q], sizeof (Jeu)) == 0);
        }
        if (! aJour)
            disposer (auteur);

        // The variable filters read a fixed vector's coefficients from the chain at each step:
        // kept in registers, the whole set would be copied out to the stack at every tranche.
        if constexpr (! variables)
            for (int v = 0; v < NV; ++v)
                for (int k = 0; k < coefficientsEtat; ++k)
                    fixes[v][k] = D::charger (ch.fixes[k] + v * W);

        if constexpr (variables)
            for (int v = 0; v < NV; ++v)
            {
                if (! varie[v])
                    continue;
                if (debut > 0)
                {
                    for (int k = 0; k < 5; ++k)
                        suivi[v][k] = D::charger (ch.suivis + (v * champs + k) * W);
                    continue;
                }
                // A sub-block starts with every lane on its set as the fixed ones were last laid
                // out: a variable section's lanes take theirs from their first announcement, at
                // their first sample.
                for (int k = 0; k < 5; ++k)
                {
                    suivi[v][k] = D::charger (ch.departs[k] + v * W);
                    simd::ranger (ch.suivis + (v * champs + 5 + k) * W, V {});
                }
            }
    }

    // What the lanes run with, for the sub-block's next tranche.
    QUORVANE_EN_LIGNE void rendre() const
    {
        if constexpr (variables)
            for (int v = 0; v < NV; ++v)
                if (varie[v])
                    for (int k = 0; k < 5; ++k)
                        simd::ranger (ch.suivis + (v * champs + k) * W, suivi[v][k]);
    }

    QUORVANE_EN_LIGNE void disposer (const void* auteur)
    {
        for (int q = 0; q < Chaine::voies / 2; ++q)
        {
            const Jeu j = q < Q ? ch.etages[q].jeu : Jeu {};
            double c[coefficientsEtat];
            enEtat (j.g, j.g + j.k, j.m0, j.m1, j.m2, c);
            if (q < Q)
                ch.jeuxFixes[q] = j;
            for (int k = 0; k < coefficientsEtat; ++k)
                ch.fixes[k][2 * q] = ch.fixes[k][2 * q + 1] = c[k];
            const double depart[5] = { j.g, j.g + j.k, j.m0, j.m1, j.m2 };
            for (int k = 0; k < 5; ++k)
                ch.departs[k][2 * q] = ch.departs[k][2 * q + 1] = depart[k];
        }
        ch.fixesPar = auteur;
        ch.nombreFixes = Q;
    }

    // One step of vector v: a vector runs every step from its first sample to its last, and
    // each step moves its variable lanes on by one sample. With several vectors the
    // multiplications and the registers bound the loop, and the variable lanes run the state
    // equations through u = ic1 + g (x - ic2), which both states and the output share:
    //   ic1' = 2 a1 u - ic1,  ic2' = ic2 + 2 a1 g u,  y = m0 x + m2 ic2 + a1 (m1 + m2 g) u,
    // nine multiplications where the six state-form coefficients take fourteen. Every set
    // has m0 = 1, or m0 = 1 - m2 in the lanes marked in `complements`, so m0 is not followed:
    // y = x + m2 (ic2 - complement x) + a1 (m1 + m2 g) u. A single vector waits on its
    // recursion instead, which the state form keeps shorter.
    static constexpr bool forme = plusieursVecteurs (Q, P);
    static_assert (forme == (NV >= 2));

    // Most steps change no lane: one look per step at which vectors have lanes that change.
    QUORVANE_EN_LIGNE void preparerPas (int t)
    {
        if constexpr (variables)
        {
            const int fente = t & (anneau - 1);
            basculesDuPas = ch.vecteursBascules[fente];
            if (basculesDuPas != 0)
                ch.vecteursBascules[fente] = 0;
        }
    }

    QUORVANE_EN_LIGNE void avancer (int v, int t, V x, V& ic1, V& ic2, V& y)
    {
        if constexpr (variables)
            if (varie[v])
            {
                auto& s = suivi[v];
                double* const pas = ch.suivis + (v * champs + 5) * W;
                const int fente = t & (anneau - 1);
                if ((basculesDuPas >> v) & 1u)
                {
                    const unsigned bascule = ch.bascules[v][fente];
                    const M m = D::masque (masques.paires[bascule], 0);
                    const double* const a = ch.annonces + (v * anneau + fente) * champs * W;
#pragma GCC unroll 5
                    for (int k = 0; k < 5; ++k)
                    {
                        if (forme && k == 2)
                            continue;
                        s[k] = choisir (m, D::charger (a + k * W), s[k]);
                        simd::ranger (pas + k * W, choisir (m, D::charger (a + (5 + k) * W), D::charger (pas + k * W)));
                    }
                    ch.bascules[v][fente] = 0;
                }
                if constexpr (forme)
                {
                    const V g = s[0];
                    const V a1 = 1.0 / (1.0 + g * s[1]);
                    const V c1 = a1 * (s[3] + s[4] * g);
                    const V u = g * (x - ic2) + ic1;
                    const V deuxA1u = (a1 + a1) * u;
                    const V complement = D::charger (ch.complements + v * W);
                    y = c1 * u + (s[4] * (ic2 - complement * x) + x);
                    ic2 = g * deuxA1u + ic2;
                    ic1 = deuxA1u - ic1;
                }
                else
                {
                    V c[coefficientsEtat];
                    enEtat (s[0], s[1], s[2], s[3], s[4], c);
                    etape (x, c, ic1, ic2, y);
                }
#pragma GCC unroll 5
                for (int k = 0; k < 5; ++k)
                    if (! forme || k != 2)
                        s[k] += D::charger (pas + k * W);
                return;
            }
        if constexpr (variables)
        {
            V c[coefficientsEtat];
            for (int k = 0; k < coefficientsEtat; ++k)
                c[k] = D::charger (ch.fixes[k] + v * W);
            etape (x, c, ic1, ic2, y);
        }
        else
            etape (x, fixes[v], ic1, ic2, y);
    }

    Chaine& ch;
    V fixes[variables ? 1 : NV][coefficientsEtat];
    V suivi[variables ? NV : 1][5];
    bool varie[NV];
    unsigned basculesDuPas = 0;
};

template <int W, int Q>
QUORVANE_EN_LIGNE void fixe (Chaine& ch, const void* auteur)
{
    using K = Coefficients<W, Q, false>;
    K coefficients (ch, auteur);
    Derouleur<W, Q, false, K, true> (ch, coefficients, 0).derouler (0, ch.longueur + Q - 1);
}

template <int W, int Q>
QUORVANE_EN_LIGNE void variable (Chaine& ch, int debut, int fin, const void* auteur)
{
    using K = Coefficients<W, Q, true>;
    K coefficients (ch, auteur, debut);
    // One loop whichever sections floor their outputs, which it tells vector by vector: the
    // variable loops are large enough to weigh on the build.
    Derouleur<W, Q, true, K> (ch, coefficients, debut).derouler (debut, fin);
    coefficients.rendre();
}

// The side chains in lanes, a vector of W lanes at a time; N side chains fill the first 2 N.
// The band-pass runs in state form, its band output being half the sum of the first state
// before and after the sample. Between calls everything stays in the lanes' layout, so that
// a call starts and ends with whole vector loads and stores.
template <int W, int N>
QUORVANE_EN_LIGNE void ecouter (Ecoute& ec, const float* gauche, const float* droite, int debut, int fin, bool dernier)
{
    using V = typename Voie<W>::V;
    using M = typename Voie<W>::M;
    constexpr int NV = (2 * N + W - 1) / W;

    V p1[NV], bc[NV], b2[NV], p2[NV], kh[NV], coef[NV], garde[NV], ic1[NV], ic2[NV], e[NV];
    for (int v = 0; v < NV; ++v)
    {
        p1[v] = simd::charger<V> (ec.p1 + v * W);
        bc[v] = simd::charger<V> (ec.bc + v * W);
        b2[v] = simd::charger<V> (ec.b2 + v * W);
        p2[v] = simd::charger<V> (ec.p2 + v * W);
        kh[v] = simd::charger<V> (ec.kh + v * W);
        coef[v] = simd::charger<V> (ec.coef + v * W);
        garde[v] = simd::charger<V> (ec.garde + v * W);
        ic1[v] = simd::charger<V> (ec.ic1 + v * W);
        ic2[v] = simd::charger<V> (ec.ic2 + v * W);
        e[v] = simd::charger<V> (ec.energie + v * W);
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
            // Kept and taken parts apart, so that the energy waits on one multiply-add per sample.
            e[v] = e[v] * garde[v] + detecteur * coef[v];
        }
    }

    // At the sub-block's end, an energy that is not a number or below 1e-30 starts again from 0.
    if (dernier)
        for (int v = 0; v < NV; ++v)
        {
            viderEtats<V, M> (ic1[v], ic2[v]);
            const M bits = (M) e[v];
            e[v] = (V) (bits & simd::negatif<M> (bitsMinuscule - bits) & simd::negatif<M> (bits - bitsInfini));
        }

    for (int v = 0; v < NV; ++v)
    {
        simd::ranger (ec.ic1 + v * W, ic1[v]);
        simd::ranger (ec.ic2 + v * W, ic2[v]);
        simd::ranger (ec.energie + v * W, e[v]);
    }
}

// One parameter of W consecutive sets, built in registers, halves joined: through memory, the
// vector load would wait for the stores that wrote the lanes, and hold back all that follows.
template <int W>
QUORVANE_EN_LIGNE typename Voie<W>::V rassembler (const Parametres* p, double Parametres::*champ)
{
    if constexpr (W == 2)
        return typename Voie<2>::V { p[0].*champ, p[1].*champ };
    else if constexpr (W == 4)
        return __builtin_shufflevector (rassembler<2> (p, champ), rassembler<2> (p + 2, champ), 0, 1, 2, 3);
    else
        return __builtin_shufflevector (rassembler<4> (p, champ), rassembler<4> (p + 4, champ), 0, 1, 2, 3, 4, 5, 6, 7);
}

template <int W>
QUORVANE_EN_LIGNE void mesurer (const Parametres* parametres, int nombre, double taux, Mesures& m)
{
    using V = typename Voie<W>::V;
    using M = typename Voie<W>::M;
    for (int i = 0; i < nombre; i += W)
    {
        const V log2Freq = rassembler<W> (parametres + i, &Parametres::log2Freq);
        const V log2Q = rassembler<W> (parametres + i, &Parametres::log2Q);
        const V gainDb = rassembler<W> (parametres + i, &Parametres::gainDb);
        const V f = simd::puissanceDeDeux<V, M> (log2Freq);
        simd::ranger (m.f + i, f);
        simd::ranger (m.g0 + i, simd::tangente<V, M> (pi * f / taux));
        simd::ranger (m.q + i, simd::puissanceDeDeux<V, M> (log2Q));
        // As lineaire (gain / 2).
        simd::ranger (m.a + i, simd::exponentielle<V, M> (gainDb / 2.0 * 0.11512925464970228));
    }
}

// One instruction set: W doubles per vector.
template <int W>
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

    static QUORVANE_EN_LIGNE void ecouter (Ecoute& ecoute, const float* gauche, const float* droite, int debut, int fin,
                                           bool dernier)
    {
        if (ecoute.nombre == 1)
            interne::ecouter<W, 1> (ecoute, gauche, droite, debut, fin, dernier);
        else if (ecoute.nombre == 2)
            interne::ecouter<W, 2> (ecoute, gauche, droite, debut, fin, dernier);
        else if (ecoute.nombre == 3)
            interne::ecouter<W, 3> (ecoute, gauche, droite, debut, fin, dernier);
    }
};

// The entry points of one instruction set, compiled with `cible`.
#define QUORVANE_NOYAUX(nom, cible, W)                                                                               \
    cible void nom##Fixe (Chaine& ch)                                                                                \
    {                                                                                                                \
        Jeux<W>::fixe (ch, #nom);                                                                                \
    }                                                                                                                \
    cible void nom##Variable (Chaine& ch, int debut, int fin)                                                        \
    {                                                                                                                \
        Jeux<W>::variable (ch, debut, fin, #nom);                                                                \
    }                                                                                                                \
    cible void nom##Mesurer (const Parametres* parametres, int nombre, double taux, Mesures& m)                      \
    {                                                                                                                \
        mesurer<W> (parametres, nombre, taux, m);                                                                    \
    }                                                                                                                \
    cible void nom##Ecouter (Ecoute& ecoute, const float* gauche, const float* droite, int debut, int fin,           \
                             bool dernier)                                                                           \
    {                                                                                                                \
        Jeux<W>::ecouter (ecoute, gauche, droite, debut, fin, dernier);                                              \
    }                                                                                                                \
    const Noyaux nom { #nom, W / 2, nom##Fixe, nom##Variable, nom##Mesurer, nom##Ecouter };

QUORVANE_NOYAUX (portable, , 2)
#ifdef QUORVANE_X86
QUORVANE_NOYAUX (avx2, QUORVANE_CIBLE_AVX2, 4)
QUORVANE_NOYAUX (avx512, QUORVANE_CIBLE_AVX512, 8)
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
