#include "analysis/Resonances.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{

constexpr double TAUX = 48000.0;
constexpr int LONGUEUR = 6 * 48000;

// Six seconds of a voice-like stereo track: noise, a tone that swells at 300 Hz and some top.
juce::AudioBuffer<float> capture()
{
    juce::AudioBuffer<float> b (2, LONGUEUR);
    std::mt19937 generateur (7);
    std::uniform_real_distribution<float> bruit (-0.05f, 0.05f);
    for (int i = 0; i < LONGUEUR; ++i)
    {
        const double t = i / TAUX;
        const double gonfle = (i / 4800) % 4 == 0 ? 0.4 : 0.1;
        const double x = gonfle * std::sin (2.0 * M_PI * 300.0 * t) + 0.2 * std::sin (2.0 * M_PI * 3500.0 * t);
        b.setSample (0, i, static_cast<float> (x) + bruit (generateur));
        b.setSample (1, i, static_cast<float> (0.8 * x) + bruit (generateur));
    }
    return b;
}

// The track equaliser model, the long-term spectrum with its resonance checks and the Dynamic
// detection of both bells, as the automatic settings run them on one capture.
void ModeleEtResonances (benchmark::State& etat)
{
    const auto rendu = capture();
    melvorn::mixauto::Piste piste;
    piste.nom = "Lead Vox";
    piste.famille = melvorn::mixauto::Famille::Voix;
    piste.mesures.valide = piste.mesures.spectreValide = true;
    const double bandes[6] = { -35, -18, -3, -6, -9, -25 };
    std::copy (std::begin (bandes), std::end (bandes), piste.mesures.bandes);

    for (auto _ : etat)
    {
        auto p = piste;
        melvorn::mixauto::reglerEq (p);
        const auto spectre = quorvane::reglageAuto::Spectre::mesurer (rendu, TAUX);
        auto propositions = quorvane::reglageAuto::limiter (p.eq, spectre, p.mesures);
        // Both bells cut, so both Dynamic passes run whatever the model decided.
        propositions.cloches[0].gain = std::min (propositions.cloches[0].gain, -1.0f);
        propositions.cloches[1].gain = std::min (propositions.cloches[1].gain, -1.0f);
        quorvane::reglageAuto::detecterDynamiques (propositions, p.famille, rendu, TAUX);
        benchmark::DoNotOptimize (propositions);
    }

    etat.counters["s_par_trame"] = benchmark::Counter (static_cast<double> (LONGUEUR),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK (ModeleEtResonances)->Unit (benchmark::kMillisecond);
