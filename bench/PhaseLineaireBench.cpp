// Cost of the linear-phase engine, stereo. Counters: ns_trame = nanoseconds per stereo frame,
// pct_coeur = share of one core in %, en_fondu = share of blocks inside a filter hand-over
// (the library shows the first two, inverted rates, with a trailing "s").

#include "engine/PhaseLineaire.h"

#include <benchmark/benchmark.h>

namespace
{

using quorvane::PhaseLineaire;
using quorvane::Reglages;

// Every static band on, as a mix would have them.
Reglages reglagesMixage()
{
    Reglages r;
    r.coupeBas = 40.0f;
    r.penteBas = 24;
    r.coupeHaut = 16000.0f;
    r.graveGain = 3.0f;
    r.cloches[0].gain = -4.0f;
    r.cloches[1] = { 1200.0f, 5.0f, 2.0f, false, -30.0f };
    r.cloches[2].gain = 2.0f;
    r.aiguGain = -2.0f;
    return r;
}

void compter (benchmark::State& etat, int bloc, double taux)
{
    const double echantillons = static_cast<double> (etat.iterations()) * bloc;
    etat.counters["ns_trame"] = benchmark::Counter (echantillons / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    etat.counters["pct_coeur"] = benchmark::Counter (echantillons / taux / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: sample rate (Hz), host block (samples, the prepared maximum being 2048), and 1
// to keep a filter hand-over under way at every block. Stereo, settings handed over every
// block as the processor does.
void PhaseLineaireTraiter (benchmark::State& etat)
{
    const double taux = static_cast<double> (etat.range (0));
    const int bloc = static_cast<int> (etat.range (1));
    const bool changements = etat.range (2) != 0;
    const auto r = reglagesMixage();

    PhaseLineaire phase;
    phase.preparer (taux, 2048, 2, r);

    // Filters that take turns: each one handed back is offered again at once. The first
    // hand-over has none to give back, hence two in reserve.
    auto autres = r;
    autres.cloches[1].gain = -5.0f;
    const auto taps = PhaseLineaire::concevoir (autres, taux, phase.taille);
    std::unique_ptr<quorvane::Convolution::Filtre> reserve[2];
    for (auto& filtre : reserve)
    {
        filtre = phase.convolution.creerFiltre();
        phase.convolution.transformer (taps.data(), phase.taille, *filtre);
    }
    int changes = 0;

    juce::AudioBuffer<float> tampon (2, bloc);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < bloc; ++i)
            tampon.setSample (c, i, 0.1f * static_cast<float> ((i * 7 + c * 3) % 11 - 5));

    for (auto _ : etat)
    {
        phase.demander (r, 0.0f);
        phase.traiter (tampon, 2, bloc);
        if (changements && ! phase.reponsePrete)
        {
            const juce::SpinLock::ScopedLockType verrou (phase.verrouReponse);
            if (phase.reponse == nullptr)
                phase.reponse = std::move (reserve[0] != nullptr ? reserve[0] : reserve[1]);
            phase.reponsePrete = true;
        }
        changes += phase.convolution.peutCharger() ? 0 : 1;
        benchmark::ClobberMemory();
    }
    compter (etat, bloc, taux);
    etat.counters["en_fondu"] = static_cast<double> (changes) / static_cast<double> (etat.iterations());
}

void PhaseLineaireConcevoir (benchmark::State& etat)
{
    const double taux = static_cast<double> (etat.range (0));
    const int taille = taux > 100000.0 ? 65536 : (taux > 50000.0 ? 32768 : 16384);
    const auto r = reglagesMixage();
    for (auto _ : etat)
        benchmark::DoNotOptimize (PhaseLineaire::concevoir (r, taux, taille));
}

} // namespace

BENCHMARK (PhaseLineaireTraiter)->ArgsProduct ({ { 48000, 96000, 192000 }, { 32, 64, 512, 2048 }, { 0, 1 } });
BENCHMARK (PhaseLineaireConcevoir)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);
