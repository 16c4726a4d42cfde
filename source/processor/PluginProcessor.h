#pragma once

#include "analysis/Auto.h"
#include "analysis/Mesures.h"
#include "engine/Compresseur.h"
#include "engine/Moteur.h"
#include "engine/PhaseLineaire.h"
#include "engine/Reglages.h"
#include "link/Membre.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

class QuorvaneProcessor : public juce::AudioProcessor,
                          private juce::AudioProcessorValueTreeState::Listener,
                          private juce::AsyncUpdater,
                          private juce::Timer
{
public:
    class FilMesure;

    QuorvaneProcessor();
    ~QuorvaneProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties&) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    // The equaliser settings of this moment, read from the raw parameter values.
    // Lock-free and allocation-free: called from the audio, host, worker and message threads.
    quorvane::Reglages reglagesActuels() const;

    static constexpr int tailleAnneau = 8192;
    static constexpr int tailleFifo = 131072;

    juce::AudioProcessorValueTreeState parametres;
    quorvane::Moteur moteur;
    quorvane::PhaseLineaire phaseLineaire;
    quorvane::Compresseur compresseur;
    melvorn::reseau::Membre membre { "Quorvane", "plugin", "1.0.0" };

    // Mono mix of the latest output for the editor's spectrum; the newest sample sits just
    // before `indexAnneau`. Relaxed atomics: the editor reads while the audio thread writes,
    // and a torn window only touches the picture.
    std::atomic<float> anneauSortie[tailleAnneau] = {};
    std::atomic<int> indexAnneau { 0 };

    std::atomic<float>* brutPhase = nullptr;
    std::atomic<float>* brutPan = nullptr;
    juce::SmoothedValue<float> panLisse;
    std::atomic<float> gainsCloches[3] = { 0.0f, 0.0f, 0.0f };

    int modePrecedent = -1;
    juce::AudioBuffer<float> fonduMode;

    // Output frames for the measurement thread: written by the audio thread, read by that thread.
    juce::AbstractFifo fifoMesure { tailleFifo };
    std::vector<float> tamponsMesure[2] = { std::vector<float> (tailleFifo), std::vector<float> (tailleFifo) };
    std::atomic<double> tauxMesure { 0.0 };
    std::atomic<int> canauxMesure { 2 };
    std::atomic<int> preparations { 0 };

    juce::SpinLock verrouMesures;
    melvorn::Mesures dernieresMesures;
    std::unique_ptr<FilMesure> filMesure;

    std::vector<std::atomic<float>*> valeursBrutes;

    melvorn::autoreglage::Auto autoReglage;

private:
    void parameterChanged (const juce::String&, float) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void appliquerLatence();

    int canauxEnService() const;
    float brut (int index) const;
    int modeActuel() const;
    void traiterMode (int mode, juce::AudioBuffer<float>& tampon, int debut, int c, int n, const quorvane::Reglages& reglages);
    void changerDeMode (int mode, juce::AudioBuffer<float>& tampon, int c, int n, const quorvane::Reglages& reglages);
    void etageSortie (juce::AudioBuffer<float>& tampon, int mode, int c, int n, float volume, bool mesurer);
    bool transportPourMesure();
    void preparerPan (double taux);
    void appliquerPan (juce::AudioBuffer<float>& tampon, int c, int n);
    void pousserMesure (const float* gauche, const float* droite, int n);
    void remplirAnneau (const float* gauche, const float* droite, int n);
    melvorn::autoreglage::Resultat calculerAuto (const juce::AudioBuffer<float>& capture, double taux,
                                                 const std::atomic<bool>& annule);

    // Latency of the linear-phase mode, kept for the message thread while the host prepares;
    // before any preparation, that of the default filter length.
    std::atomic<int> latenceLineaire { phaseLineaire.taille / 2 };
    // A change of "phase" made off the message thread, waiting for the latency update.
    std::atomic<bool> latenceAJour { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneProcessor)
};

// Measures the plug-in's output while audio plays and publishes a snapshot every 300 ms.
class QuorvaneProcessor::FilMesure : public juce::Thread
{
public:
    explicit FilMesure (QuorvaneProcessor& proprietaire);
    void run() override;

    QuorvaneProcessor& processeur;
};
