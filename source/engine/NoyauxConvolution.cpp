#include "engine/NoyauxConvolution.h"

#include <cstddef>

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

// K (2 or 4) vectors of outputs per channel: enough independent sums to hide the latency
// of the multiply-adds.
template <int K>
HWY_INLINE void directPassage (float* const* y, const float* const* x, int canaux, const float* h, int taps, int i0)
{
    const Etiquette d;
    const int l = static_cast<int> (hn::Lanes (d));
    Vecteur a0 = hn::Zero (d), a1 = hn::Zero (d), a2 = hn::Zero (d), a3 = hn::Zero (d);
    Vecteur b0 = hn::Zero (d), b1 = hn::Zero (d), b2 = hn::Zero (d), b3 = hn::Zero (d);
    const float* xa = x[0] + i0;
    const float* xb = x[canaux - 1] + i0;
    for (int m = 0; m < taps; ++m)
    {
        const Vecteur hm = hn::Set (d, h[m]);
        a0 = hn::MulAdd (hm, hn::LoadU (d, xa - m), a0);
        a1 = hn::MulAdd (hm, hn::LoadU (d, xa - m + l), a1);
        if constexpr (K == 4)
        {
            a2 = hn::MulAdd (hm, hn::LoadU (d, xa - m + 2 * l), a2);
            a3 = hn::MulAdd (hm, hn::LoadU (d, xa - m + 3 * l), a3);
        }
        if (canaux == 2)
        {
            b0 = hn::MulAdd (hm, hn::LoadU (d, xb - m), b0);
            b1 = hn::MulAdd (hm, hn::LoadU (d, xb - m + l), b1);
            if constexpr (K == 4)
            {
                b2 = hn::MulAdd (hm, hn::LoadU (d, xb - m + 2 * l), b2);
                b3 = hn::MulAdd (hm, hn::LoadU (d, xb - m + 3 * l), b3);
            }
        }
    }
    float* ya = y[0] + i0;
    hn::StoreU (a0, d, ya);
    hn::StoreU (a1, d, ya + l);
    if constexpr (K == 4)
    {
        hn::StoreU (a2, d, ya + 2 * l);
        hn::StoreU (a3, d, ya + 3 * l);
    }
    if (canaux == 2)
    {
        float* yb = y[1] + i0;
        hn::StoreU (b0, d, yb);
        hn::StoreU (b1, d, yb + l);
        if constexpr (K == 4)
        {
            hn::StoreU (b2, d, yb + 2 * l);
            hn::StoreU (b3, d, yb + 3 * l);
        }
    }
}

void Direct (float* const* y, const float* const* x, int canaux, const float* h, int taps, int n)
{
    const int l = static_cast<int> (hn::Lanes (Etiquette()));
    for (int i0 = 0; i0 < n;)
    {
        if (n - i0 <= 2 * l)
        {
            directPassage<2> (y, x, canaux, h, taps, i0);
            i0 += 2 * l;
        }
        else
        {
            directPassage<4> (y, x, canaux, h, taps, i0);
            i0 += 4 * l;
        }
    }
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

// One vector of one channel: A += X · H.
HWY_INLINE void produit (const float* x, Vecteur hr, Vecteur hi, Vecteur& re, Vecteur& im)
{
    const Etiquette d;
    const Vecteur xr = hn::Load (d, x);
    const Vecteur xi = hn::Load (d, x + bande);
    re = hn::NegMulAdd (xi, hi, hn::MulAdd (xr, hr, re));
    im = hn::MulAdd (xi, hr, hn::MulAdd (xr, hi, im));
}

// Two vectors of bins per pass, for each channel: enough independent sums to hide the
// latency of the multiply-adds. The filter's values serve both channels.
template <int C>
void produitsBandes (float* y, const float* entrees, int recente, const float* filtre, int partitions, size_t bloc,
                     int premiere, int derniere)
{
    const Etiquette d;
    const size_t l = hn::Lanes (d);
    const size_t fiche = static_cast<size_t> (2 * bande * C);
    const size_t ficheFiltre = static_cast<size_t> (2 * bande);
    for (int b = premiere; b < derniere; ++b)
    {
        const float* x = entrees + static_cast<size_t> (b) * static_cast<size_t> (partitions) * fiche;
        const float* h = filtre + static_cast<size_t> (b) * static_cast<size_t> (partitions) * ficheFiltre;
        for (size_t j = 0; j < static_cast<size_t> (bande); j += 2 * l)
        {
            Vecteur re0 = hn::Zero (d), im0 = hn::Zero (d), re1 = hn::Zero (d), im1 = hn::Zero (d);
            Vecteur re2 = hn::Zero (d), im2 = hn::Zero (d), re3 = hn::Zero (d), im3 = hn::Zero (d);
            int indice = recente;
            for (int p = 0; p < partitions; ++p)
            {
                const float* xp = x + static_cast<size_t> (indice) * fiche + j;
                const float* hp = h + static_cast<size_t> (p) * ficheFiltre + j;
                const Vecteur hr0 = hn::Load (d, hp), hi0 = hn::Load (d, hp + bande);
                const Vecteur hr1 = hn::Load (d, hp + l), hi1 = hn::Load (d, hp + bande + l);
                produit (xp, hr0, hi0, re0, im0);
                produit (xp + l, hr1, hi1, re1, im1);
                if constexpr (C == 2)
                {
                    produit (xp + 2 * bande, hr0, hi0, re2, im2);
                    produit (xp + 2 * bande + l, hr1, hi1, re3, im3);
                }
                indice = indice == 0 ? partitions - 1 : indice - 1;
            }
            const size_t k = static_cast<size_t> (b * bande) + j;
            hn::Store (re0, d, y + k);
            hn::Store (re1, d, y + k + l);
            hn::Store (im0, d, y + bloc + k);
            hn::Store (im1, d, y + bloc + k + l);
            if constexpr (C == 2)
            {
                hn::Store (re2, d, y + 2 * bloc + k);
                hn::Store (re3, d, y + 2 * bloc + k + l);
                hn::Store (im2, d, y + 3 * bloc + k);
                hn::Store (im3, d, y + 3 * bloc + k + l);
            }
        }
    }

    // Bins 0 and B are real, and so are their filter values, stored side by side.
    if (premiere == 0)
    {
        for (int c = 0; c < C; ++c)
        {
            float zero = 0.0f, nyquist = 0.0f;
            int indice = recente;
            for (int p = 0; p < partitions; ++p)
            {
                const float* xp = entrees + static_cast<size_t> (indice) * fiche + static_cast<size_t> (c * 2 * bande);
                const float* hp = filtre + static_cast<size_t> (p) * ficheFiltre;
                zero += xp[0] * hp[0];
                nyquist += xp[bande] * hp[bande];
                indice = indice == 0 ? partitions - 1 : indice - 1;
            }
            y[static_cast<size_t> (2 * c) * bloc] = zero;
            y[static_cast<size_t> (2 * c + 1) * bloc] = nyquist;
        }
    }
}

void Produits (float* y, const float* entrees, int recente, const float* filtre, int partitions, int bloc,
               int canaux, int premiere, int derniere)
{
    if (canaux == 2)
        produitsBandes<2> (y, entrees, recente, filtre, partitions, static_cast<size_t> (bloc), premiere, derniere);
    else
        produitsBandes<1> (y, entrees, recente, filtre, partitions, static_cast<size_t> (bloc), premiere, derniere);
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

void direct (float* const* y, const float* const* x, int canaux, const float* h, int taps, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Direct) (y, x, canaux, h, taps, n);
}

void versReel (const float* z, const float* cosinus, const float* sinus, int bloc, float* spectre, std::size_t pas) noexcept
{
    HWY_DYNAMIC_DISPATCH (VersReel) (z, cosinus, sinus, bloc, spectre, pas);
}

void depuisReel (const float* re, const float* im, const float* cosinus, const float* sinus, int bloc, float* z) noexcept
{
    HWY_DYNAMIC_DISPATCH (DepuisReel) (re, im, cosinus, sinus, bloc, z);
}

void produits (float* y, const float* entrees, int recente, const float* filtre, int partitions, int bloc,
               int canaux, int premiere, int derniere) noexcept
{
    HWY_DYNAMIC_DISPATCH (Produits) (y, entrees, recente, filtre, partitions, bloc, canaux, premiere, derniere);
}

} // namespace quorvane::noyaux

#endif
