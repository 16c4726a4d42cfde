#include "engine/PhaseLineaire.h"

#include "engine/Courbe.h"
#include "engine/Limites.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane
{

namespace
{

constexpr double dureeRampe = 0.02;
constexpr double dureeFondu = 0.02;
constexpr int attenteConcepteur = 20;
constexpr double reposMs = 100.0;

// What the filter holds: the static equaliser, without the volume and the dynamic bells.
Reglages statique (const Reglages& reglages)
{
    Reglages r = reglages;
    r.volume = 0.0f;
    for (auto& cloche : r.cloches)
        if (cloche.dynamique)
            cloche.gain = 0.0f;
    return r;
}

// The clamped targets that shape the filter. A section that is off shapes nothing, so its
// other values are dropped: moving it cannot ask for a design.
void ciblesFiltre (const Reglages& reglages, double taux, interne::Parametres* sortie)
{
    interne::cibles (statique (reglages), taux, sortie);
    for (int i = 0; i < 9; ++i)
        if (! interne::enMarche (interne::TYPES[i], sortie[i]))
            sortie[i] = {};
}

bool memesCibles (const interne::Parametres* a, const interne::Parametres* b)
{
    for (int i = 0; i < 9; ++i)
        if (a[i].log2Freq != b[i].log2Freq || a[i].log2Q != b[i].log2Q || a[i].gainDb != b[i].gainDb
            || a[i].dosage != b[i].dosage)
            return false;
    return true;
}

// A volume that is not a number is 0 dB; the ramp is multiplicative and must never reach 0.
float gainVolume (float volumeDb)
{
    return static_cast<float> (interne::lineaire (interne::limiter (volumeDb, -48.0, 12.0, 0.0)));
}

int tailleFiltre (double taux)
{
    return taux > 100000.0 ? 65536 : (taux > 50000.0 ? 32768 : 16384);
}

} // namespace

PhaseLineaire::PhaseLineaire()
    : juce::Thread ("Quorvane phase lineaire")
{
    moteur.dynamiqueSeule = true;
    ciblesFiltre (demande, taux, ciblesDemande);
}

PhaseLineaire::~PhaseLineaire()
{
    stopThread (2000);
}

void PhaseLineaire::preparer (double tauxEchantillonnage, int tailleBloc, int nombreCanaux, const Reglages& reglages)
{
    stopThread (2000);

    taux = interne::tauxValide (tauxEchantillonnage);
    taille = tailleFiltre (taux);
    canaux = nombreCanaux >= 2 ? 2 : 1;
    blocMax = std::max (1, tailleBloc);

    convolution.preparer (taille, canaux, static_cast<int> (dureeFondu * taux));
    moteur.preparer (taux, blocMax, canaux);
    reglagesCourants = reglages;

    // Audio starts with the right filter.
    const auto taps = concevoir (reglages, taux, taille);
    auto filtre = convolution.creerFiltre();
    convolution.transformer (taps.data(), taille, *filtre);
    convolution.charger (filtre);

    demande = reglages;
    ciblesFiltre (reglages, taux, ciblesDemande);
    traduitsConnus = false;
    demandeEnAttente = false;
    numeroDemande = numeroReponse = numeroHorsLigne = numeroCharge = 0;
    reponse.reset();
    reponsePrete = false;
    filtreLibre.reset();

    volumeLisse.reset (static_cast<int> (std::floor (dureeRampe * taux)));
    volumeLisse.setCurrentAndTargetValue (gainVolume (reglages.volume));

    startThread (juce::Thread::Priority::low);
}

void PhaseLineaire::demander (const Reglages& reglages, float volumeDb, bool filtreEntendu, bool rendu)
{
    reglagesCourants = reglages;
    volumeLisse.setTargetValue (gainVolume (volumeDb));
    horsLigne = rendu;
    immediat.store (filtreEntendu && ! rendu, std::memory_order_relaxed);

    // The same settings as the last block's need no new logarithms.
    if (! (traduitsConnus && interne::identiques (reglages, reglagesTraduits)))
    {
        ciblesFiltre (reglages, taux, ciblesTraduites);
        reglagesTraduits = reglages;
        traduitsConnus = true;
    }
    const interne::Parametres* const cibles = ciblesTraduites;

    // Only this thread writes the request's targets: no lock to read them.
    if (memesCibles (cibles, ciblesDemande))
        return;

    const auto poser = [&]
    {
        demande = reglages;
        std::copy (cibles, cibles + 9, ciblesDemande);
        demandeEnAttente = true;
        ++numeroDemande;
    };

    // Offline, waiting is allowed and every request must be posted, whatever the designer does.
    if (rendu)
    {
        const juce::SpinLock::ScopedLockType verrou (verrouDemande);
        poser();
        return;
    }

    // Held by the designer: the same difference is found next block.
    const juce::SpinLock::ScopedTryLockType verrou (verrouDemande);
    if (verrou.isLocked())
        poser();
}

void PhaseLineaire::traiter (juce::AudioBuffer<float>& tampon, int nombreCanaux, int n)
{
    n = std::min (n, tampon.getNumSamples());
    // The engine and the convolution run the channels prepared, no more.
    nombreCanaux = std::clamp (nombreCanaux, 0, std::min (canaux, tampon.getNumChannels()));
    if (n <= 0 || nombreCanaux == 0)
        return;

    if (horsLigne)
    {
        chargerHorsLigne();
    }
    else
    {
        // The convolution hands back its idle filter in `reponse`, for the designer to refill.
        const juce::SpinLock::ScopedTryLockType verrou (verrouReponse);
        if (verrou.isLocked() && reponsePrete && convolution.charger (reponse))
        {
            reponsePrete = false;
            numeroCharge = numeroReponse;
        }
    }

    float* const* audio = tampon.getArrayOfWritePointers();
    moteur.traiter (audio, nombreCanaux, n, reglagesCourants);
    convolution.traiter (audio, nombreCanaux, n);

    if (! volumeLisse.isSmoothing() && std::abs (volumeLisse.getTargetValue() - 1.0f) < 1e-7f)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float gain = volumeLisse.getNextValue();
        for (int c = 0; c < nombreCanaux; ++c)
            audio[c][i] *= gain;
    }
}

// The filter of the newest request, designed on this thread and loaded before the block is
// convolved. A hand-over under way takes no filter: the newest settings are then designed at the
// first block after it. Whatever the designer thread does or when, the result depends only on
// the audio and the settings, so two renders are the same to the bit.
void PhaseLineaire::chargerHorsLigne()
{
    if (! convolution.peutCharger())
        return;

    Reglages copie;
    std::uint64_t numero = 0;
    {
        const juce::SpinLock::ScopedLockType verrou (verrouDemande);
        if (numeroDemande == numeroCharge)
            return;
        copie = demande;
        numero = numeroDemande;
        demandeEnAttente = false;
    }

    try
    {
        const auto taps = concevoir (copie, taux, taille);
        if (filtreLibre == nullptr)
            filtreLibre = convolution.creerFiltre();
        convolution.transformer (taps.data(), taille, *filtreLibre);
    }
    catch (...)
    {
        // Out of memory: tried again at the next block, or by the designer back in real time.
        const juce::SpinLock::ScopedLockType verrou (verrouDemande);
        demandeEnAttente = true;
        return;
    }

    // The convolution hands back its idle filter for the next design.
    if (! convolution.charger (filtreLibre))
        return;
    numeroCharge = numero;

    // Designs of older requests would take this filter back.
    const juce::SpinLock::ScopedLockType verrou (verrouReponse);
    reponsePrete = false;
    numeroHorsLigne = numero;
}

void PhaseLineaire::reinitialiser()
{
    convolution.reinitialiser();
    moteur.reinitialiser();
}

void PhaseLineaire::run()
{
    // The newest request seen while the filter is not heard, and since when.
    std::uint64_t vue = 0;
    double depuis = 0.0;

    while (! threadShouldExit())
    {
        wait (attenteConcepteur);

        Reglages copie;
        std::uint64_t numero = 0;
        {
            const juce::SpinLock::ScopedLockType verrou (verrouDemande);
            if (! demandeEnAttente)
                continue;
            if (! immediat.load (std::memory_order_relaxed))
            {
                // Nobody hears the filter: a knob on the move is designed once it has rested.
                const double maintenant = juce::Time::getMillisecondCounterHiRes();
                if (numeroDemande != vue)
                {
                    vue = numeroDemande;
                    depuis = maintenant;
                }
                if (maintenant - depuis < reposMs)
                    continue;
            }
            copie = demande;
            numero = numeroDemande;
            demandeEnAttente = false;
        }

        try
        {
            const auto taps = concevoir (copie, taux, taille);

            // Refill the filter in `reponse`, idle or not yet loaded (the newest wins); the audio
            // thread leaves it alone while it is not ready.
            std::unique_ptr<Convolution::Filtre> filtre;
            {
                const juce::SpinLock::ScopedLockType verrou (verrouReponse);
                filtre = std::move (reponse);
                reponsePrete = false;
            }
            if (filtre == nullptr)
                filtre = convolution.creerFiltre();
            convolution.transformer (taps.data(), taille, *filtre);

            const juce::SpinLock::ScopedLockType verrou (verrouReponse);
            reponse = std::move (filtre);
            // Unless the offline road has already loaded a newer filter.
            reponsePrete = numero > numeroHorsLigne;
            numeroReponse = numero;
        }
        catch (...)
        {
            // Out of memory, most likely: the request waits for the next round (`demande` still
            // holds it, unless a newer one replaced it) instead of ending the host's process.
            const juce::SpinLock::ScopedLockType verrou (verrouDemande);
            demandeEnAttente = true;
        }
    }
}

std::vector<float> PhaseLineaire::concevoir (const Reglages& reglages, double tauxEchantillonnage, int longueur)
{
    // The inverse transform's scale, whatever convention the framework's FFT follows.
    static const float echelle = [] {
        juce::dsp::FFT fft (4);
        std::array<float, 32> d {};
        for (int i = 0; i <= 8; ++i)
            d[static_cast<size_t> (2 * i)] = 1.0f;
        fft.performRealOnlyInverseTransform (d.data());
        return d[0] != 0.0f ? 1.0f / d[0] : 1.0f;
    }();

    const double fs = interne::tauxValide (tauxEchantillonnage);
    const int l = std::max (1, longueur);
    const Courbe courbe (statique (reglages), fs);

    // A real, zero-phase spectrum on 4 l points: its inverse is an even response centred on 0.
    const int ordre = static_cast<int> (std::lround (std::log2 (4.0 * l)));
    const int n = 1 << ordre;
    juce::dsp::FFT fft (ordre);
    std::vector<float> x (static_cast<size_t> (2 * n), 0.0f);
    for (int i = 0; i <= n / 2; ++i)
    {
        const double f = i * fs / n;
        x[static_cast<size_t> (2 * i)] = static_cast<float> (std::pow (10.0, courbe.gainDb (std::max (f, 0.5)) / 20.0));
    }
    fft.performRealOnlyInverseTransform (x.data());

    // Centred on tap l / 2, tapered by a raised cosine over the first and last quarters.
    std::vector<float> h (static_cast<size_t> (l));
    const int quart = l / 4;
    for (int k = 0; k < l; ++k)
    {
        const int m = std::min (k, l - 1 - k);
        const float w = m < quart ? 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * static_cast<float> (m) / static_cast<float> (quart))
                                  : 1.0f;
        h[static_cast<size_t> (k)] = x[static_cast<size_t> ((n + k - l / 2) % n)] * echelle * w;
    }
    return h;
}

} // namespace quorvane
