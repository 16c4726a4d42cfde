#include "analysis/ReglageAuto.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{

constexpr double TAUX = 48000.0;
constexpr int LONGUEUR = 6 * 48000;
constexpr double PI = 3.14159265358979323846;

// Argument 0: a decaying low tone; 1: a line of low notes; 2: noise; 3: slowly swelling noise
// with a voice's name, which gets cutting bells and so runs the Dynamic detection as well.
juce::AudioBuffer<float> signal (int genre)
{
    juce::AudioBuffer<float> b (2, LONGUEUR);
    std::mt19937 generateur (3);
    std::uniform_real_distribution<float> loi (-0.4f, 0.4f);
    for (int i = 0; i < LONGUEUR; ++i)
    {
        const double t = i / TAUX;
        const double dans = std::fmod (t, 0.5);
        float v = 0.0f;
        if (genre == 0)
            v = static_cast<float> (0.9 * std::exp (-dans / 0.12) * std::sin (2.0 * PI * 45.0 * dans));
        else if (genre == 1)
            v = static_cast<float> (0.6 * std::sin (2.0 * PI * (55.0 + 15.0 * (static_cast<int> (t / 0.5) % 4)) * dans));
        else
            v = loi (generateur) * (genre == 3 ? static_cast<float> (0.3 + 0.7 * std::abs (std::sin (PI * t))) : 1.0f);
        b.setSample (0, i, v);
        b.setSample (1, i, genre >= 2 ? loi (generateur) : v);
    }
    return b;
}

void Calculer (benchmark::State& etat)
{
    const char* const noms[] = { "Kick In", "Bass", "FX Riser", "Lead Vox" };
    const auto genre = static_cast<int> (etat.range (0));
    const auto capture = signal (genre);

    for (auto _ : etat)
    {
        auto r = quorvane::reglageAuto::calculer (capture, TAUX, noms[genre], {}, 0);
        benchmark::DoNotOptimize (r);
    }
    etat.SetLabel (noms[genre]);
}

} // namespace

// Six seconds of stereo at 48 kHz, one computation per iteration, on one core.
BENCHMARK (Calculer)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
