/*
 * Computes the compressor's sound and meters sample by sample. The settings glide, the louder
 * channel's level goes through a soft knee, two stages smooth the reduction, and one gain is
 * applied in place to both channels. Glides and stages carry over between calls, and the meters
 * add up until preparer clears them. preparer has to come first, since the glide step is zero
 * before it.
 */
#include "engine/CompresseurReference.h"

#include "engine/Limites.h"

#include <algorithm>
#include <cmath>

namespace essai
{

namespace qi = quorvane::interne;

void CompresseurReference::preparer (double t)
{
    taux = qi::tauxValide (t);
    // A 5 ms time constant: at 48 kHz, 1 - exp (-1 / 240), about 0.00416 of the remaining distance
    // per sample.
    lissage = 1.0 - std::exp (-1.0 / (0.005 * taux));
    etage1 = etage2 = 0.0;
    premier = true;
    sommeReduction = nombreReduction = maxReduction = 0.0;
}

void CompresseurReference::traiter (float* const* canaux, int nombreCanaux, int n, const quorvane::ReglagesComp& r,
                                    float volumeDb)
{
    if (canaux == nullptr || nombreCanaux <= 0 || n <= 0 || canaux[0] == nullptr)
        return;
    float* const gauche = canaux[0];
    float* const droite = nombreCanaux >= 2 ? canaux[1] : nullptr;

    const double seuil = qi::limiter (r.seuil, -40.0, 0.0, 0.0);
    const double ratio = qi::limiter (r.ratio, 1.0, 20.0, 1.0);
    const double attaque = qi::limiter (r.attaque, 0.1, 100.0, 10.0) * 0.001;
    const double relache = qi::limiter (r.relache, 10.0, 1000.0, 120.0) * 0.001;
    const double gain = std::exp (qi::limiter (r.gain, 0.0, 24.0, 0.0) * 0.11512925464970228);
    const double mix = qi::limiter (r.mix, 0.0, 100.0, 0.0) * 0.01;
    const double actif = r.actif ? 1.0 : 0.0;
    const double volume = std::isfinite (volumeDb) ? static_cast<double> (volumeDb) : 0.0;
    const double montee = 1.0 - std::exp (-1.0 / (attaque * taux));
    const double descente = 1.0 - std::exp (-1.0 / (relache * taux));
    const double pente = 1.0 - 1.0 / ratio;

    if (premier)
    {
        actifLisse = actif;
        gainLisse = gain;
        mixLisse = mix;
        volumeDbLisse = volume;
        premier = false;
    }
    // Off and fully faded: the sound and meters stay untouched. The other values jump to their
    // targets, so switching on later does not glide from old settings.
    if (actifLisse <= 0.0 && actif <= 0.0)
    {
        etage1 = etage2 = 0.0;
        actifLisse = 0.0;
        gainLisse = gain;
        mixLisse = mix;
        volumeDbLisse = volume;
        return;
    }

    double maximum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        qi::approcher (actifLisse, actif, lissage, 1e-7);
        qi::approcher (gainLisse, gain, lissage, 1e-7);
        qi::approcher (mixLisse, mix, lissage, 1e-7);
        qi::approcher (volumeDbLisse, volume, lissage, 1e-5);

        // The louder channel; a sample that is not a number counts as silence.
        const auto crete = [] (float x) { return std::isnan (x) ? 0.0 : std::abs (static_cast<double> (x)); };
        const double p = droite != nullptr ? std::max (crete (gauche[i]), crete (droite[i])) : crete (gauche[i]);
        // Silence gets a fixed low level because the logarithm of 0 is infinite; the cap of 60 dB
        // keeps an infinite sample from reaching the stages.
        const double niveau = p > 0.0 ? std::min (60.0, 20.0 * std::log10 (p)) : -200.0;

        const double x = niveau - volumeDbLisse - seuil;
        // The knee is 6 dB wide and joins the straight line at its upper end: at ratio 4 and x =
        // 3, 0.75 * 36 / 12 = 2.25 = 3 * 0.75.
        const double visee = x <= -3.0 ? 0.0 : x >= 3.0 ? x * pente : pente * (x + 3.0) * (x + 3.0) / 12.0;
        // This stage rises at once and falls with the release. The next one rises with the attack
        // and follows a fall at once, so it must run second.
        etage1 = visee >= etage1 ? visee : etage1 + (visee - etage1) * descente;
        etage2 = etage2 < etage1 ? etage2 + (etage1 - etage2) * montee : etage1;
        if (etage1 < 1e-9)
            etage1 = 0.0;
        if (etage2 < 1e-9)
            etage2 = 0.0;

        const double g = 1.0 + actifLisse * mixLisse * (std::pow (10.0, -etage2 / 20.0) * gainLisse - 1.0);
        gauche[i] = static_cast<float> (gauche[i] * g);
        if (droite != nullptr)
            droite[i] = static_cast<float> (droite[i] * g);

        if (niveau - volumeDbLisse > -60.0)
        {
            sommeReduction += etage2;
            nombreReduction += 1.0;
        }
        maximum = std::max (maximum, etage2);
    }
    maxReduction = std::max (maxReduction, static_cast<double> (static_cast<float> (maximum)));
}

} // namespace essai
