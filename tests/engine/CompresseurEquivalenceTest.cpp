/*
 * Runs the compressor and a plain scalar reference side by side on the same random input and
 * requires the same sound and the same meter readings within small tolerances. A seed fixes the
 * channel count, the sample rate and 40 blocks with their settings, volume and length. Both
 * objects keep their state from block to block, so a small drift in a glide or a stage has time to
 * show. The whole run is repeated for each set of kernels the processor offers, and failures name
 * the kernel and mostly the seed.
 */
#include "engine/Compresseur.h"
#include "engine/CompresseurReference.h"
#include "engine/Tirage.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using quorvane::Compresseur;
using quorvane::ReglagesComp;

namespace
{

// Draws settings inside the limits the reference clamps to, so clamping plays no part in this
// comparison.
struct TirageComp : essai::Tirage
{
    using essai::Tirage::Tirage;

    ReglagesComp reglages()
    {
        // The order of the draws is part of each seed's meaning: moving a line gives the seeds
        // other settings. Gain and mix sit at exactly 0 dB and 100 % about half the time.
        ReglagesComp r;
        r.actif = pile (0.8);
        r.seuil = valeur (-40.0f, 0.0f);
        r.ratio = valeur (1.0f, 20.0f);
        r.attaque = valeur (0.1f, 100.0f);
        r.relache = valeur (10.0f, 1000.0f);
        r.gain = pile (0.5) ? 0.0f : valeur (0.0f, 24.0f);
        r.mix = pile (0.5) ? 100.0f : valeur (0.0f, 100.0f);
        return r;
    }
};

} // namespace

// Random settings that jump and glide, volumes, block lengths, mono and stereo, silence and
// samples that are not numbers, on every instruction set this processor runs.
TEST (CompresseurEquivalence, LeCompresseurSonneCommeSaReferenceScalaire)
{
    int nombre = 0;
    const auto* const noyaux = quorvane::interne::noyauxCompresseurDisponibles (nombre);
    for (int k = 0; k < nombre; ++k)
        for (unsigned graine = 1; graine <= 40; ++graine)
        {
            TirageComp tirage (graine);
            const int canaux = tirage.entier (1, 2);
            Compresseur compresseur;
            compresseur.noyaux = noyaux[k];
            essai::CompresseurReference reference;
            const double taux = tirage.pile (0.5) ? 48000.0 : 96000.0;
            compresseur.preparer (taux);
            reference.preparer (taux);

            auto reglages = tirage.reglages();
            float volume = 0.0f;
            double ecart = 0.0, crete = 0.0;
            for (int bloc = 0; bloc < 40; ++bloc)
            {
                if (tirage.pile (0.2))
                    reglages = tirage.reglages();
                if (tirage.pile (0.1))
                    volume = tirage.valeur (-48.0f, 12.0f);

                const int n = tirage.entier (1, 700);
                // About 10 % of the blocks are silent, 18 % (0.9 x 0.2) use 1e-4, which is -80 dB,
                // and the rest go up to 2.0, beyond full scale. At -80 dB the meter gate stays
                // shut unless the volume is below -20 dB.
                const double amplitude = tirage.pile (0.1) ? 0.0 : tirage.pile (0.2) ? 1e-4 : 2.0;
                std::vector<std::vector<float>> audio;
                for (int c = 0; c < canaux; ++c)
                {
                    // The block and channel add at most 39 * 2 + 1 = 79, less than the step of 500
                    // between seeds, so no noise seed is used twice for one kernel.
                    audio.push_back (essai::bruit (n, amplitude, graine * 500 + static_cast<unsigned> (bloc * 2 + c)));
                    if (tirage.pile (0.05))
                        audio.back()[static_cast<size_t> (tirage.entier (0, n - 1))] = std::numeric_limits<float>::quiet_NaN();
                }
                // Both sides work in place, so the copy is taken before either runs and after the
                // samples that are not numbers are put in.
                auto attendu = audio;

                float* pointeurs[] = { audio[0].data(), canaux == 2 ? audio[1].data() : nullptr };
                float* attendus[] = { attendu[0].data(), canaux == 2 ? attendu[1].data() : nullptr };
                compresseur.traiter (pointeurs, canaux, n, reglages, volume);
                reference.traiter (attendus, canaux, n, reglages, volume);

                for (int c = 0; c < canaux; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const double a = audio[static_cast<size_t> (c)][static_cast<size_t> (i)];
                        const double b = attendu[static_cast<size_t> (c)][static_cast<size_t> (i)];
                        if (std::isnan (a) && std::isnan (b))
                            continue;
                        crete = std::max (crete, std::abs (b));
                        ecart = std::max (ecart, std::abs (a - b));
                    }
                // Compared after each block, because the stage carries over: the first block that
                // differs is named, and the ASSERT ends the test there.
                ASSERT_NEAR (compresseur.reductionActuelle.load(), reference.etage2, 1e-4)
                    << noyaux[k]->nom << ", graine " << graine << ", bloc " << bloc;
            }
            EXPECT_LE (ecart, 1e-6 * crete) << noyaux[k]->nom << ", graine " << graine;

            // The meters: a sample within rounding of the -60 dB gate may count on one side only.
            const double somme = compresseur.sommeReduction.exchange (0.0);
            const double compte = compresseur.nombreReduction.exchange (0.0);
            EXPECT_NEAR (compte, reference.nombreReduction, 2.0) << noyaux[k]->nom << ", graine " << graine;
            // Each of the two samples allowed above can add at most the largest reduction. With a
            // sum of 100000 and a maximum of 12 dB the tolerance is 0.1 + 24.
            EXPECT_NEAR (somme, reference.sommeReduction, 1e-6 * reference.sommeReduction + 2.0 * reference.maxReduction)
                << noyaux[k]->nom;
            EXPECT_NEAR (compresseur.maxReduction.exchange (0.0f), reference.maxReduction, 1e-4) << noyaux[k]->nom;
        }
}
