/*
 * Turns equalizer settings into targets for nine filter sections, and a section's parameters into
 * the frequency, tangent and Q its coefficients need. Frequencies and Q values are held as base-2
 * logarithms, and geometrie raises them back. The sections follow the order of TYPES, with two
 * reserved for each cut. The output volume belongs to no section, so it is the return value.
 */
#include "engine/Cibles.h"

#include "engine/Limites.h"

#include <cmath>
#include <cstring>

namespace quorvane::interne
{

namespace
{
    // log2 of the Butterworth Q values: sqrt(1/2) alone, or the pair of a fourth order.
    constexpr double log2QSimple = -0.4999999999999999;
    constexpr double log2QPaire1 = -0.885776651581806;
    constexpr double log2QPaire2 = 0.385776651581806;

    double frequence (float f, double bas, double haut, double fmax)
    {
        // The ceiling from the sample rate comes last and wins over the range: with fmax at 15680,
        // a request for 18000 Hz gives 15680.
        return std::min (limiter (f, bas, haut, bas), fmax);
    }

    double gainLimite (float g)
    {
        return limiter (g, -15.0, 15.0, 0.0);
    }

    bool vingtQuatre (std::int32_t pente)
    {
        return pente >= 18;
    }
} // namespace

double cibles (const Reglages& r, double taux, Parametres* sortie)
{
    Logarithmes memoire;
    return cibles (r, taux, sortie, memoire);
}

double cibles (const Reglages& r, double taux, Parametres* sortie, Logarithmes& l)
{
    // Staying below half the sample rate keeps the tangent in geometrie finite and positive.
    const double fmax = 0.49 * tauxValide (taux);

    const bool basEnMarche = r.coupeBas > 20.5f;
    const bool basRaide = vingtQuatre (r.penteBas);
    // Each quantity needs its own slot in the cache: 0 and 9 for the cuts, 1 and 8 for the
    // shelves, 2 to 4 for the bell frequencies, 5 to 7 for their Q values. Sharing one would force
    // a new logarithm at each call.
    const double freqBas = l.log2 (0, frequence (r.coupeBas, 20.0, 1000.0, fmax));
    // A gentle slope uses this section alone with Q 0.707. From 18 up it takes Q 0.541 and the
    // next section 1.307, at the same frequency.
    sortie[0] = { freqBas, basRaide ? log2QPaire1 : log2QSimple, 0.0, basEnMarche ? 1.0 : 0.0 };
    sortie[1] = { freqBas, log2QPaire2, 0.0, basEnMarche && basRaide ? 1.0 : 0.0 };

    sortie[2] = { l.log2 (1, frequence (r.graveFreq, 30.0, 500.0, fmax)), log2QSimple, gainLimite (r.graveGain), 0.0 };

    for (int i = 0; i < 3; ++i)
    {
        const auto& c = r.cloches[i];
        sortie[3 + i] = { l.log2 (2 + i, frequence (c.freq, 30.0, 18000.0, fmax)),
                          l.log2 (5 + i, limiter (c.q, 0.3, 8.0, 0.3)),
                          gainLimite (c.gain),
                          0.0 };
    }

    sortie[6] = { l.log2 (8, frequence (r.aiguFreq, 1500.0, 18000.0, fmax)), log2QSimple, gainLimite (r.aiguGain), 0.0 };

    const bool hautEnMarche = r.coupeHaut < 19500.0f;
    const bool hautRaide = vingtQuatre (r.penteHaut);
    const double freqHaut = l.log2 (9, frequence (r.coupeHaut, 1000.0, 20000.0, fmax));
    sortie[7] = { freqHaut, hautRaide ? log2QPaire1 : log2QSimple, 0.0, hautEnMarche ? 1.0 : 0.0 };
    sortie[8] = { freqHaut, log2QPaire2, 0.0, hautEnMarche && hautRaide ? 1.0 : 0.0 };

    return limiter (r.volume, -48.0, 12.0, 0.0);
}

bool identiques (const Reglages& a, const Reglages& b)
{
    // Unlike ==, this also tells 0.0 from -0.0.
    const auto meme = [] (float x, float y) { return std::memcmp (&x, &y, sizeof (float)) == 0; };
    bool egaux = meme (a.volume, b.volume) && meme (a.coupeBas, b.coupeBas) && a.penteBas == b.penteBas
                 && meme (a.coupeHaut, b.coupeHaut) && a.penteHaut == b.penteHaut && meme (a.graveFreq, b.graveFreq)
                 && meme (a.graveGain, b.graveGain) && meme (a.aiguFreq, b.aiguFreq) && meme (a.aiguGain, b.aiguGain);
    for (int i = 0; i < 3; ++i)
    {
        const auto& x = a.cloches[i];
        const auto& y = b.cloches[i];
        egaux = egaux && meme (x.freq, y.freq) && meme (x.gain, y.gain) && meme (x.q, y.q) && x.dynamique == y.dynamique
                && meme (x.seuil, y.seuil);
    }
    return egaux;
}

Geometrie geometrie (const Parametres& p, double taux)
{
    Geometrie geo;
    geo.log2Freq = p.log2Freq;
    geo.log2Q = p.log2Q;
    geo.f = std::exp2 (p.log2Freq);
    geo.g0 = std::tan (pi * geo.f / taux);
    geo.q = std::exp2 (p.log2Q);
    return geo;
}

} // namespace quorvane::interne
