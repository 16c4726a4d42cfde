/*
 * Runs the automatic settings calculation from end to end on synthetic captures at 48 kHz and
 * compares the error, the explanation text and the ordered parameter pairs it returns. Small
 * generators build six-second mono signals, stereo copies them onto two channels, and calculer
 * receives them with a rate, a track name, the current settings and an instrument number. The
 * expected pair lists are assembled from helpers in the very order of the result, because the
 * comparison goes index by index. Other tests cover the refusals, a cancelled run, two runs at
 * once and captures holding unusable samples.
 */
#include "analysis/Explication.h"
#include "analysis/ReglageAuto.h"
#include "helpers/Signaux.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using melvorn::autoreglage::Resultat;
using quorvane::reglageAuto::calculer;
using quorvane::reglageAuto::nomDeSortie;

namespace
{

constexpr double TAUX = 48000.0;
// An integer, since it serves as a vector size. It repeats the rate, so a change to TAUX must be
// made here too or the signals no longer last six seconds.
constexpr int SIX_SECONDES = 6 * 48000;

// juce::String reads a plain char pointer as ASCII, so an expected text with accents, arrows or
// guillemets has to be decoded here. The bytes are written as hex escapes, and such an escape
// swallows the hex digits that follow it: a literal must be split before a letter from a to f.
juce::String utf8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

// Pure ASCII, so these two texts can skip utf8.
const juce::String PAS_ASSEZ = "je n'ai pas assez entendu ta piste";
const juce::String TROP_FAIBLE = "ta piste est trop faible : je n'ai rien pu mesurer";

// Both channels carry the same samples, so their mean is the signal itself.
juce::AudioBuffer<float> stereo (const std::vector<float>& x)
{
    juce::AudioBuffer<float> b (2, static_cast<int> (x.size()));
    for (int c = 0; c < 2; ++c)
        b.copyFrom (c, 0, x.data(), b.getNumSamples());
    return b;
}

double temps (size_t i)
{
    return static_cast<double> (i) / TAUX;
}

// A kick: a 45 Hz tone that dies away, twice a second.
std::vector<float> kick()
{
    std::vector<float> x (SIX_SECONDES);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Time restarts every 24000 samples, which gives twelve hits. Half a second holds 22.5
        // cycles of 45 Hz, so a hit ends on a zero crossing, faded to about 1.6 % by exp(-0.5 /
        // 0.12).
        const double t = std::fmod (temps (i), 0.5);
        // Rises from 0 to 1 over the first 2 ms, or 96 samples, then stays at 1.
        const double attaque = std::min (1.0, t / 0.002);
        x[i] = static_cast<float> (0.9 * attaque * std::exp (-t / 0.12) * std::sin (2.0 * essai::pi * 45.0 * t));
    }
    return x;
}

// A bass line of pure low notes, half a second each, with soft edges.
std::vector<float> basse()
{
    const double notes[] = { 55.0, 65.41, 82.41, 98.0 };
    std::vector<float> x (SIX_SECONDES);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = temps (i);
        const double dans = std::fmod (t, 0.5);
        // 0 at both ends of a note and 1 from 20 ms inside. It is squared below, so 10 ms into a
        // note the gain is 0.5 · 0.5 = 0.25.
        const double bord = std::min ({ 1.0, dans / 0.02, (0.5 - dans) / 0.02 });
        // Half-second slots pick the notes in turn: at t = 2.3 s the slot is 4, and 4 % 4 = 0
        // gives 55 Hz again. The sine runs on dans, so its phase restarts with each note, where
        // the edge gain is zero and no click can be heard.
        const double f = notes[static_cast<size_t> (t / 0.5) % 4];
        x[i] = static_cast<float> (0.6 * bord * bord * std::sin (2.0 * essai::pi * f * dans));
    }
    return x;
}

// White noise that grows over the six seconds.
std::vector<float> montee()
{
    auto x = essai::bruit (SIX_SECONDES, 1.0, 7);
    // The gain climbs in a straight line from 0.05 to 0.5, a rise of 20 dB, passing 0.275 at three
    // seconds.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= static_cast<float> (0.05 + 0.45 * temps (i) / 6.0);
    return x;
}

// A voice-like sound: one tone in each band from the low mids up, their shares those of a
// well-balanced lead vocal (-6.9, -2.3, -9.2 and -10.9 dB), spoken in three syllables a second.
std::vector<float> voix()
{
    const double tons[][2] = { { 250.0, -6.9 }, { 800.0, -2.3 }, { 3000.0, -9.2 }, { 9000.0, -10.9 } };
    std::vector<float> x (SIX_SECONDES);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = temps (i);
        double v = 0.0;
        // The shares are powers, hence the root: -6.9 dB is a power of 0.204 and an amplitude of
        // 0.452. The four powers add up to about 1.
        for (const auto& ton : tons)
            v += std::sqrt (std::pow (10.0, ton[1] / 10.0)) * std::sin (2.0 * essai::pi * ton[0] * t);
        // Squaring the sine gives three peaks a second although its own frequency is 1.5 Hz. The
        // envelope moves between 0.4 and 1, and with the factor 0.3 the samples stay below 0.56,
        // clear of full scale.
        const double syllabe = std::sin (essai::pi * 3.0 * t);
        x[i] = static_cast<float> (0.3 * (0.4 + 0.6 * syllabe * syllabe) * v);
    }
    return x;
}

// A steady 1 kHz tone under a 300 Hz tone that swells by 12 dB a quarter of the time, in runs of
// 42 ms: a band that sticks out only at moments.
std::vector<float> gonflement()
{
    std::vector<float> x (SIX_SECONDES);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = temps (i);
        // Windows of 1008 samples last 21 ms; two loud ones and six soft ones make a cycle of 168
        // ms. From 0.1 to 0.4 is a factor of 4, or 12 dB.
        const double bas = (i / 1008) % 8 < 2 ? 0.4 : 0.1;
        x[i] = static_cast<float> (bas * std::sin (2.0 * essai::pi * 300.0 * t) + 0.3 * std::sin (2.0 * essai::pi * 1000.0 * t));
    }
    return x;
}

// Marks a pair whose name and place are checked but whose value is not. NaN differs from itself,
// so it must be found with std::isnan before any comparison.
const float LIBRE = std::numeric_limits<float>::quiet_NaN();

// The compressor pairs in the order the result lists them. Threshold and gain stay free; ratio,
// attack and release change with the family.
std::vector<std::pair<juce::String, float>> comp (float ratio, float attaque, float relache)
{
    return { { "compActif", 1.0f }, { "compSeuil", LIBRE }, { "compRatio", ratio }, { "compAttaque", attaque },
             { "compRelache", relache }, { "compGain", LIBRE }, { "compMix", 100.0f } };
}

// The first list comes in by value, so it can be extended without touching the shared constants;
// the second is copied behind it.
std::vector<std::pair<juce::String, float>> suite (std::vector<std::pair<juce::String, float>> a,
                                                    const std::vector<std::pair<juce::String, float>>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Every pair names one of the plug-in's parameters, within its range, and none of those the
// automatic settings never touch.
void verifierLesParametres (const Resultat& r, const QuorvaneProcessor& processeur)
{
    const juce::StringArray intouchables { "volume",      "coupeHaut",   "penteHaut",  "graveFreq",    "graveGain",
                                           "cloche3Freq", "cloche3Gain", "cloche3Q",   "cloche3Dyn",   "cloche3Seuil",
                                           "phase",       "pan",         "instrument" };
    for (const auto& [id, v] : r.valeurs)
    {
        EXPECT_FALSE (intouchables.contains (id)) << id;
        const auto* p = processeur.parametres.getParameter (id);
        // Leaves this helper but not the calling test, and keeps a null pointer from being read
        // below. gtest allows ASSERT only in functions that return void, so the return type must
        // stay as it is.
        ASSERT_NE (p, nullptr) << id;
        // A NaN fails here as well, since it compares false with both ends of the range. These
        // bounds also cover the values that the expected lists leave free.
        EXPECT_GE (v, p->getNormalisableRange().start) << id;
        EXPECT_LE (v, p->getNormalisableRange().end) << id;
    }
}

} // namespace

TEST (ReglageAuto, NomsDeSortie)
{
    // Case and outer spaces do not matter, the word may stand at either end of the name, and a
    // number may touch it, as in "Out1 L".
    for (const char* nom : { "Master Bus", " OUT ", "out 3", "Out1 L", "Stereo Out", "Guitar output", "ST OUT", "out" })
        EXPECT_TRUE (nomDeSortie (nom)) << nom;
    // "out" inside a longer word does not count, at its start or at its end, and an empty name is
    // no output.
    for (const char* nom : { "Outro", "Scout", "Shout 2", "", "Outline" })
        EXPECT_FALSE (nomDeSortie (nom)) << nom;
}

TEST (ReglageAuto, LesVerificationsEtLeursTextes)
{
    // Exactly one second, the shortest capture accepted at this rate; the next buffer is one
    // sample short of it.
    const auto seconde = stereo (essai::sinus (440.0, TAUX, 48000, 0.5));
    const auto presque = stereo (essai::sinus (440.0, TAUX, 47999, 0.5));
    // A new AudioBuffer holds undefined samples, so it has to be cleared to be silent. The lambda
    // lets the finished buffer be const.
    const auto silence = [] { juce::AudioBuffer<float> b (2, 48000); b.clear(); return b; }();
    // Long enough in samples, so only the missing channels can be the reason for its refusal.
    const juce::AudioBuffer<float> sansCanal (0, 48000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto nePasToucher = utf8 ("l'instrument est r\xc3\xa9gl\xc3\xa9 sur \xc2\xab Ne pas toucher \xc2\xbb");
    const auto sortie = utf8 ("il r\xc3\xa8gle une piste (kick, basse, voix\xe2\x80\xa6) ; sur la sortie, c'est le mix "
                              "automatique d'Keltrova qui r\xc3\xa8gle Quorvane");

    struct Cas
    {
        const char* nom;
        // A reference, so the rows share the buffers above, which must outlive the table.
        const juce::AudioBuffer<float>& capture;
        double taux;
        const char* piste;
        // 0 leaves the family to the name and the sound, while a choice made by the user is
        // another number: in these tests 5 is the bass, 7 the voice and 12 forbids any change.
        int instrument;
        juce::String erreur;
    };
    // The rows also fix the order of the checks: length comes before the instrument (47999 samples
    // with 12 still count as too short), and instrument 12 before the output name. At 0.5 Hz the
    // 48000 samples would last 96000 seconds, so a test on duration alone would let that rate
    // through.
    const Cas cas[] = {
        { "taux nul", seconde, 0.0, "Bass", 0, PAS_ASSEZ },
        { "taux negatif", seconde, -48000.0, "Bass", 0, PAS_ASSEZ },
        { "taux sous 1 Hz", seconde, 0.5, "Bass", 0, PAS_ASSEZ },
        { "taux infini", seconde, inf, "Bass", 0, PAS_ASSEZ },
        { "taux non nombre", seconde, nan, "Bass", 0, PAS_ASSEZ },
        { "aucun canal", sansCanal, TAUX, "Bass", 0, PAS_ASSEZ },
        { "47999 echantillons", presque, TAUX, "Bass", 0, PAS_ASSEZ },
        { "48000 echantillons de silence", silence, TAUX, "Bass", 0, TROP_FAIBLE },
        { "ne pas toucher avant le nom", seconde, TAUX, "Master", 12, nePasToucher },
        { "sortie", seconde, TAUX, " OUT ", 0, sortie },
        { "trop court avant ne pas toucher", presque, TAUX, "Master", 12, PAS_ASSEZ },
    };
    for (const auto& c : cas)
    {
        // A refusal must come back with no pairs and no explanation, so that a caller has nothing
        // to apply.
        const auto r = calculer (c.capture, c.taux, c.piste, {}, c.instrument);
        EXPECT_EQ (r.erreur, c.erreur) << c.nom;
        EXPECT_TRUE (r.valeurs.empty()) << c.nom;
        EXPECT_TRUE (r.texte.isEmpty()) << c.nom;
    }

    // One second of sound passes every check.
    EXPECT_EQ (calculer (seconde, TAUX, "Outro", {}, 0).erreur, "");
}

namespace
{

struct Piste
{
    const char* nom;
    // A function rather than samples: the signal is built only when its row runs.
    std::vector<float> (*signal)();
    int instrument;
    std::vector<std::pair<juce::String, float>> pairesEq;
    // Empty when the compressor is to be left alone; the result then ends with the EQ pairs.
    std::vector<std::pair<juce::String, float>> pairesComp;
    const char* explication;
};

// A neutral band is still listed, with gain 0 and Dynamic off, but without frequency or Q.
const std::vector<std::pair<juce::String, float>> CLOCHE2_ET_AIR_NEUTRES { { "cloche2Gain", 0.0f },
                                                                           { "cloche2Dyn", 0.0f },
                                                                           { "aiguGain", 0.0f } };
const std::vector<std::pair<juce::String, float>> CLOCHE1_NEUTRE { { "cloche1Gain", 0.0f }, { "cloche1Dyn", 0.0f } };
// An active bell adds its frequency and Q. No threshold follows, because that pair belongs to a
// bell with Dynamic on.
const std::vector<std::pair<juce::String, float>> CLOCHE1_PLUS_2 { { "cloche1Freq", 300.0f },
                                                                   { "cloche1Q", 1.2f },
                                                                   { "cloche1Gain", 2.0f },
                                                                   { "cloche1Dyn", 0.0f } };

// A real cut comes with its slope. Rows that expect 20 Hz list "coupeBas" alone, and their
// explanation names no cut.
std::vector<std::pair<juce::String, float>> coupe (float f)
{
    return { { "coupeBas", f }, { "penteBas", 1.0f } };
}

// Keeps the order of the result: low cut, first bell, then second bell and air.
std::vector<std::pair<juce::String, float>> eq (std::vector<std::pair<juce::String, float>> debut,
                                                 const std::vector<std::pair<juce::String, float>>& cloche1)
{
    return suite (suite (std::move (debut), cloche1), CLOCHE2_ET_AIR_NEUTRES);
}

} // namespace

TEST (ReglageAuto, CalculsCompletsSurDesPistesDEssai)
{
    // The expected lines follow from the rules: a kick keeps its 25 Hz cut; a pure low line lacks
    // low mids against the learnt bass balance (+2 dB at 300 Hz, the most the rule gives); noise
    // named as an effect gets the effects' 150 Hz cut and no compressor; a voice already at the
    // learnt balance only gets its 90 Hz cut. Each compressor reaches its family's target.
    const Piste pistes[] = {
        { "Kick In", kick, 0, eq (coupe (25.0f), CLOCHE1_NEUTRE), comp (4, 25, 80),
          "Kick : coupe-bas 25 Hz, comp 4:1 \xe2\x86\x92 4 dB sur les coups" },
        { "Bass", basse, 0, eq ({ { "coupeBas", 20.0f } }, CLOCHE1_PLUS_2), comp (4, 15, 120),
          "Basse : +2 dB \xc3\xa0 300 Hz, comp 4:1 \xe2\x86\x92 4 dB sur les coups" },
        { "FX Riser", montee, 0, eq (coupe (150.0f), CLOCHE1_NEUTRE), {},
          "Effets : coupe-bas 150 Hz, comp laiss\xc3\xa9 tel quel" },
        { "Lead Vox", voix, 0, eq (coupe (90.0f), CLOCHE1_NEUTRE), comp (4, 5, 80),
          "Voix : coupe-bas 90 Hz, comp 4:1 \xe2\x86\x92 6 dB sur les coups" },
        // The bus words go before the family is read; a bus without a family is heard.
        { "Bus Kick", kick, 0, eq (coupe (25.0f), CLOCHE1_NEUTRE), comp (4, 25, 80),
          "Kick : coupe-bas 25 Hz, comp 4:1 \xe2\x86\x92 4 dB sur les coups" },
        { "Bus 1", kick, 0, eq ({ { "coupeBas", 20.0f } }, CLOCHE1_PLUS_2), comp (3, 20, 150),
          "Sub / 808 (d'apr\xc3\xa8s le son) : +2 dB \xc3\xa0 300 Hz, comp 3:1 \xe2\x86\x92 3 dB sur les coups" },
        // The user's choice goes before an output name.
        { "Master", basse, 5, eq ({ { "coupeBas", 20.0f } }, CLOCHE1_PLUS_2), comp (4, 15, 120),
          "Basse : +2 dB \xc3\xa0 300 Hz, comp 4:1 \xe2\x86\x92 4 dB sur les coups" },
    };

    // Built only for its parameter ranges; it processes no audio here.
    const QuorvaneProcessor processeur;
    for (const auto& p : pistes)
    {
        const auto r = calculer (stereo (p.signal()), TAUX, p.nom, {}, p.instrument);
        ASSERT_EQ (r.erreur, "") << p.nom;
        EXPECT_EQ (r.texte, utf8 (p.explication)) << p.nom;
        verifierLesParametres (r, processeur);

        // For "Kick In" this makes 2 + 2 + 3 EQ pairs and 7 compressor pairs, 14 in all; "FX
        // Riser" stops at 7. The size is asserted first because the loop below indexes both lists.
        const auto attendu = suite (p.pairesEq, p.pairesComp);
        ASSERT_EQ (r.valeurs.size(), attendu.size()) << p.nom;
        for (size_t i = 0; i < attendu.size(); ++i)
        {
            EXPECT_EQ (r.valeurs[i].first, attendu[i].first) << p.nom;
            if (! std::isnan (attendu[i].second))
                EXPECT_FLOAT_EQ (r.valeurs[i].second, attendu[i].second) << p.nom << " " << attendu[i].first;
        }
    }
}

TEST (ReglageAuto, LesBandesQueLeResultatRegleNeComptentPasDansLaMesure)
{
    const auto capture = stereo (basse());
    quorvane::Reglages actuels;
    actuels.volume = -20.0f;
    // If this cut were applied before measuring, it would remove most of a line whose notes lie
    // between 55 and 98 Hz, and the result would change.
    actuels.coupeBas = 400.0f;
    actuels.cloches[0].gain = -12.0f;
    actuels.cloches[0].dynamique = true;
    actuels.cloches[1].gain = 9.0f;
    actuels.aiguGain = 12.0f;

    const auto neutre = calculer (capture, TAUX, "Bass", {}, 0);
    const auto r = calculer (capture, TAUX, "Bass", actuels, 0);
    EXPECT_EQ (r.texte, neutre.texte);
    // Exact equality, which includes the compressor's threshold and gain that the table of tracks
    // leaves free.
    EXPECT_EQ (r.valeurs, neutre.valeurs);
}

TEST (ReglageAuto, DeuxCalculsEnMemeTempsNeSeGenentPas)
{
    const auto a = stereo (basse());
    const auto b = stereo (voix());
    // Results of runs made alone, taken before the second thread exists, serve as the reference.
    const auto seulA = calculer (a, TAUX, "Bass", {}, 0);
    const auto seulB = calculer (b, TAUX, "Lead Vox", {}, 0);

    Resultat ensembleA, ensembleB;
    // Two different tracks, so that state shared between the runs would show up as a changed
    // result. Each thread writes its own Resultat, and the join must come before either is
    // compared.
    std::thread fil ([&] { ensembleA = calculer (a, TAUX, "Bass", {}, 0); });
    ensembleB = calculer (b, TAUX, "Lead Vox", {}, 0);
    fil.join();

    EXPECT_EQ (ensembleA.valeurs, seulA.valeurs);
    EXPECT_EQ (ensembleA.texte, seulA.texte);
    EXPECT_EQ (ensembleB.valeurs, seulB.valeurs);
    EXPECT_EQ (ensembleB.texte, seulB.texte);
}

TEST (ReglageAuto, UnCalculAbandonneNeRendRienAAppliquer)
{
    // Already set before the call, so the outcome does not depend on timing. The error text is
    // what tells an abandoned run from an empty success.
    const std::atomic<bool> annule { true };
    const auto r = calculer (stereo (voix()), TAUX, "Lead Vox", {}, 0, &annule);
    EXPECT_TRUE (r.valeurs.empty());
    EXPECT_TRUE (r.texte.isEmpty());
    EXPECT_FALSE (r.erreur.isEmpty());
}

TEST (ReglageAuto, UneClocheDynamiqueDonneCinqPairesFiniesParSonSeuil)
{
    const auto r = calculer (stereo (gonflement()), TAUX, "Lead Vox", {}, 0);
    ASSERT_EQ (r.erreur, "");

    // The fixed indices below rest on this order: 2 to 6 are the first bell and 10 is Dynamic of
    // the second. The threshold at 6 exists only while the first bell is dynamic; without it the
    // later pairs would move up by one.
    const juce::StringArray ordre { "coupeBas", "penteBas", "cloche1Freq", "cloche1Q", "cloche1Gain", "cloche1Dyn",
                                    "cloche1Seuil", "cloche2Freq", "cloche2Q", "cloche2Gain", "cloche2Dyn" };
    ASSERT_GE (r.valeurs.size(), static_cast<size_t> (ordre.size()));
    for (int i = 0; i < ordre.size(); ++i)
        EXPECT_EQ (r.valeurs[static_cast<size_t> (i)].first, ordre[i]);

    const float gain = r.valeurs[4].second, seuil = r.valeurs[6].second;
    EXPECT_EQ (r.valeurs[2].second, 300.0f);
    EXPECT_FLOAT_EQ (r.valeurs[3].second, 1.2f);
    // A cut of 0.25 dB or less is not tested for Dynamic, so a dynamic bell must cut more than
    // that.
    EXPECT_LT (gain, -0.25f);
    EXPECT_EQ (r.valeurs[5].second, 1.0f);
    // The threshold sits on a half-dB step: -20.5 doubles to -41 and leaves no remainder, while
    // -20.3 would leave -0.6.
    EXPECT_EQ (std::fmod (seuil * 2.0f, 1.0f), 0.0f);
    EXPECT_TRUE (seuil >= -60.0f && seuil <= 0.0f) << seuil;
    // The second bell does not swell: four pairs, Dynamic off.
    EXPECT_EQ (r.valeurs[10].second, 0.0f);

    // Built from the gain and threshold just returned, so the text is held to the pairs without
    // fixing either number here.
    const auto item = quorvane::reglageAuto::dbSigne (gain) + utf8 (" \xc3\xa0 300 Hz en Dynamic (d\xc3\xa8s ")
                      + quorvane::reglageAuto::dbSigne (seuil) + ")";
    EXPECT_TRUE (r.texte.contains (item)) << r.texte;
}

TEST (ReglageAuto, UneFamilleInconnueNeVientJamaisDuNom)
{
    // "Audio 7" names no family and the sound gives none either.
    const auto capture = stereo (gonflement());
    // The mention "d'après le son" marks a family taken from the sound; it must vanish once the
    // user has chosen one.
    EXPECT_TRUE (calculer (capture, TAUX, "Audio 7", {}, 0).texte.startsWith (utf8 ("Instrument (d'apr\xc3\xa8s le son) : ")));
    // Chosen by the user, a family is taken as read from the name.
    EXPECT_TRUE (calculer (capture, TAUX, "Audio 7", {}, 7).texte.startsWith ("Voix : "));
}

TEST (ReglageAuto, LesEchantillonsNonFinisComptentCommeDuSilence)
{
    // A burst from a faulty source upstream must not turn into settings: the capture reads as
    // if those samples were silent, whether they are not finite or far beyond any audio.
    const std::vector<float> rafales[] = {
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() },
        { 1000.0f, -1000.0f },
        { 1.0e30f, -std::numeric_limits<float>::max() },
    };
    const std::pair<const char*, std::vector<float> (*)()> pistes[] = { { "Lead Vox", voix }, { "Bass", basse }, { "Lead Vox", gonflement } };
    for (const auto& rafale : rafales)
        for (const auto& [nom, signal] : pistes)
        {
            auto sale = signal();
            auto propre = sale;
            // The 30 samples start just after two seconds. 30 divides by 2 and by 3, so the values
            // of a burst all occur equally often.
            for (size_t i = 100000; i < 100030; ++i)
            {
                sale[i] = rafale[i % rafale.size()];
                propre[i] = 0.0f;
            }
            const auto attendu = calculer (stereo (propre), TAUX, nom, {}, 0);
            const auto r = calculer (stereo (sale), TAUX, nom, {}, 0);
            ASSERT_EQ (attendu.erreur, "") << nom;
            EXPECT_EQ (r.erreur, "") << nom << " " << rafale[0];
            EXPECT_EQ (r.texte, attendu.texte) << nom << " " << rafale[0];
            // A NaN that slipped into the settings would fail here too, as it never equals itself.
            EXPECT_EQ (r.valeurs, attendu.valeurs) << nom << " " << rafale[0];
            // A burst of 30 samples in six seconds changes nothing that the result shows.
            EXPECT_EQ (r.valeurs, calculer (stereo (signal()), TAUX, nom, {}, 0).valeurs) << nom << " " << rafale[0];
        }
}
