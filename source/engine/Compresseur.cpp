#include "engine/Compresseur.h"

#include "engine/Limites.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{

namespace
{
    constexpr double dbParNeper = 8.685889638065037;

    // The audio thread adds without ever waiting; readers take and reset by exchange.
    void ajouter (std::atomic<double>& total, double valeur)
    {
        double ancien = total.load (std::memory_order_relaxed);
        while (! total.compare_exchange_weak (ancien, ancien + valeur, std::memory_order_relaxed))
        {
        }
    }

    void elever (std::atomic<float>& maximum, float valeur)
    {
        float ancien = maximum.load (std::memory_order_relaxed);
        while (ancien < valeur && ! maximum.compare_exchange_weak (ancien, valeur, std::memory_order_relaxed))
        {
        }
    }

    // The static curve: reduction in dB for an overshoot in dB, with a 6 dB soft knee.
    double reduction (double depassement, double pente)
    {
        if (depassement <= -3.0)
            return 0.0;
        if (depassement >= 3.0)
            return depassement * pente;
        return pente * (depassement + 3.0) * (depassement + 3.0) / 12.0;
    }

    // A sample that is not a number counts as silence.
    double crete (float x)
    {
        const double a = std::abs (static_cast<double> (x));
        return std::isnan (a) ? 0.0 : a;
    }
} // namespace

void Compresseur::preparer (double tauxEchantillonnage)
{
    taux = interne::tauxValide (tauxEchantillonnage);
    lissage = 1.0 - std::exp (-1.0 / (0.005 * taux));
    etage1 = etage2 = 0.0;
    premier = true;
    reductionActuelle.store (0.0f, std::memory_order_relaxed);
    sommeReduction.store (0.0);
    nombreReduction.store (0.0);
    maxReduction.store (0.0f);
}

void Compresseur::traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons, const ReglagesComp& r,
                           float volumeDb)
{
    if (canaux == nullptr || nombreCanaux <= 0 || nombreEchantillons <= 0 || canaux[0] == nullptr)
        return;

    float* const gauche = canaux[0];
    float* const droite = nombreCanaux >= 2 ? canaux[1] : nullptr;

    if (! (lissage > 0.0))
        lissage = 1.0 - std::exp (-1.0 / (0.005 * interne::tauxValide (taux)));

    const double seuil = interne::limiter (r.seuil, -40.0, 0.0, 0.0);
    const double ratio = interne::limiter (r.ratio, 1.0, 20.0, 1.0);
    const double attaque = interne::limiter (r.attaque, 0.1, 100.0, 10.0) * 0.001;
    const double relache = interne::limiter (r.relache, 10.0, 1000.0, 120.0) * 0.001;
    const double gain = interne::lineaire (interne::limiter (r.gain, 0.0, 24.0, 0.0));
    const double mix = interne::limiter (r.mix, 0.0, 100.0, 0.0) * 0.01;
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

    if (actifLisse <= 0.0 && actif <= 0.0)
    {
        etage1 = etage2 = 0.0;
        actifLisse = 0.0;
        gainLisse = gain;
        mixLisse = mix;
        volumeDbLisse = volume;
        reductionActuelle.store (0.0f, std::memory_order_relaxed);
        return;
    }

    double somme = 0.0;
    double nombre = 0.0;
    double maximum = 0.0;
    bool enPlace = actifLisse == actif && gainLisse == gain && mixLisse == mix && volumeDbLisse == volume;

    for (int i = 0; i < nombreEchantillons; ++i)
    {
        if (! enPlace)
        {
            const bool a = interne::approcher (actifLisse, actif, lissage, 1e-7);
            const bool b = interne::approcher (gainLisse, gain, lissage, 1e-7);
            const bool c = interne::approcher (mixLisse, mix, lissage, 1e-7);
            const bool d = interne::approcher (volumeDbLisse, volume, lissage, 1e-5);
            enPlace = a && b && c && d;
        }

        // Stereo-linked: one gain, from the louder channel.
        const double p = droite != nullptr ? std::max (crete (gauche[i]), crete (droite[i])) : crete (gauche[i]);
        const double niveau = p > 0.0 ? std::min (60.0, dbParNeper * std::log (p)) : -200.0;
        const double visee = reduction (niveau - volumeDbLisse - seuil, pente);

        if (visee >= etage1)
            etage1 = visee;
        else
            etage1 += (visee - etage1) * descente;

        if (etage2 < etage1)
            etage2 += (etage1 - etage2) * montee;
        else
            etage2 = etage1;

        if (etage1 < 1e-9)
            etage1 = 0.0;
        if (etage2 < 1e-9)
            etage2 = 0.0;

        // The make-up gain belongs to the wet part only.
        const double reduit = etage2 > 0.0 ? interne::lineaire (-etage2) : 1.0;
        const double g = 1.0 + actifLisse * mixLisse * (reduit * gainLisse - 1.0);
        gauche[i] = static_cast<float> (gauche[i] * g);
        if (droite != nullptr)
            droite[i] = static_cast<float> (droite[i] * g);

        if (niveau - volumeDbLisse > -60.0)
        {
            somme += etage2;
            nombre += 1.0;
        }
        maximum = std::max (maximum, etage2);
    }

    reductionActuelle.store (static_cast<float> (etage2), std::memory_order_relaxed);
    if (nombre > 0.0)
    {
        ajouter (sommeReduction, somme);
        ajouter (nombreReduction, nombre);
    }
    elever (maxReduction, static_cast<float> (maximum));
}

} // namespace quorvane
