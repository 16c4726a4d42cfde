#pragma once

#include "analysis/Resultat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace melvorn::autoreglage
{

// The machinery behind the AUTO button: records up to six seconds of the dry input on the
// audio thread, hands them to a computation on a worker thread, applies the result to the
// host parameters inside change gestures and keeps what it replaced for the undo.
//
// Threads: `preparer` on the host's thread, `capturer` on the audio thread (it takes no lock and
// allocates nothing: while the capture is armed, the buffer and `ecrits` are its own), everything
// else on the message thread.
class Auto : private juce::Timer
{
public:
    // The computation: the capture, its sample rate, and a flag raised when its result is no
    // longer wanted, which a long computation checks between its stages.
    using Calcul = std::function<Resultat (const juce::AudioBuffer<float>&, double, const std::atomic<bool>&)>;

    enum Etat
    {
        repos = 0,
        ecoute = 1,
        enCalcul = 2,
        applique = 3,
        echec = 4,
    };

    static constexpr double secondesCapture = 6.0;
    static constexpr double secondesMinimum = 2.0;
    static constexpr double msEcouteMax = 25000.0;
    static constexpr float creteMinimum = 0.001f;

    ~Auto() override;

    // Sizes the capture for six seconds at `taux` of one or two channels. A rate that is not a
    // positive finite number leaves an empty capture: the component is then not ready.
    void preparer (double taux, int entrees);

    // Appends the block to an armed capture unless it is quiet; disarms a full capture.
    void capturer (const juce::AudioBuffer<float>& bloc) noexcept;

    void demarrer();
    void arreter();
    void annuler();
    void echouer (const juce::String& raison);

    // Caption of the AUTO button.
    juce::String texte() const;

    // Length of the capture buffer, read under `verrou`.
    int capacite() const;

    // Status line for the editor, read under `verrou`.
    juce::String messageActuel() const;

    using juce::Timer::isTimerRunning;

    Calcul calcul;
    // Guards `message` and the shape of `enregistrement` between the host's thread and the
    // message thread; the audio thread never takes it.
    mutable std::mutex verrou;
    juce::AudioBuffer<float> enregistrement;
    juce::AudioBuffer<float> copie;
    double taux = 0.0;
    double debutEcoute = 0.0; // ms, Time::getMillisecondCounterHiRes
    std::atomic<int> ecrits { 0 };
    std::atomic<bool> enregistre { false };
    std::atomic<bool> calculFini { false };
    std::atomic<int> etat { repos };
    juce::AudioProcessorValueTreeState* parametres = nullptr;
    std::thread filCalcul;
    Resultat resultat;
    std::vector<std::pair<juce::String, float>> avant;
    juce::String message;
    // Raised when the running computation's result will not be used.
    std::atomic<bool> annule { false };

private:
    // Raised by the audio thread from before it checks `enregistre` until its block is written.
    std::atomic<bool> ecriture { false };

    void desarmer() noexcept;
    void timerCallback() override;
    void finirEcoute();
    void appliquer();
    void poser (const std::vector<std::pair<juce::String, float>>& valeurs);
    void lancerCalcul (int n);
    void attendreCalcul();
};

} // namespace melvorn::autoreglage
