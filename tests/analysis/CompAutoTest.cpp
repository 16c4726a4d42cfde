/*
 * Exercises the automatic compressor setting from the bottom up: the bisection search on plain
 * functions, the gain reduction measured piece by piece on synthetic signals, then the complete
 * setting per instrument family. Small helpers build sample vectors that tampon turns into JUCE
 * buffers. reduction returns a pair of figures, while reglerCompresseur returns a line of text and
 * puts its values in a Resultat, which valeurDe reads back by id. Expected figures mostly follow
 * from compressor arithmetic, such as overshoot times (1 - 1/ratio).
 */
#include "analysis/Chercher.h"
#include "analysis/CompAuto.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using melvorn::autoreglage::chercher;
using melvorn::mixauto::Famille;
using namespace quorvane::reglageAuto;

namespace
{

// An empty droite gives a mono buffer. Otherwise it must hold at least as many samples as gauche,
// because the length of gauche alone sets how much is copied from both.
juce::AudioBuffer<float> tampon (const std::vector<float>& gauche, const std::vector<float>& droite = {})
{
    juce::AudioBuffer<float> b (droite.empty() ? 1 : 2, static_cast<int> (gauche.size()));
    b.copyFrom (0, 0, gauche.data(), b.getNumSamples());
    if (! droite.empty())
        b.copyFrom (1, 0, droite.data(), b.getNumSamples());
    return b;
}

std::vector<float> constante (int n, float v)
{
    return std::vector<float> (static_cast<size_t> (n), v);
}

std::vector<float> suite (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

quorvane::ReglagesComp reglagesComp (float seuil, float ratio = 4.0f, float attaque = 0.1f)
{
    quorvane::ReglagesComp r;
    r.actif = true;
    r.seuil = seuil;
    r.ratio = ratio;
    r.attaque = attaque;
    return r;
}

// A float multiple of 0.1 is rarely exact once widened to double. Near 40 the error is about 2e-6,
// which dividing by 0.1 turns into 2e-5, still under the 1e-4 allowed.
bool multiple (double v, double pas)
{
    return std::abs (v / pas - std::round (v / pas)) < 1e-4;
}

// A missing id records a non-fatal failure and yields NaN, which equals nothing, so the caller's
// own checks on the value fail too.
float valeurDe (const melvorn::autoreglage::Resultat& r, const char* id)
{
    for (const auto& [cle, v] : r.valeurs)
        if (cle == id)
            return v;
    ADD_FAILURE() << "pas de " << id;
    return std::numeric_limits<float>::quiet_NaN();
}

melvorn::Mesures mesuresFinies()
{
    melvorn::Mesures m;
    m.crete = 0.0;
    return m;
}

} // namespace

TEST (Chercher, TrouveLeSeuilParBisection)
{
    // The evaluation count pins the cost of the search: the two ends, then 14 halvings unless the
    // ends already settle it, hence 16 or 2. Halving a span of 40 that often leaves about 0.0024,
    // far finer than the 0.1 step. In the rounded case -t / 4 + 0.123 = 4 gives t = -15.508, hence
    // -15.5.
    struct Cas
    {
        const char* nom;
        std::function<double (double)> f;
        double cible;
        double attendu;
        int evaluations;
    };
    const Cas cas[] = {
        { "descendante", [] (double t) { return -t / 4.0; }, 4.0, -16.0, 16 },
        { "montante", [] (double t) { return t + 50.0; }, 30.0, -20.0, 16 },
        { "arrondie au dixieme", [] (double t) { return -t / 4.0 + 0.123; }, 4.0, -15.5, 16 },
        { "cible au bas", [] (double t) { return -t / 4.0; }, 10.0, -40.0, 2 },
        { "cible au-dela du bas", [] (double t) { return -t / 4.0; }, 20.0, -40.0, 2 },
        { "cible au-dela du haut", [] (double t) { return -t / 4.0; }, -1.0, 0.0, 2 },
        { "rien ne comprime", [] (double) { return 0.0; }, 4.0, 0.0, 2 },
    };
    for (const auto& c : cas)
    {
        int evaluations = 0;
        const auto compte = [&] (double t) { ++evaluations; return c.f (t); };
        EXPECT_DOUBLE_EQ (chercher (c.cible, -40.0, 0.0, compte, 14, 0.1), c.attendu) << c.nom;
        EXPECT_EQ (evaluations, c.evaluations) << c.nom;
    }
}

TEST (ReductionAuto, UnDernierMorceauDeMoinsDeLaMoitieNeComptePas)
{
    // 300 ms at 48 kHz are 14400 samples. A first piece too quiet to be compressed, then a loud
    // piece: counted, it halves the mean of the two; uncounted, the mean stays that of the first.
    for (const int dernier : { 7199, 7200 })
    {
        // At 0.01 the first piece sits at -40 dB, 20 dB under the threshold, so it gets no
        // reduction. Half of 14400 is 7200: a tail of 7199 is left out, one of 7200 counts.
        const auto source = tampon (suite (constante (14400, 0.01f), constante (dernier, 1.0f)));
        juce::AudioBuffer<float> travail;
        const auto [pic, moyenne] = reduction (source, travail, 48000.0, reglagesComp (-20.0f));

        EXPECT_EQ (travail.getNumSamples(), source.getNumSamples());
        // Compressed all the same: 0 dB against -20 dB at 4:1 is 15 dB down.
        EXPECT_NEAR (travail.getSample (0, 14400 + dernier - 1), std::pow (10.0f, -15.0f / 20.0f), 1e-3f);
        if (dernier == 7199)
        {
            EXPECT_EQ (pic, 0.0) << dernier;
            EXPECT_EQ (moyenne, 0.0) << dernier;
        }
        else
        {
            // The first figure averages the largest reduction of each counted piece, (0 + 15) / 2
            // = 7.5, rather than keeping the overall maximum of 15. The mean has a looser bound
            // because the attack needs a moment to reach 15 dB.
            EXPECT_NEAR (pic, 15.0 / 2.0, 0.01) << dernier;
            EXPECT_GT (moyenne, 7.0) << dernier;
        }
    }
}

TEST (ReductionAuto, UnMorceauDeCreteExactementUnMilliemeNeComptePas)
{
    struct Cas
    {
        float premier;
        double facteur; // of the loud piece's own reduction
    };
    const auto fort = constante (14400, 1.0f);
    juce::AudioBuffer<float> travail;
    // The silent first piece is not counted, so this reference is the loud piece's reduction,
    // undiluted.
    const auto seul = reduction (tampon (suite (constante (14400, 0.0f), fort)), travail, 48000.0, reglagesComp (-20.0f));
    ASSERT_NEAR (seul.first, 15.0, 0.01);

    // A peak of 0.001 still passes for silence and leaves the reference intact; at 0.0011 the
    // piece counts with no reduction of its own, giving (0 + 15) / 2.
    for (const auto& c : { Cas { 0.001f, 1.0 }, Cas { 0.0011f, 0.5 } })
    {
        auto premier = constante (14400, 0.0f);
        // A single negative sample sets the peak, so the level has to be judged on absolute
        // values.
        premier[100] = -c.premier;
        const auto r = reduction (tampon (suite (premier, fort), suite (premier, fort)), travail, 48000.0,
                                  reglagesComp (-20.0f));
        EXPECT_NEAR (r.first, c.facteur * seul.first, 1e-9) << c.premier;
    }
}

TEST (CompAuto, ChaqueFamilleGardeSonPreset)
{
    struct Cas
    {
        Famille famille;
        float ratio, attaque, relache;
    };
    const Cas cas[] = {
        { Famille::Kick, 4, 25, 80 },     { Famille::CaisseClaire, 4, 10, 100 }, { Famille::Charley, 2, 5, 60 },
        { Famille::Basse, 4, 15, 120 },   { Famille::Sub, 3, 20, 150 },          { Famille::Voix, 4, 5, 80 },
        { Famille::Choeurs, 3, 10, 120 }, { Famille::Lead, 3, 10, 120 },         { Famille::Accords, 2, 30, 200 },
        { Famille::Batterie, 3, 15, 120 }, { Famille::Inconnue, 2, 20, 150 },
    };

    // Decaying bursts: peaks well above the body, as a played part has.
    auto jeu = essai::sinus (180.0, 48000.0, 3 * 48000, 0.8);
    // A burst starts every 12000 samples, a quarter of a second, and shrinks by a factor e per
    // 2000 samples, so it is down to about e^-6, or 0.25 %, when the next begins.
    for (size_t i = 0; i < jeu.size(); ++i)
        jeu[i] *= static_cast<float> (std::exp (-static_cast<double> (i % 12000) / 2000.0));
    const auto capture = tampon (jeu, essai::sinus (181.0, 48000.0, 3 * 48000, 0.5));

    for (const auto& c : cas)
    {
        melvorn::autoreglage::Resultat r;
        const auto item = reglerCompresseur (capture, 2, 48000.0, quorvane::Reglages {}, mesuresFinies(), c.famille, r);
        const char* ids[] = { "compActif", "compSeuil", "compRatio", "compAttaque", "compRelache", "compGain", "compMix" };
        // This must stop the test on failure: the loop below indexes seven entries and would read
        // past a shorter list.
        ASSERT_EQ (r.valeurs.size(), 7u);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ (r.valeurs[i].first, ids[i]);
        EXPECT_EQ (valeurDe (r, "compActif"), 1.0f);
        EXPECT_EQ (valeurDe (r, "compRatio"), c.ratio);
        EXPECT_EQ (valeurDe (r, "compAttaque"), c.attaque);
        EXPECT_EQ (valeurDe (r, "compRelache"), c.relache);
        EXPECT_EQ (valeurDe (r, "compMix"), 100.0f);

        const float seuil = valeurDe (r, "compSeuil");
        const float rattrapage = valeurDe (r, "compGain");
        EXPECT_TRUE (multiple (seuil, 0.1) && seuil >= -40.0f && seuil <= 0.0f) << seuil;
        EXPECT_TRUE (multiple (rattrapage, 0.5) && rattrapage >= 0.0f && rattrapage <= 24.0f) << rattrapage;
        EXPECT_TRUE (item.startsWith ("comp " + juce::String (static_cast<int> (c.ratio)) + juce::String::fromUTF8 (":1 \xe2\x86\x92 ")))
            << item;
        EXPECT_TRUE (item.endsWith (" dB sur les coups")) << item;
    }

    for (const auto f : { Famille::Effets, Famille::Bus })
    {
        melvorn::autoreglage::Resultat r;
        EXPECT_TRUE (reglerCompresseur (capture, 2, 48000.0, quorvane::Reglages {}, mesuresFinies(), f, r).isEmpty());
        EXPECT_TRUE (r.valeurs.empty());
    }
}

TEST (CompAuto, LeSeuilTrouveDonneLaCibleSurLesCretes)
{
    // A steady 1 kHz tone at -10 dB: at 4:1 a reduction of 4 dB needs 16/3 dB of overshoot.
    const auto capture = tampon (essai::sinus (1000.0, 48000.0, 6 * 48000, std::pow (10.0, -0.5)));
    melvorn::autoreglage::Resultat r;
    const auto item = reglerCompresseur (capture, 1, 48000.0, quorvane::Reglages {}, mesuresFinies(), Famille::Basse, r);

    const float seuil = valeurDe (r, "compSeuil");
    EXPECT_NEAR (seuil, -10.0 - 16.0 / 3.0, 0.3);
    EXPECT_EQ (item, juce::String::fromUTF8 ("comp 4:1 \xe2\x86\x92 4 dB sur les coups"));

    // The make-up is the mean reduction at that threshold, to the half decibel.
    juce::AudioBuffer<float> travail;
    // These settings must repeat the Basse preset, or the mean would be that of a different
    // compressor. Doubling before rounding gives half-decibel steps: 3.8 becomes 7.6, then 8, then
    // 4.0.
    auto reglages = reglagesComp (seuil, 4.0f, 15.0f);
    reglages.relache = 120.0f;
    const double moyenne = reduction (capture, travail, 48000.0, reglages).second;
    EXPECT_EQ (valeurDe (r, "compGain"), static_cast<float> (std::round (2.0 * moyenne) / 2.0));
}

TEST (CompAuto, BornesDeLaRecherche)
{
    struct Cas
    {
        const char* nom;
        double niveauDb;
        Famille famille;
        float seuil;
        const char* item;
    };
    // A target out of reach ends at the lowest threshold, where reduction is strongest; a signal
    // that is compressed nowhere in the range ends at the highest. A null item leaves the text and
    // make-up of that row unchecked.
    const Cas cas[] = {
        // Peaks at -34 dB: 6 dB over -40 at most; Voix wants 6 dB of reduction, 4:1 gives 4.5.
        { "cible hors d'atteinte", -34.0, Famille::Voix, -40.0f, nullptr },
        // Peaks at -50 dB are heard but never reach the knee.
        { "rien ne comprime", -50.0, Famille::Accords, 0.0f, "comp 2:1 \xe2\x86\x92 0 dB sur les coups" },
    };
    for (const auto& c : cas)
    {
        const auto capture = tampon (essai::sinus (1000.0, 48000.0, 3 * 48000, std::pow (10.0, c.niveauDb / 20.0)));
        melvorn::autoreglage::Resultat r;
        const auto item = reglerCompresseur (capture, 1, 48000.0, quorvane::Reglages {}, mesuresFinies(), c.famille, r);
        EXPECT_EQ (valeurDe (r, "compSeuil"), c.seuil) << c.nom;
        if (c.item != nullptr)
        {
            EXPECT_EQ (item, juce::String::fromUTF8 (c.item)) << c.nom;
            EXPECT_EQ (valeurDe (r, "compGain"), 0.0f) << c.nom;
        }
    }

    // A capture whose true peak is not a number leaves the compressor alone.
    melvorn::Mesures m;
    m.crete = std::numeric_limits<double>::quiet_NaN();
    melvorn::autoreglage::Resultat r;
    EXPECT_TRUE (reglerCompresseur (tampon (constante (48000, 0.5f)), 1, 48000.0, {}, m, Famille::Kick, r).isEmpty());
    EXPECT_TRUE (r.valeurs.empty());
}
