// What the linear-phase designer thread costs while a host automates a bell's gain, 48 kHz
// stereo, blocks of 512 handed to the processor at the pace of real time for a few seconds.
// Counter: pct_coeur_concepteur = the designer's processor time as a share of one core in %
// (from the kernel's per-thread accounting; the thread is the one that preparation starts).

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace
{

constexpr double taux = 48000.0;
constexpr int bloc = 512;
constexpr double duree = 3.0;

std::set<int> taches()
{
    std::set<int> ids;
    for (const auto& entree : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.insert (entree.getFileName().getIntValue());
    return ids;
}

// Nanoseconds that thread `id` of this process has run.
double tempsProcesseur (int id)
{
    std::ifstream fichier ("/proc/self/task/" + std::to_string (id) + "/schedstat");
    double ns = 0.0;
    fichier >> ns;
    return ns;
}

void regler (QuorvaneProcessor& p, const juce::String& id, float valeur)
{
    auto* parametre = p.parametres.getParameter (id);
    parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeur));
}

// Arguments: phase mode (0 zero latency, 1 linear phase).
void ConcepteurPendantUneAutomation (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int mode = static_cast<int> (etat.range (0));

    for (auto _ : etat)
    {
        QuorvaneProcessor p;
        regler (p, "phase", static_cast<float> (mode));
        regler (p, "cloche2Freq", 1000.0f);
        const auto avant = taches();
        p.prepareToPlay (taux, bloc);
        int concepteur = 0;
        for (int id : taches())
            if (avant.count (id) == 0)
                concepteur = id;
        if (concepteur == 0)
        {
            etat.SkipWithError ("designer thread not found");
            return;
        }

        juce::AudioBuffer<float> audio (2, bloc);
        juce::MidiBuffer midi;
        const int blocs = static_cast<int> (duree * taux / bloc);
        const auto periode = std::chrono::duration<double> (bloc / taux);
        const double debut = tempsProcesseur (concepteur);
        auto echeance = std::chrono::steady_clock::now();
        for (int b = 0; b < blocs; ++b)
        {
            // A gain that moves with every block, as a host's automation lane gives it.
            const double t = b * bloc / taux;
            regler (p, "cloche2Gain", static_cast<float> (9.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.5 * t)));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < bloc; ++i)
                    audio.setSample (c, i, 0.25f * static_cast<float> (std::sin (0.13 * (b * bloc + i) + c)));
            p.processBlock (audio, midi);
            echeance += std::chrono::duration_cast<std::chrono::steady_clock::duration> (periode);
            std::this_thread::sleep_until (echeance);
        }
        etat.counters["pct_coeur_concepteur"] = 100.0 * (tempsProcesseur (concepteur) - debut) / (blocs * bloc / taux * 1e9);
    }
}

} // namespace

BENCHMARK (ConcepteurPendantUneAutomation)->ArgName ("phase")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
