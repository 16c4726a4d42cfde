/*
 * Runs noise and impulses through a block-based convolution and compares the output with a direct
 * convolution of the same input, sample by sample. The helpers build test taps, turn them into a
 * filter made by the convolution that will run it, load that filter and feed the signal in place,
 * in host blocks of fixed or random size. The order to keep is prepare, make a filter, load it,
 * process. Loading takes a std::unique_ptr by reference, so ownership can move both ways, and the
 * tests follow what comes back in it.
 */
#include "engine/Convolution.h"
#include "engine/PhaseLineaire.h"
#include "helpers/Allocations.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace
{

using quorvane::Convolution;

// Dense first taps, then sparse ones: every level and many partitions hold taps, the
// last tap included, and the direct reference stays cheap.
std::vector<float> filtreEssai (int taille, unsigned graine)
{
    std::mt19937 generateur (graine);
    std::uniform_real_distribution<float> loi (-1.0f, 1.0f);
    std::vector<float> h (static_cast<size_t> (taille), 0.0f);
    // With 16384 taps, 0 to 1499 are dense, then the multiples of 61 from 1525 on are drawn, and
    // 16383, which is no multiple of 61, is set by the last condition. A length under 1500 gives
    // dense taps only.
    for (int k = 0; k < taille; ++k)
        if (k < 1500 || k % 61 == 0 || k == taille - 1)
            h[static_cast<size_t> (k)] = loi (generateur) * (k < 1500 ? 0.05f : 0.2f);
    return h;
}

std::unique_ptr<Convolution::Filtre> filtre (const Convolution& convolution, const std::vector<float>& h)
{
    auto f = convolution.creerFiltre();
    convolution.transformer (h.data(), static_cast<int> (h.size()), *f);
    return f;
}

// A stereo convolution that runs `h` from its first sample on.
std::unique_ptr<Convolution> convolutionDe (const std::vector<float>& h)
{
    auto convolution = std::make_unique<Convolution>();
    convolution->preparer (static_cast<int> (h.size()), 2, 480);
    auto f = filtre (*convolution, h);
    // A successful load empties `f`: the convolution owns the filter now, and as it is the first
    // one there is no older filter to hand back.
    EXPECT_TRUE (convolution->charger (f));
    EXPECT_EQ (f, nullptr);
    return convolution;
}

float crete (const std::vector<float>& x)
{
    float c = 0.0f;
    for (float v : x)
        c = std::max (c, std::abs (v));
    return c;
}

// Host block sizes: a fixed size, or random ones between 1 and 3000.
struct Motif
{
    const char* nom;
    int taille;
};

// Size 0 stands for the random pattern: traiterParBlocs draws a length when it gets no positive
// size.
const Motif MOTIFS[] = { { "32", 32 }, { "64", 64 }, { "100", 100 }, { "2048", 2048 }, { "5000", 5000 }, { "aleatoire", 0 } };

// Runs a stereo signal through `convolution`, block by block; `avant` sees the position of each block first.
template <typename Avant>
void traiterParBlocs (Convolution& convolution, std::vector<float>& g, std::vector<float>& d, int taille, Avant avant)
{
    // The fixed seed makes the random cut the same on every call, so a failure can be repeated.
    std::mt19937 generateur (7);
    std::uniform_int_distribution<int> loi (1, 3000);
    const int n = static_cast<int> (g.size());
    for (int debut = 0; debut < n;)
    {
        // The last block is cut to what is left: 21000 samples in blocks of 2048 give ten full
        // blocks and one of 520. Without the min, the pointers would run past the end of `g`.
        const int bloc = std::min (n - debut, taille > 0 ? taille : loi (generateur));
        avant (debut);
        float* canaux[] = { g.data() + debut, d.data() + debut };
        convolution.traiter (canaux, 2, bloc);
        debut += bloc;
    }
}

void traiterParBlocs (Convolution& convolution, std::vector<float>& g, std::vector<float>& d, int taille)
{
    traiterParBlocs (convolution, g, d, taille, [] (int) {});
}

// The left output for a unit impulse on both channels, in blocks of 32.
std::vector<float> impulsion (Convolution& convolution, int n)
{
    std::vector<float> g (static_cast<size_t> (n), 0.0f);
    g[0] = 1.0f;
    auto d = g;
    traiterParBlocs (convolution, g, d, 32);
    EXPECT_EQ (essai::ecartMax (g, d), 0.0f);
    return g;
}

// Settings drawn over the whole range of every static band.
quorvane::Reglages reglagesAuHasard (std::mt19937& generateur)
{
    std::uniform_real_distribution<float> unite (0.0f, 1.0f);
    const auto entre = [&] (float bas, float haut) { return bas + (haut - bas) * unite (generateur); };
    // Frequencies are drawn on a logarithmic scale so that equal ratios are equally likely:
    // between 20 and 400, a draw of 0.5 gives 20 * sqrt(20), about 89 Hz, where a linear draw
    // would give 210.
    const auto frequence = [&] (float bas, float haut) { return bas * std::pow (haut / bas, unite (generateur)); };
    const std::int32_t pentes[] = { 6, 12, 18, 24, 36, 48 };
    std::uniform_int_distribution<int> pente (0, 5);

    quorvane::Reglages r;
    r.coupeBas = frequence (20.0f, 400.0f);
    r.penteBas = pentes[pente (generateur)];
    r.coupeHaut = frequence (2000.0f, 20000.0f);
    r.penteHaut = pentes[pente (generateur)];
    r.graveFreq = frequence (30.0f, 400.0f);
    r.graveGain = entre (-15.0f, 15.0f);
    r.aiguFreq = frequence (2000.0f, 16000.0f);
    r.aiguGain = entre (-15.0f, 15.0f);
    // Braces evaluate their values from left to right, which keeps the order of the draws, and so
    // the settings, fixed for a given seed. The Q is drawn logarithmically too, and `false` keeps
    // each bell static.
    for (auto& cloche : r.cloches)
        cloche = { frequence (40.0f, 16000.0f), entre (-15.0f, 15.0f), frequence (0.3f, 10.0f), false, -30.0f };
    return r;
}

} // namespace

TEST (Convolution, EgaleLaConvolutionDirectePourToutDecoupage)
{
    for (int taille : { 40, 1000, 4096, 16384, 65536 })
    {
        const auto h = filtreEssai (taille, static_cast<unsigned> (taille));
        const int n = taille + 20000;
        const auto gauche = essai::bruit (n, 0.5, 1);
        const auto droite = essai::bruit (n, 0.5, 2);
        const auto attenduG = essai::convoluer (gauche, h);
        const auto attenduD = essai::convoluer (droite, h);
        const float tolerance = 2e-6f * crete (attenduG);

        auto convolution = convolutionDe (h);
        std::vector<float> premiere;
        for (const auto& motif : MOTIFS)
        {
            SCOPED_TRACE (std::to_string (taille) + " taps, blocks " + motif.nom);
            // The reset clears the past input but keeps the filter, so each pattern starts from
            // silence and is held to the same expected output without a new load.
            convolution->reinitialiser();
            auto g = gauche, d = droite;
            traiterParBlocs (*convolution, g, d, motif.taille);
            EXPECT_LT (essai::ecartMax (g, attenduG), tolerance);
            EXPECT_LT (essai::ecartMax (d, attenduD), tolerance);

            // The work falls on the same samples whatever the cut: the output is the same to the bit.
            if (premiere.empty())
                premiere = g;
            EXPECT_EQ (essai::ecartMax (g, premiere), 0.0f);
        }
    }
}

TEST (Convolution, LePremierFiltreAgitDesLePremierEchantillon)
{
    const auto h = filtreEssai (16384, 3);
    auto convolution = convolutionDe (h);
    // An impulse through the convolution gives back the taps. A fade in from silence would shrink
    // the first 480 of them, so this also shows that the first filter starts at full weight.
    EXPECT_LT (essai::ecartMax (impulsion (*convolution, 16384), h), 1e-6f);
}

TEST (Convolution, UnNouveauFiltrePrendLaReleveParUnFonduSansTrou)
{
    // `changement` is a multiple of the block size of 100 used below, so a block starts exactly
    // there and the callback's equality test succeeds once.
    const int taille = 16384, fondu = 480, changement = 30000;
    const auto a = filtreEssai (taille, 4);
    auto b = filtreEssai (taille, 5);
    for (auto& v : b)
        v *= -0.5f; // far from a: a gap or a jump could not hide between the two outputs

    const int n = 60000;
    const auto x = essai::bruit (n, 0.5, 3);
    const auto sortieA = essai::convoluer (x, a);
    const auto sortieB = essai::convoluer (x, b);
    const float tolerance = 2e-6f * crete (sortieA);

    Convolution convolution;
    convolution.preparer (taille, 2, fondu);
    auto filtreA = filtre (convolution, a);
    auto filtreB = filtre (convolution, b);
    const auto* adresseA = filtreA.get();
    ASSERT_TRUE (convolution.charger (filtreA));

    auto g = x, d = x;
    traiterParBlocs (convolution, g, d, 100, [&] (int debut) {
        if (debut == changement)
        {
            EXPECT_TRUE (convolution.charger (filtreB));
            EXPECT_EQ (filtreB, nullptr); // no idle filter yet
            // This filter is made only to be refused: while the change to filtreB is waiting or
            // fading, the convolution accepts no third one.
            auto autre = filtre (convolution, a);
            EXPECT_FALSE (convolution.peutCharger());
            EXPECT_FALSE (convolution.charger (autre));
        }
    });
    EXPECT_TRUE (convolution.peutCharger());

    // The largest block is 1024 samples: the fade starts within two of them.
    const int finAttendue = changement + 2 * 1024 + fondu;
    // Ends up one past the last sample that still differs from filter B's output, since each
    // mismatch overwrites it.
    int finFondu = 0;
    for (int t = 0; t < n; ++t)
    {
        // A crossfade whose weights add up to 1 stays between the two outputs at each sample; a
        // gap or a doubled signal would leave this range.
        const float bas = std::min (sortieA[static_cast<size_t> (t)], sortieB[static_cast<size_t> (t)]) - tolerance;
        const float haut = std::max (sortieA[static_cast<size_t> (t)], sortieB[static_cast<size_t> (t)]) + tolerance;
        ASSERT_TRUE (g[static_cast<size_t> (t)] >= bas && g[static_cast<size_t> (t)] <= haut) << "sample " << t;
        if (t < changement)
            ASSERT_NEAR (g[static_cast<size_t> (t)], sortieA[static_cast<size_t> (t)], tolerance) << "sample " << t;
        if (std::abs (g[static_cast<size_t> (t)] - sortieB[static_cast<size_t> (t)]) > tolerance)
            finFondu = t + 1;
    }
    // The limit is 30000 + 2048 + 480 = 32528.
    EXPECT_LE (finFondu, finAttendue);
    // The lower limit of 30240 rules out a jump at the change, which would match filter B from
    // 30000 on.
    EXPECT_GT (finFondu, changement + fondu / 2);
    EXPECT_EQ (essai::ecartMax (g, d), 0.0f);

    // The next filter hands back the first one, idle since the fade: nothing is freed here.
    auto filtreC = filtre (convolution, a);
    ASSERT_TRUE (convolution.charger (filtreC));
    EXPECT_EQ (filtreC.get(), adresseA);
}

TEST (Convolution, ApresReinitialiserUnNouveauFiltreAgitAussitot)
{
    const auto h = filtreEssai (4096, 6);
    auto convolution = convolutionDe (filtreEssai (4096, 10));
    auto g = essai::bruit (10000, 0.5, 4), d = essai::bruit (10000, 0.5, 5);
    traiterParBlocs (*convolution, g, d, 333);
    convolution->reinitialiser();

    auto f = filtre (*convolution, h);
    ASSERT_TRUE (convolution->charger (f));
    // After a reset the new filter takes over with no fade, so nothing is pending and another load
    // is possible at once.
    EXPECT_TRUE (convolution->peutCharger());
    EXPECT_LT (essai::ecartMax (impulsion (*convolution, 4096), h), 1e-6f);
}

TEST (Convolution, TraiterEtChargerNAllouentRien)
{
    const int taille = 65536;
    Convolution convolution;
    convolution.preparer (taille, 2, 480);
    auto premier = filtre (convolution, filtreEssai (taille, 7));
    auto enMain = filtre (convolution, filtreEssai (taille, 8));
    auto reserve = filtre (convolution, filtreEssai (taille, 9));
    ASSERT_TRUE (convolution.charger (premier));

    auto g = essai::bruit (200000, 0.5, 6), d = essai::bruit (200000, 0.5, 7);
    long allocations = 0;
    int charges = 0;
    {
        essai::CompteAllocations compte;
        traiterParBlocs (convolution, g, d, 0, [&] (int) {
            if (! convolution.peutCharger())
                return;
            // A load that hands nothing back leaves enMain empty, so the reserve steps in for the
            // next one. After that the filters go round, each load giving back an idle one to use
            // again.
            if (enMain == nullptr)
                enMain = std::move (reserve);
            charges += convolution.charger (enMain) ? 1 : 0;
        });
        allocations = compte.nombre();
    }
    EXPECT_EQ (allocations, 0);
    // Only two spare filters exist, so more than three loads show that returned filters were
    // loaded again.
    EXPECT_GT (charges, 3);
    EXPECT_TRUE (essai::toutFini (g));
}

// Designed filters for random settings, random host blocks, and filters changed while audio
// runs: before a change and once its fade is over, every sample is the exact convolution
// with the filter in place to within 1e-6 of the peak; during the fade it lies between the
// two filters' outputs.
TEST (Convolution, SuitLaConvolutionExacteQuelsQueSoientReglagesBlocsEtChangements)
{
    struct Cas
    {
        double taux;
        int canaux;
        unsigned graine;
    };
    for (const Cas cas : { Cas { 48000.0, 2, 1 }, Cas { 48000.0, 1, 2 }, Cas { 96000.0, 2, 3 } })
    {
        SCOPED_TRACE (std::to_string (cas.taux) + " Hz, " + std::to_string (cas.canaux) + " channel(s)");
        std::mt19937 generateur (cas.graine);
        // The filter spans the same time at both rates: 16384 samples at 48 kHz and 32768 at 96
        // kHz are both about 341 ms.
        const int taille = cas.taux > 50000.0 ? 32768 : 16384;
        const int n = taille + 25000;
        const int decalage = 1000; // the right channel is the left one, later

        std::vector<std::vector<float>> h;
        for (int f = 0; f < 3; ++f)
            h.push_back (quorvane::PhaseLineaire::concevoir (reglagesAuHasard (generateur), cas.taux, taille));

        const auto x = essai::bruit (n, 0.5, cas.graine);
        std::vector<std::vector<float>> attendu;
        float tolerance = 0.0f;
        for (const auto& filtre : h)
        {
            attendu.push_back (essai::convoluer (x, filtre));
            tolerance = std::max (tolerance, 1e-6f * crete (attendu.back()));
        }

        Convolution convolution;
        convolution.preparer (taille, cas.canaux, static_cast<int> (0.02 * cas.taux));
        int prochain = 0;
        std::unique_ptr<Convolution::Filtre> filtres[3];
        for (int f = 0; f < 3; ++f)
            filtres[f] = filtre (convolution, h[static_cast<size_t> (f)]);
        ASSERT_TRUE (convolution.charger (filtres[prochain++]));

        // Where each filter takes over, and where its fade is over.
        const int changements[] = { taille + 3000, taille + 14000 };
        // Zero means not yet. The first filter keeps 0 in both arrays, as it starts without a
        // fade, and the tracking below therefore passes over it.
        int charge[3] = { 0, 0, 0 }, fini[3] = { 0, 0, 0 };
        auto g = x;
        std::vector<float> d (static_cast<size_t> (n), 0.0f);
        // Delaying the input by 1000 samples delays its convolution as much, so the left channel's
        // expected outputs also serve the right one, read at t - 1000.
        std::copy (x.begin(), x.end() - decalage, d.begin() + decalage);
        std::uniform_int_distribution<int> bloc (1, 3000);
        for (int debut = 0; debut < n;)
        {
            if (prochain < 3 && debut >= changements[prochain - 1] && convolution.peutCharger())
            {
                ASSERT_TRUE (convolution.charger (filtres[prochain]));
                charge[prochain++] = debut;
            }
            const int taillebloc = std::min (n - debut, bloc (generateur));
            float* canaux[] = { g.data() + debut, d.data() + debut };
            convolution.traiter (canaux, cas.canaux, taillebloc);
            debut += taillebloc;
            // The end of a fade is seen only between blocks, so `fini` is the end of the first
            // block after which a load is possible again. Samples between the true end and that
            // point get the looser check.
            if (charge[prochain - 1] > 0 && fini[prochain - 1] == 0 && convolution.peutCharger())
                fini[prochain - 1] = debut;
        }
        // Without these two checks, the comparison could pass with no change of filter having
        // taken place.
        ASSERT_EQ (prochain, 3);
        ASSERT_GT (fini[2], 0);

        for (int c = 0; c < cas.canaux; ++c)
        {
            const auto& sortie = c == 0 ? g : d;
            const int retard = c == 0 ? 0 : decalage;
            for (int t = retard; t < n; ++t)
            {
                int f = 0;
                // Finds the last filter loaded at or before `t`: with loads at 20000 and 31000,
                // sample 25000 gives f = 1.
                while (f < 2 && t >= charge[f + 1])
                    ++f;
                const float nouveau = attendu[static_cast<size_t> (f)][static_cast<size_t> (t - retard)];
                const float y = sortie[static_cast<size_t> (t)];
                if (f == 0 || t >= fini[f])
                {
                    ASSERT_NEAR (y, nouveau, tolerance) << "channel " << c << ", sample " << t << ", filter " << f;
                    continue;
                }
                const float ancien = attendu[static_cast<size_t> (f - 1)][static_cast<size_t> (t - retard)];
                ASSERT_GE (y, std::min (ancien, nouveau) - tolerance) << "channel " << c << ", sample " << t;
                ASSERT_LE (y, std::max (ancien, nouveau) + tolerance) << "channel " << c << ", sample " << t;
            }
        }
    }
}
