#pragma once

#include <cstdint>
#include <vector>

namespace melvorn
{

// Rational L/M sample-rate converter: a Kaiser-windowed sinc split into L branches of
// 64 taps. The stream is continuous across calls, so any chunking gives the same output.
class Reechantillonneur
{
public:
    static constexpr int FACTEUR_MAX = 1024;

    // Designs the filter for L/M (each limited to 1 … FACTEUR_MAX) and restarts the stream.
    void preparer (int l, int m);

    // Restarts the stream with the filter already designed.
    void effacer() noexcept;

    // Consumes n samples and appends every output that becomes available; samples that are not
    // audio (not finite, or absurdly large) enter as silence so that they cannot stay in the history.
    void traiter (const float* entree, int n, std::vector<float>& sortie);

    int interpolation = 1;
    int decimation = 1;
    int prisesParPhase = 64;
    std::vector<float> coefficients;
    std::vector<float> historique;
    int ecriture = 0;
    std::int64_t entrees = 0;
    std::int64_t sorties = 0;

private:
    // Input index that the next output waits for, and its branch: kept in step with
    // `sorties` so that no division runs per output.
    std::int64_t attendue = 32;
    int branche = 0;
};

} // namespace melvorn
