#include "engine/NoyauxConvolution.h"

#include <cstddef>

// Arrays of vectors below: not for the sizeless vectors of SVE.
#ifndef HWY_DISABLED_TARGETS
 #define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/NoyauxConvolution.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace quorvane::noyaux::HWY_NAMESPACE
{

namespace hn = hwy::HWY_NAMESPACE;

// At most 16 lanes: every size and range here is a multiple of 32.
using Etiquette = hn::CappedTag<float, 16>;
using Vecteur = hn::Vec<Etiquette>;

// Keeps a loaded vector in its register. Left to itself, the compiler folds the load into
// each multiply-add that uses the vector, loading it again every time.
HWY_INLINE void garder (Vecteur& v)
{
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3 && (defined(__GNUC__) || defined(__clang__))
    asm volatile ("" : "+v" (v.raw));
#else
    (void) v;
#endif
}

// K (2 or 4) vectors of outputs for each of C channels and F filters, over the 64 taps in
// lane-wide groups: taps m and m + L meet the same input vectors one vector apart, so each
// vector loaded serves up to 64 / L taps of every filter. The channels run side by side:
// twice the independent sums to hide the latency of the multiply-adds.
template <int K, int C, int F>
HWY_INLINE void directPassage (float* const* y, const float* const* x, const float* const* h, const float* const* ajouts,
                               int nombreAjouts, int i0)
{
    const Etiquette d;
    constexpr int l = static_cast<int> (hn::MaxLanes (Etiquette()));
    constexpr int q = 64 / l;
    Vecteur somme[F][C][K];
    for (auto& parFiltre : somme)
        for (auto& parCanal : parFiltre)
            for (auto& v : parCanal)
                v = hn::Zero (d);
    for (int m = 0; m < l; ++m)
    {
        Vecteur taps[F][q];
#pragma GCC unroll 64
        for (int g = 0; g < q; ++g)
            for (int f = 0; f < F; ++f)
                taps[f][g] = hn::Set (d, h[f][m + l * g]);
#pragma GCC unroll 64
        for (int j = 1 - q; j < K; ++j)
        {
            Vecteur entree[C];
            for (int c = 0; c < C; ++c)
            {
                entree[c] = hn::LoadU (d, x[c] + i0 - m + l * j);
                garder (entree[c]);
            }
#pragma GCC unroll 4
            for (int v = 0; v < K; ++v)
                if (v - j >= 0 && v - j < q)
                    for (int f = 0; f < F; ++f)
                        for (int c = 0; c < C; ++c)
                            somme[f][c][v] = hn::MulAdd (taps[f][v - j], entree[c], somme[f][c][v]);
        }
    }
    for (int f = 0; f < F; ++f)
        for (int c = 0; c < C; ++c)
            for (int v = 0; v < K; ++v)
            {
                const float* const* a = ajouts + (2 * f + c) * nombreAjouts;
                for (int k = 0; k < nombreAjouts; ++k)
                    somme[f][c][v] = hn::Add (somme[f][c][v], hn::LoadU (d, a[k] + i0 + l * v));
                hn::StoreU (somme[f][c][v], d, y[2 * f + c] + i0 + l * v);
            }
}

template <int C, int F>
void directBlocs (float* const* y, const float* const* x, const float* const* h, const float* const* ajouts,
                  int nombreAjouts, int n)
{
    const int l = static_cast<int> (hn::Lanes (Etiquette()));
    for (int i0 = 0; i0 < n;)
    {
        if (n - i0 <= 2 * l)
        {
            directPassage<2, C, F> (y, x, h, ajouts, nombreAjouts, i0);
            i0 += 2 * l;
        }
        else
        {
            directPassage<4, C, F> (y, x, h, ajouts, nombreAjouts, i0);
            i0 += 4 * l;
        }
    }
}

void Direct (float* const* y, const float* const* x, int canaux, const float* const* h, int filtres,
             const float* const* ajouts, int nombreAjouts, int n)
{
    if (canaux == 2 && filtres == 2)
        directBlocs<2, 2> (y, x, h, ajouts, nombreAjouts, n);
    else if (canaux == 2)
        directBlocs<2, 1> (y, x, h, ajouts, nombreAjouts, n);
    else if (filtres == 2)
        directBlocs<1, 2> (y, x, h, ajouts, nombreAjouts, n);
    else
        directBlocs<1, 1> (y, x, h, ajouts, nombreAjouts, n);
}

void VersReel (const float* z, const float* cosinus, const float* sinus, int blocEntier, float* spectre, size_t pas)
{
    const Etiquette d;
    const size_t l = hn::Lanes (d);
    const size_t bloc = static_cast<size_t> (blocEntier);
    const Vecteur demi = hn::Set (d, 0.5f);
    for (size_t k = 0; k < bloc; k += l)
    {
        // Bins k and B - k of z give bin k of the real spectrum. The first vector reads
        // one bin past the end: its lane 0 is set apart below.
        Vecteur ar, ai, cr, ci;
        hn::LoadInterleaved2 (d, z + 2 * k, ar, ai);
        hn::LoadInterleaved2 (d, z + 2 * (bloc - k - l + 1), cr, ci);
        cr = hn::Reverse (d, cr);
        ci = hn::Reverse (d, ci);
        const Vecteur sr = hn::Add (ar, cr), si = hn::Sub (ai, ci);
        const Vecteur dr = hn::Sub (ar, cr), di = hn::Add (ai, ci);
        const Vecteur wr = hn::Load (d, cosinus + k), wi = hn::Load (d, sinus + k);
        float* destination = spectre + (k / bande) * pas + k % bande;
        hn::Store (hn::Mul (demi, hn::MulAdd (wr, di, hn::MulAdd (wi, dr, sr))), d, destination);
        hn::Store (hn::Mul (demi, hn::MulAdd (wi, di, hn::NegMulAdd (wr, dr, si))), d, destination + bande);
    }
    spectre[0] = z[0] + z[1];
    spectre[bande] = z[0] - z[1];
}

void DepuisReel (const float* re, const float* im, const float* cosinus, const float* sinus, int blocEntier, float* z)
{
    const Etiquette d;
    const size_t l = hn::Lanes (d);
    const size_t bloc = static_cast<size_t> (blocEntier);
    for (size_t k = 0; k < bloc; k += l)
    {
        // Bin k and the conjugate of bin B - k; the first vector reads one past the end.
        const Vecteur er = hn::Load (d, re + k), ei = hn::Load (d, im + k);
        const Vecteur fr = hn::Reverse (d, hn::LoadU (d, re + bloc - k - l + 1));
        const Vecteur fi = hn::Neg (hn::Reverse (d, hn::LoadU (d, im + bloc - k - l + 1)));
        const Vecteur sr = hn::Add (er, fr), si = hn::Add (ei, fi);
        const Vecteur tr = hn::Sub (er, fr), ti = hn::Sub (ei, fi);
        const Vecteur wr = hn::Load (d, cosinus + k), wi = hn::Load (d, sinus + k);
        hn::StoreInterleaved2 (hn::MulAdd (wi, tr, hn::NegMulAdd (wr, ti, sr)),
                               hn::MulAdd (wi, ti, hn::MulAdd (wr, tr, si)), d, z + 2 * k);
    }
    z[0] = re[0] + im[0];
    z[1] = re[0] - im[0];
}

// For C channels and F filters, V vectors of bins per pass: enough independent sums to hide
// the latency of the multiply-adds. Each input value loaded serves every filter, and each
// filter value every channel. With S (one filter only), each also serves the next block's
// sum, the filter one partition further: z = sum over p < partitions - 1 of X_p · H_(p+1).
// Without S, y starts from `initiales` when given.
template <int C, int F, int V, bool S>
void produitsBandes (float* const* y, float* z, const float* const* initiales, const float* const* filtres,
                     const float* entrees, int recente, int partitions, int nombre, size_t bloc, int premiere, int derniere)
{
    const Etiquette d;
    constexpr size_t l = hn::MaxLanes (Etiquette());
    constexpr size_t fiche = static_cast<size_t> (2 * bande * C);
    constexpr size_t ficheFiltre = static_cast<size_t> (2 * bande);
    constexpr int G = S ? 2 : F; // sums per filter value loaded
    const size_t pasBande = static_cast<size_t> (partitions);
    for (int b = premiere; b < derniere; ++b)
    {
        const float* x = entrees + static_cast<size_t> (b) * pasBande * fiche;
        const float* h[F];
        for (int f = 0; f < F; ++f)
            h[f] = filtres[f] + static_cast<size_t> (b) * pasBande * ficheFiltre;
        for (size_t j = 0; j < static_cast<size_t> (bande); j += V * l)
        {
            const size_t k = static_cast<size_t> (b * bande) + j;
            Vecteur re[G][C][V], im[G][C][V];
            for (int g = 0; g < G; ++g)
                for (int c = 0; c < C; ++c)
                    for (int v = 0; v < V; ++v)
                    {
                        const bool depart = ! S && initiales != nullptr;
                        re[g][c][v] = depart ? hn::Load (d, initiales[g] + 2 * c * bloc + k + v * l) : hn::Zero (d);
                        im[g][c][v] = depart ? hn::Load (d, initiales[g] + (2 * c + 1) * bloc + k + v * l) : hn::Zero (d);
                    }
            int indice = recente;
            for (int p = 0; p < nombre; ++p)
            {
                const float* xp = x + static_cast<size_t> (indice) * fiche + j;
#pragma GCC unroll 4
                for (int v = 0; v < V; ++v)
                {
                    Vecteur xr[C], xi[C];
                    for (int c = 0; c < C; ++c)
                    {
                        xr[c] = hn::Load (d, xp + c * 2 * bande + v * l);
                        xi[c] = hn::Load (d, xp + c * 2 * bande + bande + v * l);
                        garder (xr[c]);
                        garder (xi[c]);
                    }
                    for (int g = 0; g < G; ++g)
                    {
                        // With S, the second sum takes the next partition's filter values.
                        const int q = S ? p + g : p;
                        if (q >= partitions)
                            continue;
                        const float* hp = h[S ? 0 : g] + static_cast<size_t> (q) * ficheFiltre + j + v * l;
                        Vecteur hr = hn::Load (d, hp), hi = hn::Load (d, hp + bande);
                        garder (hr);
                        garder (hi);
                        for (int c = 0; c < C; ++c)
                        {
                            re[g][c][v] = hn::NegMulAdd (xi[c], hi, hn::MulAdd (xr[c], hr, re[g][c][v]));
                            im[g][c][v] = hn::MulAdd (xi[c], hr, hn::MulAdd (xr[c], hi, im[g][c][v]));
                        }
                    }
                }
                indice = indice == 0 ? partitions - 1 : indice - 1;
            }
            for (int g = 0; g < G; ++g)
            {
                float* sortie = S && g == 1 ? z : y[g];
                for (int c = 0; c < C; ++c)
                    for (int v = 0; v < V; ++v)
                    {
                        hn::Store (re[g][c][v], d, sortie + 2 * c * bloc + k + v * l);
                        hn::Store (im[g][c][v], d, sortie + (2 * c + 1) * bloc + k + v * l);
                    }
            }
        }
    }

    // Bins 0 and B are real, and so are their filter values, stored side by side.
    if (premiere == 0)
    {
        for (int g = 0; g < G; ++g)
            for (int c = 0; c < C; ++c)
            {
                float* sortie = S && g == 1 ? z : y[g];
                const bool depart = ! S && initiales != nullptr;
                float zero = depart ? initiales[g][2 * c * bloc] : 0.0f;
                float nyquist = depart ? initiales[g][(2 * c + 1) * bloc] : 0.0f;
                int indice = recente;
                for (int p = 0; p < nombre; ++p)
                {
                    const int q = S ? p + g : p;
                    if (q < partitions)
                    {
                        const float* xp = entrees + static_cast<size_t> (indice) * fiche + static_cast<size_t> (c * 2 * bande);
                        const float* hp = filtres[S ? 0 : g] + static_cast<size_t> (q) * ficheFiltre;
                        zero += xp[0] * hp[0];
                        nyquist += xp[bande] * hp[bande];
                    }
                    indice = indice == 0 ? partitions - 1 : indice - 1;
                }
                sortie[2 * c * bloc] = zero;
                sortie[(2 * c + 1) * bloc] = nyquist;
            }
    }
}

void Produits (float* const* y, const float* const* filtres, int nombreFiltres, const float* const* initiales,
               float* suivante, const float* entrees, int recente, int partitions, int nombre, int bloc, int canaux,
               int premiere, int derniere)
{
    const size_t b = static_cast<size_t> (bloc);
    if (suivante != nullptr && canaux == 2)
        produitsBandes<2, 1, 2, true> (y, suivante, nullptr, filtres, entrees, recente, partitions, nombre, b, premiere, derniere);
    else if (suivante != nullptr)
        produitsBandes<1, 1, 2, true> (y, suivante, nullptr, filtres, entrees, recente, partitions, nombre, b, premiere, derniere);
    else if (canaux == 2 && nombreFiltres == 2)
        produitsBandes<2, 2, 1, false> (y, nullptr, initiales, filtres, entrees, recente, partitions, nombre, b, premiere, derniere);
    else if (canaux == 2)
        produitsBandes<2, 1, 2, false> (y, nullptr, initiales, filtres, entrees, recente, partitions, nombre, b, premiere, derniere);
    else if (nombreFiltres == 2)
        produitsBandes<1, 2, 2, false> (y, nullptr, initiales, filtres, entrees, recente, partitions, nombre, b, premiere, derniere);
    else
        produitsBandes<1, 1, 2, false> (y, nullptr, initiales, filtres, entrees, recente, partitions, nombre, b, premiere, derniere);
}

} // namespace quorvane::noyaux::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace quorvane::noyaux
{

HWY_EXPORT (Direct);
HWY_EXPORT (VersReel);
HWY_EXPORT (DepuisReel);
HWY_EXPORT (Produits);

void direct (float* const* y, const float* const* x, int canaux, const float* const* h, int filtres,
             const float* const* ajouts, int nombreAjouts, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Direct) (y, x, canaux, h, filtres, ajouts, nombreAjouts, n);
}

void versReel (const float* z, const float* cosinus, const float* sinus, int bloc, float* spectre, std::size_t pas) noexcept
{
    HWY_DYNAMIC_DISPATCH (VersReel) (z, cosinus, sinus, bloc, spectre, pas);
}

void depuisReel (const float* re, const float* im, const float* cosinus, const float* sinus, int bloc, float* z) noexcept
{
    HWY_DYNAMIC_DISPATCH (DepuisReel) (re, im, cosinus, sinus, bloc, z);
}

void produits (float* const* y, const float* const* filtres, int nombreFiltres, const float* const* initiales,
               float* suivante, const float* entrees, int recente, int partitions, int nombre, int bloc, int canaux,
               int premiere, int derniere) noexcept
{
    HWY_DYNAMIC_DISPATCH (Produits) (y, filtres, nombreFiltres, initiales, suivante, entrees, recente, partitions, nombre, bloc,
                                     canaux, premiere, derniere);
}

} // namespace quorvane::noyaux

#endif
