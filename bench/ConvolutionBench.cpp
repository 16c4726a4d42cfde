#include "engine/Convolution.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

// The share of one core that a stereo stream at `taux` costs: 100 · CPU time / audio time.
benchmark::Counter pourcentCoeur (double echantillons, double taux)
{
    return benchmark::Counter (echantillons / taux / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<float> filtreAleatoire (int taille, unsigned graine)
{
    std::mt19937 generateur (graine);
    std::uniform_real_distribution<float> loi (-0.01f, 0.01f);
    std::vector<float> h (static_cast<size_t> (taille));
    for (auto& v : h)
        v = loi (generateur);
    return h;
}

// Arguments: sample rate in Hz, host block size; the filter length follows the rate.
// With a third argument of 1 a new filter is handed over as soon as the last one is in.
void ConvolutionStereo (benchmark::State& etat)
{
    const double taux = static_cast<double> (etat.range (0));
    const int bloc = static_cast<int> (etat.range (1));
    const bool changements = etat.range (2) != 0;
    const int taille = taux > 100000.0 ? 65536 : (taux > 50000.0 ? 32768 : 16384);

    quorvane::Convolution convolution;
    convolution.preparer (taille, 2, static_cast<int> (0.02 * taux));
    std::unique_ptr<quorvane::Convolution::Filtre> filtres[2];
    for (unsigned i = 0; i < 2; ++i)
    {
        filtres[i] = convolution.creerFiltre();
        convolution.transformer (filtreAleatoire (taille, i + 1).data(), taille, *filtres[i]);
    }
    convolution.charger (filtres[0]);

    std::vector<float> g (static_cast<size_t> (bloc), 0.1f), d (static_cast<size_t> (bloc), -0.1f);
    float* canaux[] = { g.data(), d.data() };
    for (auto _ : etat)
    {
        if (changements && convolution.peutCharger())
            convolution.charger (filtres[0] != nullptr ? filtres[0] : filtres[1]);
        convolution.traiter (canaux, 2, bloc);
        benchmark::ClobberMemory();
    }
    etat.counters["ns_par_trame"] = benchmark::Counter (static_cast<double> (bloc), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    etat.counters["pourcent_coeur"] = pourcentCoeur (static_cast<double> (etat.iterations()) * bloc, taux);
}

} // namespace

BENCHMARK (ConvolutionStereo)->ArgsProduct ({ { 48000, 96000, 192000 }, { 32, 64, 512, 2048 }, { 0, 1 } });
