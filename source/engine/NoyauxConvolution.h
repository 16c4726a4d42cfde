#pragma once

#include <cstddef>

namespace quorvane::noyaux
{

// The convolution's inner loops, built for every vector width the processor may offer and
// chosen at the first call. Every buffer comes from a TamponAligne.
//
// The spectrum of a block of 2B real samples is B + 1 bins; it is kept as B real parts and
// B imaginary parts, the (real) bin B in the place of the (zero) imaginary part of bin 0.
// Spectra that the products read are cut into bands of `bande` bins, each band its real
// parts then its imaginary parts, and stored band by band: band b of all partitions, then
// band b + 1, so that the products stream through memory.

constexpr int bande = 32;

// y[2f + c][i] = sum over m < 64 of h[f][m] · x[c][i - m], plus the `nombreAjouts` runs at
// ajouts[(2f + c) · nombreAjouts ...], for i < n, c < canaux (1 or 2) and f < filtres (1 or
// 2). x[c] is readable from x[c] - 63 to x[c] + n + 63, and each run up to n + 63; each y
// writable up to n + 63.
void direct (float* const* y, const float* const* x, int canaux, const float* const* h, int filtres,
             const float* const* ajouts, int nombreAjouts, int n) noexcept;

// The real spectrum of 2B samples from z, the complex transform of the same samples read as
// B complex ones (with room for one more bin). Band b goes to spectre + b · pas. `cosinus`
// and `sinus` hold cos (pi k / B) and -sin (pi k / B) for k < B.
void versReel (const float* z, const float* cosinus, const float* sinus, int bloc, float* spectre, std::size_t pas) noexcept;

// The converse, from a spectrum in one piece (B real parts at `re`, B imaginary parts at
// `im`, each readable one further): the B complex values whose inverse complex transform,
// read as 2B reals, is the block.
void depuisReel (const float* re, const float* im, const float* cosinus, const float* sinus, int bloc, float* z) noexcept;

// For bands [premiere, derniere), each of `canaux` channels (1 or 2) and each of
// `nombreFiltres` filters (1 or 2): y[f] = initiales[f] (zero when null) + sum over
// p < nombre (at most `partitions`) of X_p · H_p. Band b of the inputs holds, for each of the `partitions`
// input slots, the channels' spectra side by side (64 · canaux floats); partition p reads
// slot (recente - p) mod partitions. Band b of a filter holds each partition's 64 floats.
// y[f] is in one piece per channel: real parts at y[f] + 2cB, imaginary parts at
// y[f] + (2c + 1)B. With one filter, no `initiales` and a `suivante` given, the same pass
// also leaves there the next block's sum but for its newest input: the sum over
// p < partitions - 1 of X_p · H_(p+1) (then `nombre` is `partitions`).
void produits (float* const* y, const float* const* filtres, int nombreFiltres, const float* const* initiales,
               float* suivante, const float* entrees, int recente, int partitions, int nombre, int bloc, int canaux,
               int premiere, int derniere) noexcept;

} // namespace quorvane::noyaux
