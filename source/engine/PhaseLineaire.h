#pragma once

#include "engine/Cibles.h"
#include "engine/Convolution.h"
#include "engine/Moteur.h"
#include "engine/Reglages.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvane
{

// The equaliser in linear phase. The static equaliser (cuts, shelves and every bell that is
// not dynamic) is one symmetric filter of `taille` taps, designed from the exact response
// curve on the thread "Quorvane phase lineaire" and run by a zero-delay convolution, so the
// output is the input delayed by `taille` / 2. The dynamic bells run before it in an embedded
// engine in dynamic-only mode; the output volume is a 20 ms ramp after it.
//
// In real time the audio thread (`demander`, `traiter`, `reinitialiser`) never waits: it hands
// settings to the designer and takes designed filters back through two spin locks that it only
// try-locks; what meets a held lock is taken a block later. While linear phase is heard the
// designer follows every change; otherwise it waits until the settings have rested, so an
// automated knob costs nothing until the filter is heard. When the host renders offline, the
// audio thread designs each change itself before convolving the block that carries it, so an
// export never depends on how fast it runs. `preparer` runs on the host's thread while no
// audio is processed.
class PhaseLineaire : private juce::Thread
{
public:
    PhaseLineaire();
    ~PhaseLineaire() override;

    void preparer (double tauxEchantillonnage, int tailleBloc, int nombreCanaux, const Reglages& reglages);

    // The settings and the output volume (dB) of the coming block; asks for a new filter when
    // the settings that shape it changed. `filtreEntendu`: the block runs in linear phase;
    // `rendu`: the host renders offline.
    void demander (const Reglages& reglages, float volumeDb, bool filtreEntendu = true, bool rendu = false);

    // Processes the first `nombreCanaux` channels (at most two) of the first `n` samples in place.
    void traiter (juce::AudioBuffer<float>& tampon, int nombreCanaux, int n);

    // Clears the convolution's history and the embedded engine; the filter and the volume stay.
    void reinitialiser();

    // The `longueur` taps of the linear-phase filter for `reglages` at `taux`, centred on
    // tap `longueur` / 2. A pure function.
    static std::vector<float> concevoir (const Reglages& reglages, double taux, int longueur);

    Convolution convolution;
    Moteur moteur;
    Reglages reglagesCourants;
    double taux = 48000.0;
    int taille = 16384;
    int canaux = 2;
    int blocMax = 512;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> volumeLisse { 1.0f };

    juce::SpinLock verrouDemande;
    Reglages demande;
    bool demandeEnAttente = false;
    std::uint64_t numeroDemande = 0; // counts the requests

    juce::SpinLock verrouReponse;
    std::unique_ptr<Convolution::Filtre> reponse; // a designed filter, or an idle one handed back for reuse
    bool reponsePrete = false;
    std::uint64_t numeroReponse = 0; // the request `reponse` was designed from
    std::uint64_t numeroHorsLigne = 0; // the newest request loaded offline: older designs are stale

    // Whether every change is designed at once (linear phase heard in real time) rather than
    // once the settings have rested.
    std::atomic<bool> immediat { true };

private:
    void run() override;
    void chargerHorsLigne();

    // The filter targets of `demande`, clamped as the engine clamps them. Written by the audio
    // thread (and by `preparer`, while no audio runs), under `verrouDemande`; the designer
    // never reads them.
    interne::Parametres ciblesDemande[9];

    // Audio thread only.
    bool horsLigne = false;
    Reglages reglagesTraduits; // the last settings given, and their filter targets
    interne::Parametres ciblesTraduites[9];
    bool traduitsConnus = false;
    std::uint64_t numeroCharge = 0; // the request of the newest filter given to the convolution
    std::unique_ptr<Convolution::Filtre> filtreLibre; // handed back by the offline road, for its next design
};

} // namespace quorvane
