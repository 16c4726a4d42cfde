#pragma once

#include <cstring>

// Code written once over vectors of W doubles (a vector extension of GCC and Clang) and
// compiled for each instruction set, through entry points carrying the set's target
// attribute. Vectors wider than the build's default only live inside those entry points, so
// their calling convention never comes into play. The shared code makes no vector comparison:
// GCC works those out lane by lane before the code lands in the wider entry points. Masks
// come from signs and bit patterns, and blend bitwise. Only the files of such code include
// this header.
#pragma GCC diagnostic ignored "-Wpsabi"

#define QUORVANE_EN_LIGNE inline __attribute__ ((always_inline))

#if defined(__x86_64__) || defined(__i386__)
#define QUORVANE_X86 1
#define QUORVANE_CIBLE_AVX2 __attribute__ ((target ("avx2,fma")))
#define QUORVANE_CIBLE_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx2,fma")))
#endif

namespace quorvane::interne::simd
{

// Declared in a class: GCC drops a dependent vector size from a typedef in a function template.
template <int W>
struct Voie
{
    typedef double V __attribute__ ((vector_size (W * 8)));
    typedef long long M __attribute__ ((vector_size (W * 8)));
    typedef float F __attribute__ ((vector_size (W * 4)));
};

template <typename V>
QUORVANE_EN_LIGNE V charger (const double* p)
{
    V v;
    std::memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V>
QUORVANE_EN_LIGNE void ranger (double* p, V v)
{
    std::memcpy (p, &v, sizeof (V));
}

// Lane by lane: `oui` where the mask's bits are set, `non` elsewhere.
template <typename V, typename M>
QUORVANE_EN_LIGNE V choisir (M masque, V oui, V non)
{
    return (V) (((M) oui & masque) | ((M) non & ~masque));
}

// All bits set in the lanes where x is negative (its sign bit set), none elsewhere.
template <typename M, typename V>
QUORVANE_EN_LIGNE M negatif (V x)
{
    return ((M) x) >> 63;
}

// e^r 2^n, for |r| <= ln 2 / 2 and n an integer held in `decale` - `arrondi`.
inline constexpr double arrondi = 6755399441055744.0; // 1.5 2^52: adding it rounds to an integer

template <typename V, typename M>
QUORVANE_EN_LIGNE V exponentielleReduite (V r, V decale)
{
    // e^r by its Taylor series to r^13; 2^n into the exponent bits.
    static constexpr double inverses[] = { 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                           1.0 / 362880.0,     1.0 / 40320.0,     1.0 / 5040.0,     1.0 / 720.0,
                                           1.0 / 120.0,        1.0 / 24.0,        1.0 / 6.0,        0.5,
                                           1.0,                1.0 };
    V p = r * inverses[0] + inverses[1];
    for (int i = 2; i < 14; ++i)
        p = p * r + inverses[i];

    const M puissance = ((M) decale - (M) (V {} + arrondi)) << 52;
    return (V) ((M) p + puissance);
}

// e^x, within an ulp or two, for x between -700 and 700.
template <typename V, typename M>
QUORVANE_EN_LIGNE V exponentielle (V x)
{
    // x = n ln 2 + r with n the nearest integer and |r| <= ln 2 / 2.
    const V decale = x * 1.4426950408889634 + arrondi;
    const V n = decale - arrondi;
    const V r = (x - n * 6.93147180369123816490e-01) - n * 1.90821492927058770002e-10;
    return exponentielleReduite<V, M> (r, decale);
}

// 2^x, within an ulp or two, for x between -1000 and 1000.
template <typename V, typename M>
QUORVANE_EN_LIGNE V puissanceDeDeux (V x)
{
    // x = n + f with n the nearest integer: 2^f = e^(f ln 2), f exact.
    const V decale = x + arrondi;
    const V n = decale - arrondi;
    return exponentielleReduite<V, M> ((x - n) * 6.93147180559945309417e-01, decale);
}

// tan x, within a few ulps, for x in [0, pi / 2).
template <typename V, typename M>
QUORVANE_EN_LIGNE V tangente (V x)
{
    // Past pi / 4, tan x = 1 / tan (pi / 2 - x), and pi / 2 - x is exact in two parts. Sine
    // and cosine of |y| <= pi / 4 by their Taylor series to y^17 and y^18.
    const M haut = negatif<M> (0.78539816339744831 - x);
    const V y = choisir (haut, (1.5707963267948966 - x) + 6.123233995736766e-17, x);
    const V z = y * y;
    V s = z * (1.0 / 355687428096000.0) - 1.0 / 1307674368000.0;
    V c = z * (1.0 / 6402373705728000.0) - 1.0 / 20922789888000.0;
    static constexpr double sinus[] = { 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0,
                                        1.0 / 120.0,        -1.0 / 6.0 };
    static constexpr double cosinus[] = { 1.0 / 87178291200.0, -1.0 / 479001600.0, 1.0 / 3628800.0, -1.0 / 40320.0,
                                          1.0 / 720.0,         -1.0 / 24.0,        0.5 };
    for (double k : sinus)
        s = s * z + k;
    for (double k : cosinus)
        c = c * z + k;
    const V sin = y + y * (z * s);
    const V cos = 1.0 - z * c;
    return choisir (haut, cos, sin) / choisir (haut, sin, cos);
}

// ln x, within an ulp or two, for x positive, finite and normal.
template <typename V, typename M>
QUORVANE_EN_LIGNE V logarithme (V x)
{
    // x = 2^e m with m in [sqrt 1/2, sqrt 2); ln m = 2 atanh s with s = (m - 1) / (m + 1),
    // |s| < 0.172, by its series to s^21.
    const M bits = (M) x;
    M e = (bits >> 52) - 1023;
    V m = (V) ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const M grand = negatif<M> (1.4142135623730951 - m);
    m = choisir (grand, m * 0.5, m);
    e = e - grand;

    const V s = (m - 1.0) / (m + 1.0);
    const V z = s * s;
    V p = z * (1.0 / 21.0) + 1.0 / 19.0;
    for (int i = 17; i >= 3; i -= 2)
        p = p * z + 1.0 / i;
    const V deuxS = s + s;

    const V ef = (V) (e + (M) (V {} + arrondi)) - arrondi;
    return ef * 6.93147180369123816490e-01 + (ef * 1.90821492927058770002e-10 + (deuxS + deuxS * (z * p)));
}

// Whether this processor runs the wider instruction sets (and its system saves their registers).
bool avx2Disponible();
bool avx512Disponible();

// The sets of one kind of work that this processor runs, the portable one first; a set not
// built for this processor's family is null.
template <typename T>
struct Disponibles
{
    Disponibles (const T* portable, const T* avx2, const T* avx512)
    {
        liste[nombre++] = portable;
        if (avx2 != nullptr && avx2Disponible())
            liste[nombre++] = avx2;
        if (avx512 != nullptr && avx512Disponible())
            liste[nombre++] = avx512;
    }

    const T* liste[3] = {};
    int nombre = 0;
};

} // namespace quorvane::interne::simd
