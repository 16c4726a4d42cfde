#pragma once

#include "engine/Transformee.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvane
{

// Zero-delay partitioned convolution of one or two channels with a long filter, the
// same filter for every channel. The first `blocTete` taps run in direct form, the rest
// in frequency-domain partitions whose blocks grow from level to level. The first level
// works as soon as one of its blocks is in; a later level of blocks of B samples covers
// taps from 2B on, so its work for one block is spread over the next B samples: the cost
// per sample stays bounded whatever the host's block size. Every filter runs over the one
// input history, so a new filter takes over by a cross-fade between two outputs of the
// same input (no gap, no restart), starting within two blocks of the coarsest level.
//
// Each channel's real transforms of 2B points run as complex ones of B points; the products
// stream through spectra laid out band by band (see NoyauxConvolution.h), the filter's
// values serving both channels at once. Both channels take the same arithmetic path.
//
// Threads: `preparer` while no other thread uses the object; `creerFiltre` and `transformer`
// on any thread (they only read the layout that `preparer` fixes); `charger`, `peutCharger`,
// `traiter` and `reinitialiser` on the audio thread, allocation-free.
class Convolution
{
public:
    // A filter in the form the convolution runs it. Built off the audio thread.
    struct Filtre
    {
        TamponAligne tete;     // the first taps, direct form
        TamponAligne spectres; // every partition of every level, level by level, band by band
    };

    static constexpr int blocTete = 64;

    // Lays out the partitions for filters of `taille` taps, `canaux` channels (1 or 2) and
    // a cross-fade of `fondu` samples. Drops the loaded filters and clears the history.
    void preparer (int taille, int canaux, int fondu);

    std::unique_ptr<Filtre> creerFiltre() const;

    // Turns `nombre` taps into `filtre`; taps beyond the prepared length are ignored,
    // missing ones are zeros.
    void transformer (const float* taps, int nombre, Filtre& filtre) const;

    // Whether `charger` would take a filter now: not while a hand-over is under way.
    bool peutCharger() const noexcept;

    // Takes `filtre` as the new filter and hands back, in `filtre`, the idle one it
    // replaces (or nothing), for reuse. A filter loaded before any input since `preparer`
    // or `reinitialiser` is active at once; later ones cross-fade in. Returns false,
    // taking nothing, when it cannot.
    bool charger (std::unique_ptr<Filtre>& filtre) noexcept;

    // Replaces the first `nombre` channels (at most the prepared count) by their
    // convolution with the filter. Any length. Untouched until a filter is loaded.
    void traiter (float* const* canaux, int nombre, int n) noexcept;

    // Forgets the input history and ends any hand-over on the newest filter.
    void reinitialiser() noexcept;

private:
    struct Niveau
    {
        int bloc = 0;       // B: samples per block, taps per partition
        int debut = 0;      // first tap covered
        int partitions = 0;
        int periode = 1;    // ticks per block; a level of period 1 works at once
        int tranches = 1;   // steps the products of one block are cut into
        size_t decalage = 0; // where its partitions start in Filtre::spectres
        std::unique_ptr<TransformeeComplexe> transformee; // B points
        TamponAligne cosinus, sinus; // cos (pi k / B) and -sin (pi k / B)

        TamponAligne entrees;        // per band, the spectra of the last `partitions` inputs
        TamponAligne sommes[2];      // per filter slot, the output spectrum of each channel
        // With a single filter, every other block also sums the next block's products but
        // for its newest input, sharing each value loaded: here, for the filter in slot
        // `slotAvance` (-1: none), which the next block completes when it runs that filter alone.
        TamponAligne avance;
        int slotAvance = -1;
        int etape = 0;               // the block's products: 0 in full, 1 and the next's, 2 completing
        TamponAligne sorties[2][2][2]; // per slot, block parity and channel, B output samples

        // The block being worked on.
        std::int64_t fin = 0;  // its input ends here
        int cibles[2] = { 0, 0 };
        int nombreCibles = 0;
        int pas = 0;
        int pasTotal = 0;
    };

    static std::vector<int> blocsNiveaux (int longueur);
    void tic() noexcept;
    void commencer (Niveau&) noexcept;
    void avancer (Niveau&, int jusqua) noexcept;
    void segment (float* const* canaux, int actifs, int depart, int n) noexcept;
    // The input sample written `recul` samples ago; the `tailleAnneau` - `recul` samples
    // before it and the `recul` + 63 after it are readable from there.
    const float* historique (int canal, std::int64_t recul) const noexcept;

    int longueur = 0;
    int nombreCanaux = 0;
    int fondu = 1;
    int tailleTete = 0;
    std::vector<Niveau> niveaux;
    size_t tailleSpectres = 0;

    // Input history, written twice so that any span of up to `tailleAnneau` samples is contiguous.
    int tailleAnneau = 0;
    int ecriture = 0;
    TamponAligne anneaux[2];

    std::int64_t temps = 0; // samples since the last reset
    std::unique_ptr<Filtre> filtres[2];
    int courant = 0;
    bool enTransition = false;
    std::int64_t debutFondu = 0;
    std::int64_t finFondu = 0;

    TamponAligne signal, spectre; // B complex values each, and room for one more
    TamponAligne segments[2][2];  // per slot and channel, one segment of output
    std::vector<const float*> sortiesNiveaux; // per slot, channel and level, its output for the segment
};

} // namespace quorvane
