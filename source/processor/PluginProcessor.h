#pragma once

#include "engine/Moteur.h"
#include "engine/Reglages.h"
#include "link/Membre.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class QuorvaneProcessor : public juce::AudioProcessor,
                          private juce::AudioProcessorValueTreeState::Listener,
                          private juce::AsyncUpdater
{
public:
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

    juce::AudioProcessorValueTreeState parametres;
    quorvane::Moteur moteur;

    std::atomic<float>* brutPhase = nullptr;
    std::atomic<float>* brutPan = nullptr;
    std::vector<std::atomic<float>*> valeursBrutes;

private:
    void parameterChanged (const juce::String&, float) override;
    void handleAsyncUpdate() override;

    int canauxEnService() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneProcessor)
};
