// Cost of the zero-latency engine, the dynamic bells and the compressor, 48 kHz stereo.
// Counters: ns_trame = nanoseconds per stereo frame; pct_coeur = share of one core in %.

#include "engine/Compresseur.h"
#include "engine/Moteur.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <vector>

namespace
{

constexpr double taux = 48000.0;

quorvane::Reglages neufSections (float decalage)
{
    quorvane::Reglages r;
    r.volume = -2.0f;
    r.coupeBas = 40.0f + decalage;
    r.penteBas = 24;
    r.coupeHaut = 15000.0f - 10.0f * decalage;
    r.penteHaut = 24;
    r.graveGain = 4.0f + 0.1f * decalage;
    r.cloches[0].gain = -5.0f + 0.1f * decalage;
    r.cloches[1].gain = 6.0f - 0.1f * decalage;
    r.cloches[1].q = 2.0f;
    r.cloches[2].gain = 3.0f + 0.1f * decalage;
    r.aiguGain = -4.0f - 0.1f * decalage;
    return r;
}

// Thresholds about 5 dB under the noise in each band, so that the envelopes keep moving.
quorvane::Reglages troisClochesDynamiques()
{
    quorvane::Reglages r;
    const float seuils[3] = { -30.0f, -25.0f, -18.0f };
    for (int i = 0; i < 3; ++i)
    {
        r.cloches[i].gain = -6.0f;
        r.cloches[i].dynamique = true;
        r.cloches[i].seuil = seuils[i];
    }
    return r;
}

// A stereo noise block, restored before each pass so that the signal never drifts.
struct Bloc
{
    explicit Bloc (int taille)
        : source (2, std::vector<float> (static_cast<size_t> (taille))), audio (source)
    {
        std::mt19937 generateur (7);
        std::uniform_real_distribution<float> loi (-0.5f, 0.5f);
        for (auto& canal : source)
            for (auto& x : canal)
                x = loi (generateur);
        audio = source;
        pointeurs[0] = audio[0].data();
        pointeurs[1] = audio[1].data();
    }

    void restaurer()
    {
        std::copy (source[0].begin(), source[0].end(), audio[0].begin());
        std::copy (source[1].begin(), source[1].end(), audio[1].begin());
    }

    std::vector<std::vector<float>> source;
    std::vector<std::vector<float>> audio;
    float* pointeurs[2] {};
};

// Times the benchmark loop on this thread's processor time, so that the counters read as plain
// numbers and time lost to other processes on a shared machine does not count.
class Chrono
{
public:
    void compter (benchmark::State& etat, int taille) const
    {
        const double ns = (maintenant() - debut) / (static_cast<double> (etat.iterations()) * taille);
        etat.counters["ns_trame"] = ns;
        etat.counters["pct_coeur"] = ns * 1e-9 * taux * 100.0;
    }

private:
    static double maintenant()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) * 1e9 + static_cast<double> (t.tv_nsec);
    }

    double debut = maintenant();
};

enum Cas
{
    repos,
    fixe,
    glissant,
    dynamique
};

void moteur (benchmark::State& etat, Cas cas)
{
    const juce::ScopedNoDenormals sansDenormaux;
    const int taille = static_cast<int> (etat.range (0));
    Bloc bloc (taille);
    quorvane::Moteur m;
    m.preparer (taux, taille, 2);

    const quorvane::Reglages reglages[2] = { cas == repos       ? quorvane::Reglages {}
                                             : cas == dynamique ? troisClochesDynamiques()
                                                                : neufSections (0.0f),
                                             cas == glissant ? neufSections (20.0f) : quorvane::Reglages {} };
    m.traiter (bloc.pointeurs, 2, taille, reglages[0]);

    int tour = 0;
    const Chrono chrono;
    for (auto _ : etat)
    {
        bloc.restaurer();
        // Gliding: the targets move every block, so all nine sections keep gliding.
        m.traiter (bloc.pointeurs, 2, taille, reglages[cas == glissant ? (tour++ & 1) : 0]);
        benchmark::DoNotOptimize (bloc.audio[0].data());
    }
    chrono.compter (etat, taille);
}

void compresseur (benchmark::State& etat)
{
    const juce::ScopedNoDenormals sansDenormaux;
    const int taille = static_cast<int> (etat.range (0));
    Bloc bloc (taille);
    quorvane::Compresseur c;
    c.preparer (taux);
    quorvane::ReglagesComp r;
    r.actif = true;
    r.seuil = -30.0f;
    r.gain = 6.0f;

    const Chrono chrono;
    for (auto _ : etat)
    {
        bloc.restaurer();
        c.traiter (bloc.pointeurs, 2, taille, r, -2.0f);
        benchmark::DoNotOptimize (bloc.audio[0].data());
    }
    chrono.compter (etat, taille);
}

} // namespace

BENCHMARK_CAPTURE (moteur, repos, repos)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (moteur, neufSectionsFixes, fixe)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (moteur, neufSectionsGlissantes, glissant)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (moteur, troisClochesDynamiques, dynamique)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (compresseur)->Arg (32)->Arg (64)->Arg (512)->Arg (4096);
