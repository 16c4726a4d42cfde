// The EQ screen at its size in the window (1008 x 352), with all seven bands active and one
// Dynamic bell: one spectrum update (a new ring index every time, so each one analyses) and one
// paint with the software renderer. Times are per call.

#include "editor/Ecran.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{

struct Scene
{
    Scene()
    {
        const struct
        {
            const char* id;
            float valeur;
        } reglages[] = {
            { "coupeBas", 60.0f },     { "penteBas", 1.0f },      { "graveFreq", 120.0f },   { "graveGain", 3.0f },
            { "cloche1Freq", 250.0f }, { "cloche1Gain", -3.0f },  { "cloche1Q", 1.5f },      { "cloche2Freq", 1000.0f },
            { "cloche2Gain", -6.0f },  { "cloche2Dyn", 1.0f },    { "cloche2Seuil", -30.0f }, { "cloche3Freq", 4000.0f },
            { "cloche3Gain", 2.0f },   { "cloche3Q", 2.0f },      { "aiguFreq", 9000.0f },   { "aiguGain", 2.5f },
            { "coupeHaut", 16000.0f },
        };
        for (const auto& r : reglages)
        {
            auto* parametre = p.parametres.getParameter (r.id);
            parametre->setValueNotifyingHost (parametre->convertTo0to1 (r.valeur));
        }

        // A second of low-passed noise with a tone at the dynamic bell: a full ring, a spectrum
        // over the whole screen and the bell applying part of its cut.
        p.prepareToPlay (48000.0, 480);
        std::mt19937 generateur (5);
        std::uniform_real_distribution<float> loi (-0.6f, 0.6f);
        juce::AudioBuffer<float> bloc (2, 480);
        juce::MidiBuffer midi;
        float etat = 0.0f;
        for (int b = 0; b < 100; ++b)
        {
            for (int k = 0; k < 480; ++k)
            {
                etat = 0.97f * etat + 0.03f * loi (generateur);
                const float x = 2.0f * etat + 0.1f * std::sin (0.1308997f * static_cast<float> (b * 480 + k));
                bloc.setSample (0, k, x);
                bloc.setSample (1, k, x);
            }
            p.processBlock (bloc, midi);
        }

        ecran.setSize (1008, 352);
        ecran.majSpectre();
    }

    QuorvaneProcessor p;
    QuorvaneEditor::Ecran ecran { p };
};

void MajSpectre (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Scene s;
    int index = s.p.indexAnneau.load();

    for (auto _ : etat)
    {
        // One 33 ms tick of new output at 48 kHz.
        index = (index + 1584) & (QuorvaneProcessor::tailleAnneau - 1);
        s.p.indexAnneau.store (index);
        s.ecran.majSpectre();
        benchmark::DoNotOptimize (s.ecran.spectre.data());
    }
}

void PeindreEcran (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Scene s;
    juce::Image image (juce::Image::ARGB, 1008, 352, true, juce::SoftwareImageType());

    for (auto _ : etat)
    {
        juce::Graphics g (image);
        s.ecran.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

} // namespace

BENCHMARK (MajSpectre)->Unit (benchmark::kMicrosecond);
BENCHMARK (PeindreEcran)->Unit (benchmark::kMicrosecond);
