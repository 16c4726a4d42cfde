/*
 * Times the text work of the link in both directions: writing the parameter list as JSON, and
 * turning received bytes into parsed JSON. The first needs an audio processor that holds the
 * parameters, so a stub carries them and does nothing else. The second works on a fixed message
 * and needs no processor. Neither opens a connection.
 */
#include "link/Branchement.h"
#include "link/Messages.h"
#include "link/Trame.h"
#include "processor/Parametres.h"

#include <benchmark/benchmark.h>

namespace
{

// The plug-in's parameters without the processor's threads: no link searching for an assistant.
struct Parametrable : juce::AudioProcessor
{
    // Building the state registers the parameters from reglages() with this processor, which is
    // why listeParametres can work from the processor alone. The nullptr means no undo manager.
    Parametrable() : etat (*this, nullptr, "QUORVANE", reglages()) {}
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // JUCE expects at least one program, even from a processor that has none to offer.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState etat;
};

} // namespace

// The link thread builds and writes the list every 250 ms while connected.
static void ListeParametres (benchmark::State& s)
{
    Parametrable p;
    for (auto _ : s)
        benchmark::DoNotOptimize (melvorn::reseau::texteJson (melvorn::reseau::listeParametres (p)));
}
BENCHMARK (ListeParametres)->Unit (benchmark::kMicrosecond);

// What the message thread does with one "regler" before the parameter is touched.
static void DecoderRegler (benchmark::State& s)
{
    const std::string texte = R"({"type":"regler","parametre":"volume","brut":-6.5})";
    // The block holds the 50 bytes of the text without a terminating zero, because size() does not
    // count it.
    const juce::MemoryBlock charge (texte.data(), texte.size());
    for (auto _ : s)
    {
        const auto json = melvorn::reseau::texteAcceptable (charge);
        // The dereference relies on texteAcceptable accepting the message, so the sample text must
        // stay valid if it is edited.
        benchmark::DoNotOptimize (juce::JSON::parse (*json));
    }
}
BENCHMARK (DecoderRegler)->Unit (benchmark::kMicrosecond);
