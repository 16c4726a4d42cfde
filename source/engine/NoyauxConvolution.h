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

// y[c][i] = sum over m < taps of h[m] · x[c][i - m], for i < n and c < canaux (1 or 2).
// x[c] is readable from x[c] - taps + 1 to x[c] + n + 63; y[c] writable up to n + 63.
void direct (float* const* y, const float* const* x, int canaux, const float* h, int taps, int n) noexcept;

// The real spectrum of 2B samples from z, the complex transform of the same samples read as
// B complex ones (with room for one more bin). Band b goes to spectre + b · pas. `cosinus`
// and `sinus` hold cos (pi k / B) and -sin (pi k / B) for k < B.
void versReel (const float* z, const float* cosinus, const float* sinus, int bloc, float* spectre, std::size_t pas) noexcept;

// The converse, from a spectrum in one piece (B real parts at `re`, B imaginary parts at
// `im`, each readable one further): the B complex values whose inverse complex transform,
// read as 2B reals, is the block.
void depuisReel (const float* re, const float* im, const float* cosinus, const float* sinus, int bloc, float* z) noexcept;

// For bands [premiere, derniere) and each of `canaux` channels (1 or 2): y = sum over
// p < partitions of X_p · H_p. Band b of the inputs holds, for each of the `partitions`
// input slots, the channels' spectra side by side (64 · canaux floats); partition p reads
// slot (recente - p) mod partitions. Band b of the filter holds each partition's 64 floats.
// y is in one piece per channel: real parts at y + 2cB, imaginary parts at y + (2c + 1)B.
void produits (float* y, const float* entrees, int recente, const float* filtre, int partitions, int bloc,
               int canaux, int premiere, int derniere) noexcept;

} // namespace quorvane::noyaux
