#pragma once

#include <atomic>

namespace quorvane
{

namespace interne
{
    // The compressor's work on whole runs of samples, for one instruction set.
    struct NoyauxCompresseur
    {
        const char* nom;

        // The level in dB of each sample's louder channel (`droite` null in mono): 20 log10
        // of its magnitude, at most 60, -200 for silence or a sample that is not a number.
        void (*niveaux) (const float* gauche, const float* droite, int n, double* niveau);

        // Each sample times 1 + dosage (10^(-reduction / 20) gain - 1), `dosage` and `gain`
        // per sample, or their first entry throughout when `fixes`.
        void (*appliquer) (float* gauche, float* droite, int n, const double* reduction, const double* dosage,
                           const double* gain, bool fixes);
    };

    const NoyauxCompresseur& meilleursNoyauxCompresseur();

    // Every set this processor runs, the portable one first; `nombre` receives how many.
    const NoyauxCompresseur* const* noyauxCompresseurDisponibles (int& nombre);
} // namespace interne

// Compressor settings of one block.
struct ReglagesComp
{
    bool actif = false;
    float seuil = -18.0f;   // dB
    float ratio = 4.0f;     // :1
    float attaque = 10.0f;  // ms
    float relache = 120.0f; // ms
    float gain = 0.0f;      // make-up, dB
    float mix = 100.0f;     // %
};

// Stereo-linked peak compressor with a 6 dB soft knee and a two-stage gain-reduction
// smoother; every setting glides over 5 ms. Its input level is read relative to the output
// volume, so the threshold refers to the signal before that volume.
class Compresseur
{
public:
    void preparer (double tauxEchantillonnage);

    // Processes the first one or two channels in place.
    void traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons, const ReglagesComp& reglages,
                  float volumeDb);

    double taux = 48000.0;
    double lissage = 0.0;
    bool premier = true;
    double etage1 = 0.0;
    double etage2 = 0.0;
    double actifLisse = 0.0;
    double gainLisse = 1.0;
    double mixLisse = 1.0;
    double volumeDbLisse = 0.0;

    // Gain reductions in positive dB. The editor's meter reads `reductionActuelle`; the
    // measurement thread takes the other three by exchange with 0.
    std::atomic<float> reductionActuelle { 0.0f };
    std::atomic<double> sommeReduction { 0.0 };
    std::atomic<double> nombreReduction { 0.0 };
    std::atomic<float> maxReduction { 0.0f };

    // The instruction set of its work on runs of samples: the processor's best, unless a test
    // picks another.
    const interne::NoyauxCompresseur* noyaux = &interne::meilleursNoyauxCompresseur();

private:
    // The last settings translated, and what they gave.
    struct Traduction
    {
        bool connue = false;
        ReglagesComp reglages;
        double taux = 0.0;
        double seuil = 0.0, gain = 1.0, mix = 1.0, actif = 0.0, montee = 1.0, descente = 1.0, pente = 0.0;
    };
    Traduction traduction;
};

} // namespace quorvane
