#include "engine/Convolution.h"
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

const Motif MOTIFS[] = { { "32", 32 }, { "64", 64 }, { "100", 100 }, { "2048", 2048 }, { "5000", 5000 }, { "aleatoire", 0 } };

// Runs a stereo signal through `convolution`, block by block; `avant` sees the position of each block first.
template <typename Avant>
void traiterParBlocs (Convolution& convolution, std::vector<float>& g, std::vector<float>& d, int taille, Avant avant)
{
    std::mt19937 generateur (7);
    std::uniform_int_distribution<int> loi (1, 3000);
    const int n = static_cast<int> (g.size());
    for (int debut = 0; debut < n;)
    {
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
    EXPECT_LT (essai::ecartMax (impulsion (*convolution, 16384), h), 1e-6f);
}

TEST (Convolution, UnNouveauFiltrePrendLaReleveParUnFonduSansTrou)
{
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
            auto autre = filtre (convolution, a);
            EXPECT_FALSE (convolution.peutCharger());
            EXPECT_FALSE (convolution.charger (autre));
        }
    });
    EXPECT_TRUE (convolution.peutCharger());

    // The largest block is 1024 samples: the fade starts within two of them.
    const int finAttendue = changement + 2 * 1024 + fondu;
    int finFondu = 0;
    for (int t = 0; t < n; ++t)
    {
        const float bas = std::min (sortieA[static_cast<size_t> (t)], sortieB[static_cast<size_t> (t)]) - tolerance;
        const float haut = std::max (sortieA[static_cast<size_t> (t)], sortieB[static_cast<size_t> (t)]) + tolerance;
        ASSERT_TRUE (g[static_cast<size_t> (t)] >= bas && g[static_cast<size_t> (t)] <= haut) << "sample " << t;
        if (t < changement)
            ASSERT_NEAR (g[static_cast<size_t> (t)], sortieA[static_cast<size_t> (t)], tolerance) << "sample " << t;
        if (std::abs (g[static_cast<size_t> (t)] - sortieB[static_cast<size_t> (t)]) > tolerance)
            finFondu = t + 1;
    }
    EXPECT_LE (finFondu, finAttendue);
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
            if (enMain == nullptr)
                enMain = std::move (reserve);
            charges += convolution.charger (enMain) ? 1 : 0;
        });
        allocations = compte.nombre();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (charges, 3);
    EXPECT_TRUE (essai::toutFini (g));
}
