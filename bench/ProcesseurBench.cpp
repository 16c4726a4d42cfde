// Cost of the processor's whole audio road, 48 kHz stereo: equaliser with every band on and the
// three dynamic bells working, compressor on, pan off centre, measurement FIFO and output ring.
// Counters: ns_trame = nanoseconds per stereo frame, pct_coeur = share of one core in % (the
// library shows both, inverted rates, with a trailing "s"), on this thread's processor time.

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <random>

namespace
{

constexpr double taux = 48000.0;

void regler (QuorvaneProcessor& p, const juce::String& id, float valeur)
{
    auto* parametre = p.parametres.getParameter (id);
    parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeur));
}

// A mix's settings, every section in use; the bells' thresholds sit under the noise in their
// bands, so that their envelopes keep moving.
void toutAllumer (QuorvaneProcessor& p, int mode)
{
    const std::pair<const char*, float> valeurs[] = {
        { "volume", -2.0f },       { "coupeBas", 40.0f },     { "penteBas", 1.0f },     { "coupeHaut", 15000.0f },
        { "penteHaut", 1.0f },     { "graveGain", 4.0f },     { "cloche1Gain", -6.0f }, { "cloche1Dyn", 1.0f },
        { "cloche1Seuil", -30.0f }, { "cloche2Gain", -6.0f }, { "cloche2Q", 2.0f },     { "cloche2Dyn", 1.0f },
        { "cloche2Seuil", -25.0f }, { "cloche3Gain", -6.0f }, { "cloche3Dyn", 1.0f },   { "cloche3Seuil", -18.0f },
        { "aiguGain", -4.0f },     { "compActif", 1.0f },     { "compSeuil", -30.0f },  { "compGain", 6.0f },
        { "pan", 30.0f },
    };
    for (const auto& [id, v] : valeurs)
        regler (p, id, v);
    regler (p, "phase", static_cast<float> (mode));
}

// Arguments: phase mode (0 zero latency, 1 linear phase) and host block size.
void Processeur (benchmark::State& etat)
{
    // The processor's timers and updaters need a message thread: this one, while it lives.
    const juce::ScopedJuceInitialiser_GUI juce;

    const int mode = static_cast<int> (etat.range (0));
    const int bloc = static_cast<int> (etat.range (1));
    QuorvaneProcessor p;
    toutAllumer (p, mode);
    p.prepareToPlay (taux, bloc);

    juce::AudioBuffer<float> source (2, bloc);
    std::mt19937 generateur (7);
    std::uniform_real_distribution<float> loi (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < bloc; ++i)
            source.setSample (c, i, loi (generateur));
    juce::AudioBuffer<float> audio (2, bloc);
    juce::MidiBuffer midi;

    for (auto _ : etat)
    {
        audio.makeCopyOf (source, true);
        p.processBlock (audio, midi);
        benchmark::ClobberMemory();
    }

    const double echantillons = static_cast<double> (etat.iterations()) * bloc;
    etat.counters["ns_trame"] = benchmark::Counter (echantillons / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    etat.counters["pct_coeur"] = benchmark::Counter (echantillons / taux / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK (Processeur)->ArgNames ({ "phase", "bloc" })->ArgsProduct ({ { 0, 1 }, { 64, 512 } });
// The zero-latency road at the smallest and largest host blocks as well.
BENCHMARK (Processeur)->ArgNames ({ "phase", "bloc" })->ArgsProduct ({ { 0 }, { 32, 4096 } });
