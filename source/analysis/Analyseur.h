#pragma once

#include "analysis/Mesures.h"
#include "analysis/Reechantillonneur.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace melvorn
{

// The measuring instrument: K-weighted 400 ms and 3 s block energies, a 4x interpolated
// true peak and the mid power spectrum (summed, and smoothed over 3 s). One thread
// prepares it, feeds it and reads its members; nothing here throws once prepared.
class Analyseur
{
public:
    // One biquad, a0 normalised to 1. A default cell passes its input unchanged.
    struct Cellule
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        float traiter (float x) noexcept
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return static_cast<float> (y);
        }

        void effacer() noexcept { x1 = x2 = y1 = y2 = 0.0; }

        // Clears a state that went non-finite or decayed to nothing, so silence never
        // runs on denormals.
        void nettoyer() noexcept;
    };

    // Rates outside this range are taken as invalid, as a rate that is not positive: below
    // it the weighting shelf (1.68 kHz) would pass Nyquist, above it the 3 s rings grow
    // past any real interface's rate.
    static constexpr double TAUX_MIN = 8000.0;
    static constexpr double TAUX_MAX = 1.0e6;
    static constexpr double TAUX_DEFAUT = 48000.0;

    // The block lists keep more than an hour each; past that the oldest half goes.
    static constexpr std::size_t MAX_BLOCS400 = 40000;
    static constexpr std::size_t MAX_BLOCS3S = 4000;

    // Input samples resampled per pass, so a long call needs no more room than a short one.
    static constexpr int MORCEAU_REECH = 4096;

    void preparer (double tauxDEntree, int nombreCanaux);

    // K-weighting at `tauxAnalyse`: the published coefficients at 48 kHz, the same
    // design through the bilinear transform at any other rate.
    static void ponderation (double tauxAnalyse, Cellule& plateauK, Cellule& passeHautK);

    // n input samples at the input rate; `droite` may be null (the left channel then
    // stands for both).
    void ajouter (const float* gauche, const float* droite, int n);

    // n samples already at the analysis rate.
    void ajouterInterne (const float* gauche, const float* droite, int n);

    // In-place forward radix-2 transform, unscaled, of up to `tailleFft` points.
    void fft (std::vector<double>& re, std::vector<double>& im) const;

    // Gated loudness (LUFS) of block energies: absolute gate at -70 LUFS, then `relatif` LU.
    static double gating (const std::vector<double>& energies, double relatif);

    // Fills `bandes` and `spectreValide` of m from a mid power spectrum of `moitieFft` bins.
    void remplirSpectre (Mesures& m, const std::vector<double>& milieu) const;

    double tauxEntree = TAUX_DEFAUT;
    bool reechantillonne = false;
    Reechantillonneur reechGauche, reechDroite;
    std::vector<float> sortieGauche, sortieDroite;
    std::vector<double> cosinus, sinus;
    double taux = TAUX_DEFAUT;
    int canaux = 2;
    Cellule plateau[2];
    Cellule passeHaut[2];
    std::int64_t longueur400 = 0, pas400 = 0;
    std::int64_t longueur3s = 0, pas3s = 0;
    std::vector<float> anneauPondere[2];
    std::int64_t posPondere = 0;
    std::vector<double> blocs400;
    std::vector<double> blocs3s;
    float derniers[2][4] = {};
    double crete = 0.0;
    std::vector<double> cretes;
    std::int64_t posCretes = 0;
    double creteMorceau = 0.0;
    int tailleFft = 4096;
    int moitieFft = 2048;
    std::vector<float> fenetre;
    std::vector<float> anneauMilieu;
    std::int64_t posAnneau = 0;
    std::vector<double> reel, imaginaire;
    std::vector<double> sommeMilieu;
    std::vector<double> lisseMilieu;
    std::int64_t trames = 0;
    double decroissance = 0.95;
    std::int64_t morceaux = 0;
    std::int64_t echantillons = 0;

private:
    bool prepare() const noexcept;
    void choisirTaux (double tauxDEntree, int nombreCanaux);
    void dimensionner();
    void effacer() noexcept;

    template <bool stereo>
    void analyserSegment (const float* gauche, const float* droite, int n) noexcept;

    double energie (std::int64_t longueur) const noexcept;
    void finirMorceau() noexcept;
};

} // namespace melvorn
