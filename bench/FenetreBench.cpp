// The whole editor window: one refresh tick with the spectrum moving (the repaints it asks for
// are not drawn: the window has no peer), one full paint at 1040 x 776 with the software
// renderer, and the audio thread's cost with and without an open window.

#include "editor/PluginEditor.h"
#include "editor/Theme.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <time.h>

namespace
{

// A working strip: shelf and bells moved, one Dynamic bell, the compressor reducing, and a
// second of noise played so that the ring, the meters and the bell gains hold real values.
void jouer (QuorvaneProcessor& p)
{
    const std::pair<const char*, float> valeurs[] = {
        { "coupeBas", 60.0f },     { "graveGain", 3.0f },     { "cloche1Gain", -4.0f }, { "cloche2Gain", -6.0f },
        { "cloche2Dyn", 1.0f },    { "cloche2Seuil", -30.0f }, { "cloche3Gain", 2.0f },  { "aiguGain", 2.5f },
        { "compActif", 1.0f },     { "compSeuil", -30.0f },
    };
    for (const auto& [id, v] : valeurs)
    {
        auto* parametre = p.parametres.getParameter (id);
        parametre->setValueNotifyingHost (parametre->convertTo0to1 (v));
    }

    p.prepareToPlay (48000.0, 512);
    std::mt19937 generateur (3);
    std::uniform_real_distribution<float> loi (-0.5f, 0.5f);
    juce::AudioBuffer<float> bloc (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 94; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                bloc.setSample (c, k, loi (generateur));
        p.processBlock (bloc, midi);
    }
}

void Tick (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QuorvaneProcessor p;
    jouer (p);
    QuorvaneEditor e (p);
    int index = p.indexAnneau.load();

    for (auto _ : etat)
    {
        // 33 ms of new output at 48 kHz: every tick analyses.
        index = (index + 1584) & (QuorvaneProcessor::tailleAnneau - 1);
        p.indexAnneau.store (index);
        e.timerCallback();
    }
}

// Argument: the appearance (0 dark, 1 light).
void PeindreFenetre (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QuorvaneProcessor p;
    jouer (p);
    QuorvaneEditor e (p);
    e.appliquerApparence (etat.range (0) == 0);
    e.timerCallback();
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : etat)
    {
        juce::Graphics g (image);
        e.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

// Processor time of the calling thread, in seconds: what other processes take is not counted.
double tempsDuFil()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

// Plays `n` blocks of `source` one every `pause`, and returns the processor time that
// processBlock took on this thread.
double jouerAuRythme (QuorvaneProcessor& p, const juce::AudioBuffer<float>& source, int n, std::chrono::microseconds pause)
{
    juce::AudioBuffer<float> bloc (2, 512);
    juce::MidiBuffer midi;
    double secondes = 0.0;
    for (int b = 0; b < n; ++b)
    {
        bloc.makeCopyOf (source, true);
        const double debut = tempsDuFil();
        p.processBlock (bloc, midi);
        secondes += tempsDuFil() - debut;
        std::this_thread::sleep_for (pause);
    }
    return secondes;
}

// Argument: 0 no window, 1 a window refreshed and painted every 33 ms on this thread while the
// audio thread plays in real time. Time: the audio thread's own processor time in processBlock,
// per block of 512.
void AudioAvecFenetre (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QuorvaneProcessor p;
    jouer (p);

    juce::AudioBuffer<float> source (2, 512);
    std::mt19937 generateur (9);
    std::uniform_real_distribution<float> loi (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 512; ++k)
            source.setSample (c, k, loi (generateur));

    // The first window of the process makes the framework read the desktop's settings through
    // child processes; after such a fork every page that the audio thread writes faults once
    // more. Both runs pay that here, with one round of the measurement FIFO played slowly
    // enough for its reader, before anything is timed.
    auto e = std::make_unique<QuorvaneEditor> (p);
    juce::Image image (juce::Image::ARGB, 1040, 776, true, juce::SoftwareImageType());
    {
        e->timerCallback();
        juce::Graphics g (image);
        e->paintEntireComponent (g, false);
    }
    if (etat.range (0) == 0)
        e.reset();
    jouerAuRythme (p, source, QuorvaneProcessor::tailleFifo / 512 + 16, std::chrono::milliseconds (2));

    constexpr int blocs = 64;
    for (auto _ : etat)
    {
        std::atomic<bool> fini { false };
        double secondes = 0.0;
        std::thread audio ([&]
        {
            // Real time at 48 kHz: one block every 10.7 ms.
            secondes = jouerAuRythme (p, source, blocs, std::chrono::microseconds (10667));
            fini = true;
        });

        while (! fini)
        {
            if (e != nullptr)
            {
                e->timerCallback();
                juce::Graphics g (image);
                e->paintEntireComponent (g, false);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }
        audio.join();
        etat.SetIterationTime (secondes / blocs);
    }
}

} // namespace

BENCHMARK (Tick)->Unit (benchmark::kMicrosecond);
BENCHMARK (PeindreFenetre)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (AudioAvecFenetre)->ArgName ("fenetre")->Arg (0)->Arg (1)->UseManualTime()->Iterations (8)->Unit (benchmark::kMicrosecond);
