/*
 * Pins what the processor publishes to a host: the parameter table with its order, ranges, skews
 * and defaults, the texts that values are shown as, and the values that typed texts are read as.
 * ATTENDUS holds the expected table, and the fixture builds a QuorvaneProcessor whose parameters
 * are compared with it row by row. Later tests reach the same parameters, by id or in a loop, and
 * go from value to text and back. The rounding test needs no processor and calls the functions of
 * quorvane::textes directly.
 */
#include "processor/Parametres.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// One expected row, in real units rather than the 0 to 1 scale hosts use. For a choice or a
// switch, debut and fin are the first and last index, and pas and centre are not checked.
struct Attendu
{
    const char* id;
    const char* nom;
    char genre; // 'f' float, 'c' choice, 'b' switch
    // A pas of 0 stands for a range without steps. centre is the value that must sit at 0.5 on the
    // normalised scale.
    float debut, fin, pas, centre, defaut;
    const char* label;
};

// Marks a row whose range is linear, with a skew of 1. Zero can serve as the mark because no
// skewed row has its centre at 0; a new one that did would be checked as linear.
constexpr float sansCentre = 0.0f;

// Host order; the skew is derived from the centre independently below.
const Attendu ATTENDUS[] = {
    { "volume", "Volume", 'f', -48, 12, 0.1f, -6, 0, "dB" },
    { "coupeBas", "Low Cut", 'f', 20, 1000, 0, 140, 20, "" },
    { "penteBas", "Low Cut Slope", 'c', 0, 1, 0, sansCentre, 0, "" },
    { "coupeHaut", "High Cut", 'f', 1000, 20000, 0, 4500, 20000, "" },
    { "penteHaut", "High Cut Slope", 'c', 0, 1, 0, sansCentre, 0, "" },
    { "graveFreq", "Low Shelf Freq", 'f', 30, 500, 0, 120, 100, "" },
    { "graveGain", "Low Shelf Gain", 'f', -15, 15, 0.1f, sansCentre, 0, "dB" },
    { "cloche1Freq", "Bell 1 Freq", 'f', 30, 18000, 0, 735, 250, "" },
    { "cloche1Gain", "Bell 1 Gain", 'f', -15, 15, 0.1f, sansCentre, 0, "dB" },
    { "cloche1Q", "Bell 1 Q", 'f', 0.3f, 8, 0, 1.55f, 1, "" },
    { "cloche2Freq", "Bell 2 Freq", 'f', 30, 18000, 0, 735, 1000, "" },
    { "cloche2Gain", "Bell 2 Gain", 'f', -15, 15, 0.1f, sansCentre, 0, "dB" },
    { "cloche2Q", "Bell 2 Q", 'f', 0.3f, 8, 0, 1.55f, 1, "" },
    { "cloche3Freq", "Bell 3 Freq", 'f', 30, 18000, 0, 735, 4000, "" },
    { "cloche3Gain", "Bell 3 Gain", 'f', -15, 15, 0.1f, sansCentre, 0, "dB" },
    { "cloche3Q", "Bell 3 Q", 'f', 0.3f, 8, 0, 1.55f, 1, "" },
    { "aiguFreq", "High Shelf Freq", 'f', 1500, 18000, 0, 5200, 8000, "" },
    { "aiguGain", "High Shelf Gain", 'f', -15, 15, 0.1f, sansCentre, 0, "dB" },
    { "phase", "Phase", 'c', 0, 1, 0, sansCentre, 0, "" },
    { "compActif", "Comp", 'b', 0, 1, 0, sansCentre, 0, "" },
    { "compSeuil", "Threshold", 'f', -40, 0, 0.1f, sansCentre, -18, "dB" },
    { "compRatio", "Ratio", 'f', 1, 20, 0, 4, 4, "" },
    { "compAttaque", "Attack", 'f', 0.1f, 100, 0, 10, 10, "ms" },
    { "compRelache", "Release", 'f', 10, 1000, 1, 120, 120, "ms" },
    { "compGain", "Make-Up", 'f', 0, 24, 0.1f, sansCentre, 0, "dB" },
    { "compMix", "Mix", 'f', 0, 100, 1, sansCentre, 100, "%" },
    { "cloche1Dyn", "Bell 1 Dynamic", 'b', 0, 1, 0, sansCentre, 0, "" },
    { "cloche1Seuil", "Bell 1 Threshold", 'f', -60, 0, 0.1f, sansCentre, -30, "dB" },
    { "cloche2Dyn", "Bell 2 Dynamic", 'b', 0, 1, 0, sansCentre, 0, "" },
    { "cloche2Seuil", "Bell 2 Threshold", 'f', -60, 0, 0.1f, sansCentre, -30, "dB" },
    { "cloche3Dyn", "Bell 3 Dynamic", 'b', 0, 1, 0, sansCentre, 0, "" },
    { "cloche3Seuil", "Bell 3 Threshold", 'f', -60, 0, 0.1f, sansCentre, -30, "dB" },
    { "pan", "Pan", 'f', -100, 100, 1, sansCentre, 0, "" },
    { "instrument", "Instrument", 'c', 0, 12, 0, sansCentre, 0, "" },
};

class ParametresTest : public ::testing::Test
{
protected:
    // Finds a parameter by its string id, so its callers do not depend on the host order. The id
    // has to be one of those in ATTENDUS.
    juce::RangedAudioParameter& parametre (const char* id)
    {
        auto* p = processeur.parametres.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    juce::String texte (const char* id, float valeur)
    {
        auto& p = parametre (id);
        return p.getText (p.convertTo0to1 (valeur), 0);
    }

    QuorvaneProcessor processeur;
};

} // namespace

TEST_F (ParametresTest, LaTableDesHotesEstCelleDuContrat)
{
    const auto& liste = processeur.getParameters();
    // Stops here on a different count, because the loop below uses the host's index to read
    // ATTENDUS.
    ASSERT_EQ (liste.size(), static_cast<int> (std::size (ATTENDUS)));

    for (int i = 0; i < liste.size(); ++i)
    {
        const auto& a = ATTENDUS[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (liste[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (a.id);
        EXPECT_EQ (p->getParameterID(), a.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), a.nom);
        EXPECT_EQ (p->getLabel(), a.label);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        const auto& plage = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (plage.start, a.debut);
        EXPECT_FLOAT_EQ (plage.end, a.fin);
        // The default is kept normalised, so the range turns it back into real units first. For
        // volume, 0 dB is kept as about 0.648.
        EXPECT_FLOAT_EQ (plage.convertFrom0to1 (p->getDefaultValue()), a.defaut);

        switch (a.genre)
        {
            case 'f':
            {
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                EXPECT_FLOAT_EQ (plage.interval, a.pas);
                // The range maps a proportion x to x to the power skew, so the centre lands on 0.5
                // when the skew is log 0.5 / log x. For volume, x is (-6 + 48) / 60 = 0.7 and the
                // skew about 1.943.
                const double biais = a.centre != sansCentre
                                         ? std::log (0.5) / std::log ((a.centre - a.debut) / (double) (a.fin - a.debut))
                                         : 1.0;
                EXPECT_NEAR (plage.skew, biais, 1e-6);
                EXPECT_FALSE (plage.symmetricSkew);
                break;
            }
            case 'c':
                ASSERT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
                // Choices are indexed from 0, so a last index of 12 for instrument means 13
                // entries.
                EXPECT_EQ (p->getNumSteps(), static_cast<int> (a.fin) + 1);
                break;
            default:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
        }
    }
}

TEST_F (ParametresTest, LesBiaisSontCeuxAnnonces)
{
    // Fixed figures, unlike the formula in the table test: a centre changed both in ATTENDUS and
    // in the processor would pass there and still fail here.
    const std::pair<const char*, double> biais[] = {
        { "volume", 1.943358 },    { "coupeBas", 0.3300605 }, { "coupeHaut", 0.4097399 }, { "graveFreq", 0.4193463 },
        { "cloche1Freq", 0.2140492 }, { "cloche2Q", 0.381253 }, { "aiguFreq", 0.4636351 }, { "compRatio", 0.3755213 },
        { "compAttaque", 0.2998515 }, { "compRelache", 0.3154649 },
    };
    for (const auto& [id, attendu] : biais)
        EXPECT_NEAR (parametre (id).getNormalisableRange().skew, attendu, 1e-6) << id;
}

TEST_F (ParametresTest, LesChoixPortentLeursTextes)
{
    // A choice is set by its index, so the order of the texts matters as much as their wording: 5
    // has to stay "Bass" and 12 "Ne pas toucher".
    auto& instrument = dynamic_cast<juce::AudioParameterChoice&> (parametre ("instrument"));
    const juce::StringArray attendus { "Auto", "Kick", "Snare / Clap", "Hi-Hat / Percs", "Drums", "Bass", "808 / Sub",
                                       "Lead Vocal", "Backing Vocals", "Lead / Guitar / Synth", "Keys / Pads / Chords", "FX",
                                       "Ne pas toucher" };
    EXPECT_EQ (instrument.choices, attendus);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parametre ("phase")).choices,
               juce::StringArray ({ "Zero Latency", "Linear Phase" }));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parametre ("penteHaut")).choices,
               juce::StringArray ({ "12 dB/oct", "24 dB/oct" }));
}

TEST (TextesDesParametres, AuxBordsDesArrondis)
{
    using namespace quorvane::textes;
    struct Cas
    {
        juce::String (*fonction) (float, int);
        float valeur;
        const char* attendu;
    };
    // The rows sit around the changes of format. 999.5 gives "1000 Hz", being below the kHz limit,
    // yet 999.99994, one float step under 1000, already reads "1.00 kHz". Halves go to the even
    // integer in arrondi and pan: 2.5 gives "2" and 1.5 gives "R 2". niveau shows no plus on a
    // value that rounds to zero, and NaN or infinity gives a zero or centre text.
    const Cas cas[] = {
        { hz, 999.4f, "999 Hz" },     { hz, 999.5f, "1000 Hz" },     { hz, 1000.0f, "1.00 kHz" },
        { hz, 9999.0f, "10.00 kHz" }, { hz, 10000.0f, "10.0 kHz" },  { hz, 18000.0f, "18.0 kHz" },
        { hz, 30.0f, "30 Hz" },       { hz, 999.99994f, "1.00 kHz" }, { hz, 9999.999f, "10.0 kHz" },       { coupeBas, 20.0f, "Off" },    { coupeBas, 20.5f, "Off" },
        { coupeBas, 21.0f, "21 Hz" }, { coupeHaut, 19500.0f, "Off" }, { coupeHaut, 20000.0f, "Off" },
        { coupeHaut, 19499.0f, "19.5 kHz" }, { niveau, 0.0f, "0.0" }, { niveau, 3.0f, "+3.0" },
        { niveau, -3.0f, "-3.0" },    { niveau, 0.04f, "0.0" },      { niveau, -0.04f, "-0.0" },
        { niveau, 0.05f, "+0.1" },    { attaque, 9.9f, "9.9" },      { attaque, 9.95f, "10" },
        { attaque, 100.0f, "100" },   { attaque, 0.1f, "0.1" },      { ratio, 4.0f, "4.0:1" },
        { facteurQ, 1.0f, "1.00" },   { arrondi, 100.0f, "100" },    { arrondi, 120.0f, "120" },
        { arrondi, 2.5f, "2" },       { seuil, -18.0f, "-18.0" },    { pan, 0.0f, "C" },
        { pan, 0.5f, "C" },           { pan, 1.5f, "R 2" },          { pan, -100.0f, "L 100" },
        { pan, 100.0f, "R 100" },     { pan, -0.5f, "C" },           { pan, NAN, "C" },
        { hz, NAN, "0 Hz" },          { arrondi, INFINITY, "0" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (c.fonction (c.valeur, 0), juce::String (c.attendu)) << c.valeur;
}

TEST_F (ParametresTest, UneInstanceNeuveAnnonceSesDefauts)
{
    EXPECT_EQ (parametre ("volume").getCurrentValueAsText(), "0.0");
    EXPECT_EQ (parametre ("coupeBas").getCurrentValueAsText(), "Off");
    EXPECT_EQ (parametre ("coupeHaut").getCurrentValueAsText(), "Off");
    // The default of 1000 Hz lies right on the change from Hz to kHz. The skewed range may give it
    // back a hair lower, and the text must not turn into "1000 Hz".
    EXPECT_EQ (parametre ("cloche2Freq").getCurrentValueAsText(), "1.00 kHz");
    EXPECT_EQ (parametre ("cloche3Freq").getCurrentValueAsText(), "4.00 kHz");
    EXPECT_EQ (parametre ("compRatio").getCurrentValueAsText(), "4.0:1");
    EXPECT_EQ (parametre ("compMix").getCurrentValueAsText(), "100");
    EXPECT_EQ (parametre ("pan").getCurrentValueAsText(), "C");
    EXPECT_EQ (parametre ("phase").getCurrentValueAsText(), "Zero Latency");
    EXPECT_EQ (parametre ("instrument").getCurrentValueAsText(), "Auto");
}

// A host that turns typed text into a value must land on the value that text shows.
TEST_F (ParametresTest, ChaqueTexteRedonneSaValeur)
{
    for (auto* brut : processeur.getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (brut);
        SCOPED_TRACE (p.getParameterID().toStdString());
        // 1/64 is exact in binary, so the sum meets 1.0 exactly and the top of the range is the
        // 65th and last point.
        for (float v = 0.0f; v <= 1.0f; v += 1.0f / 64.0f)
        {
            const auto t = p.getText (v, 0);
            // Texts are compared rather than values: a text is rounded, so the value read from it
            // may differ from v and need only show the same text again.
            EXPECT_EQ (p.getText (p.getValueForText (t), 0), t);
        }
    }
}

TEST_F (ParametresTest, LesTextesSaisisSontCompris)
{
    struct Cas
    {
        const char* id;
        const char* saisie;
        float attendu;
    };
    // The unit may be left out and a k multiplies by a thousand, so "5k" is 5000. "Off" is the
    // open end of each cut, 20 for the low one and 20000 for the high one. L makes a pan negative,
    // and a choice takes its text or its index.
    const Cas cas[] = {
        { "coupeHaut", "Off", 20000.0f },   { "coupeHaut", "off", 20000.0f },    { "coupeBas", "Off", 20.0f },
        { "coupeBas", "80", 80.0f },        { "coupeBas", "80 Hz", 80.0f },      { "coupeHaut", "12.5 kHz", 12500.0f },
        { "coupeHaut", "5k", 5000.0f },     { "cloche2Freq", "2.50 kHz", 2500.0f }, { "volume", "+3.0", 3.0f },
        { "volume", "-6 dB", -6.0f },       { "compRatio", "4.0:1", 4.0f },      { "compRatio", "8", 8.0f },
        { "pan", "C", 0.0f },               { "pan", "L 30", -30.0f },           { "pan", "R 45", 45.0f },
        { "pan", "-20", -20.0f },           { "phase", "Linear Phase", 1.0f },   { "phase", "1", 1.0f },
        { "instrument", "bass", 5.0f },     { "instrument", "12", 12.0f },       { "penteBas", "24 dB/oct", 1.0f },
        { "compActif", "On", 1.0f },        { "compAttaque", "0.5", 0.5f },      { "compMix", "50 %", 50.0f },
        // Numbers beyond what the framework's reader or an int holds are clamped, never wrapped.
        { "volume", "1e99999999999", 0.0f }, { "volume", "-1e30", -48.0f },     { "instrument", "99999999999", 12.0f },
        { "instrument", "-1e300", 0.0f },   { "pan", "L 1e20", -100.0f },        { "compMix", "18446744073709551615", 100.0f },
    };
    for (const auto& c : cas)
    {
        auto& p = parametre (c.id);
        // getValueForText answers on the 0 to 1 scale, so the range converts it back. Floats near
        // 20000 are about 0.002 apart, so there the tolerance of 0.001 asks for the exact value.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.saisie)), c.attendu, 1e-3f) << c.id << " " << c.saisie;
    }
}

// A switch keeps one of its ends whatever a host sets it to, so that what the host and the link
// read back is what the processor uses and the state saves.
TEST_F (ParametresTest, UnInterrupteurPrendLUnDeSesBouts)
{
    // The middle itself goes up: 0.5 gives 1 and 0.49 gives 0. The rows run in turn on the same
    // parameter, so 0.5, 0.49 and 0.9 each have to flip the state left by the row before.
    const std::pair<float, float> cas[] = { { 0.35f, 0.0f }, { 0.5f, 1.0f }, { 0.49f, 0.0f }, { 0.9f, 1.0f },
                                            { 1.0f, 1.0f }, { 0.0f, 0.0f }, { std::nanf (""), 0.0f } };
    for (const char* id : { "compActif", "cloche1Dyn", "cloche2Dyn", "cloche3Dyn" })
        for (const auto& [donne, attendu] : cas)
        {
            auto& p = parametre (id);
            p.setValueNotifyingHost (donne);
            // Exact equality also refuses a NaN left in place, since NaN equals nothing, itself
            // included.
            EXPECT_EQ (p.getValue(), attendu) << id << " " << donne;
            EXPECT_EQ (processeur.parametres.getRawParameterValue (id)->load(), attendu) << id << " " << donne;
        }
}
