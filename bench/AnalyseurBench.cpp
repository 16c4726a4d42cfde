/*
 * Times the analyser and the resampler on seeded noise, so that repeated runs feed them the same
 * samples. Both benchmarks build their input and prepare their object before the timed loop, then
 * push one chunk per iteration through that same object without resetting it. The analyser's
 * chunks walk through a four-second buffer, while the resampler gets one fixed chunk again and
 * again.
 */
#include "analysis/Analyseur.h"
#include "analysis/Reechantillonneur.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

std::vector<float> bruit (size_t longueur, unsigned graine)
{
    std::mt19937 generateur (graine);
    std::uniform_real_distribution<float> loi (-0.5f, 0.5f);
    std::vector<float> x (longueur);
    for (auto& v : x)
        v = loi (generateur);
    return x;
}

// Counters shared by every benchmark here: time per frame and share of one core.
void compter (benchmark::State& etat, double tramesParIteration, double taux)
{
    using C = benchmark::Counter;
    // kInvert turns frames per second into time per frame. Example: 512 frames at 48 kHz last
    // 10.67 ms, so a pass of 10.67 µs reads as 20.8 ns per frame and 0.1 % of a core.
    etat.counters["ns/trame"] = C (tramesParIteration * 1e-9, C::kIsIterationInvariantRate | C::kInvert);
    etat.counters["%coeur"] = C (tramesParIteration / (taux * 100.0), C::kIsIterationInvariantRate | C::kInvert);
}

// Arguments: input rate, chunk length, 0 for noise or 1 for silence after noise.
void AnalyseurAjouter (benchmark::State& etat)
{
    const auto taux = static_cast<double> (etat.range (0));
    const auto morceau = static_cast<int> (etat.range (1));
    const bool silence = etat.range (2) != 0;

    const auto longueur = static_cast<size_t> (4.0 * taux);
    const auto gauche = bruit (longueur, 1);
    const auto droite = bruit (longueur, 2);

    melvorn::Analyseur analyseur;
    analyseur.preparer (taux, 2);
    analyseur.ajouter (gauche.data(), droite.data(), static_cast<int> (longueur));
    const std::vector<float> muet (longueur, 0.0f);
    const float* const g = silence ? muet.data() : gauche.data();
    const float* const d = silence ? muet.data() : droite.data();

    size_t pos = 0;
    for (auto _ : etat)
    {
        // Wraps before a chunk would read past the end: at 44.1 kHz, 176400 samples hold 344
        // chunks of 512 and the last 272 are skipped.
        if (pos + static_cast<size_t> (morceau) > longueur)
            pos = 0;
        analyseur.ajouter (g + pos, d + pos, morceau);
        pos += static_cast<size_t> (morceau);
    }
    benchmark::DoNotOptimize (analyseur.blocs400.data());
    compter (etat, morceau, taux);
}

void argumentsAnalyseur (benchmark::internal::Benchmark* b)
{
    for (int taux : { 44100, 48000, 96000, 192000 })
        for (int morceau : { 512, 4096 })
            for (int silence : { 0, 1 })
                b->Args ({ taux, morceau, silence });
}

// Arguments: L, M; counted per output sample.
void ReechantillonneurTraiter (benchmark::State& etat)
{
    const auto l = static_cast<int> (etat.range (0));
    const auto m = static_cast<int> (etat.range (1));
    constexpr int morceau = 4096;
    const auto entree = bruit (morceau, 3);

    melvorn::Reechantillonneur r;
    r.preparer (l, m);
    std::vector<float> sortie;
    // Room for one pass plus two samples: 4096 * 160 / 147 is 4458 in integers, so 4460. clear()
    // keeps this capacity, so output that fits allocates nothing in the loop.
    sortie.reserve (static_cast<size_t> (morceau * l / m + 2));
    for (auto _ : etat)
    {
        sortie.clear();
        r.traiter (entree.data(), morceau, sortie);
        benchmark::DoNotOptimize (sortie.data());
    }
    using C = benchmark::Counter;
    etat.counters["ns/sortie"] = C (static_cast<double> (morceau) * l / m * 1e-9, C::kIsIterationInvariantRate | C::kInvert);
}

} // namespace

BENCHMARK (AnalyseurAjouter)->Apply (argumentsAnalyseur);
BENCHMARK (ReechantillonneurTraiter)->Args ({ 160, 147 })->Args ({ 1, 2 });
