#include "processor/Parametres.h"

#include <cmath>

namespace
{

using Texte = std::function<juce::String (float, int)>;
using Valeur = std::function<float (const juce::String&)>;

// Halves go to the even integer, as hosts and the assistant expect.
int entier (float x)
{
    return static_cast<int> (std::nearbyint (x));
}

juce::String hz (float x, int)
{
    if (x >= 1000.0f)
        return juce::String (x / 1000.0f, x < 10000.0f ? 2 : 1) + " kHz";
    return juce::String (entier (x)) + " Hz";
}

// Reads the number a text starts with, after a leading '+'. Returns false when there is none.
bool lireNombre (const juce::String& texte, double& nombre)
{
    auto t = texte.trim();
    if (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();
    if (! t.containsAnyOf ("0123456789"))
        return false;
    const auto debut = t.getCharPointer();
    auto fin = debut;
    nombre = juce::CharacterFunctions::readDoubleValue (fin);
    return fin != debut && std::isfinite (nombre);
}

float nombreOuZero (const juce::String& texte)
{
    double n = 0.0;
    return lireNombre (texte, n) ? static_cast<float> (n) : 0.0f;
}

// "250 Hz", "1.00 kHz", "1.5k" or a plain number of Hz.
float frequenceDuTexte (const juce::String& texte)
{
    double n = 0.0;
    if (! lireNombre (texte, n))
        return 0.0f;
    const auto unite = texte.trim().toLowerCase().retainCharacters ("khz");
    return static_cast<float> (unite.startsWithChar ('k') ? n * 1000.0 : n);
}

Valeur frequenceOuOff (float horsService)
{
    return [horsService] (const juce::String& texte)
    {
        if (texte.trim().equalsIgnoreCase ("off"))
            return horsService;
        return frequenceDuTexte (texte);
    };
}

float panDuTexte (const juce::String& texte)
{
    const auto t = texte.trim().toUpperCase();
    if (t == "C")
        return 0.0f;
    const auto cote = t[0];
    if (cote == 'L' || cote == 'R')
    {
        const auto valeur = std::abs (nombreOuZero (t.substring (1)));
        return cote == 'L' ? -valeur : valeur;
    }
    return nombreOuZero (t);
}

juce::NormalisableRange<float> lineaire (float debut, float fin, float pas)
{
    return { debut, fin, pas };
}

// Puts `centre` at the middle of the knob's travel.
juce::NormalisableRange<float> centree (float debut, float fin, float pas, float centre)
{
    juce::NormalisableRange<float> plage (debut, fin, pas);
    plage.setSkewForCentre (centre);
    return plage;
}

std::unique_ptr<juce::AudioParameterFloat> reel (const juce::String& id,
                                                 const juce::String& nom,
                                                 const juce::NormalisableRange<float>& plage,
                                                 float defaut,
                                                 const juce::AudioParameterFloatAttributes& attributs)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, nom, plage, defaut, attributs);
}

std::unique_ptr<juce::AudioParameterChoice> choix (const juce::String& id,
                                                   const juce::String& nom,
                                                   const juce::StringArray& textes)
{
    // A typed choice text, in any letter case, or the index as a number.
    auto indexDuTexte = [textes] (const juce::String& texte)
    {
        const auto t = texte.trim();
        for (int i = 0; i < textes.size(); ++i)
            if (t.equalsIgnoreCase (textes[i]))
                return i;
        return juce::jlimit (0, textes.size() - 1, static_cast<int> (std::nearbyint (nombreOuZero (t))));
    };
    return std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id, 1 }, nom, textes, 0,
        juce::AudioParameterChoiceAttributes().withValueFromStringFunction (indexDuTexte));
}

std::unique_ptr<juce::AudioParameterBool> interrupteur (const juce::String& id, const juce::String& nom)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, nom, false);
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout reglages()
{
    const Texte t1 = [] (float x, int) { return x > 0.04f ? "+" + juce::String (x, 1) : juce::String (x, 1); };
    const Texte t2 = [] (float x, int) { return x <= 20.5f ? juce::String ("Off") : hz (x, 0); };
    const Texte t3 = [] (float x, int) { return x >= 19500.0f ? juce::String ("Off") : hz (x, 0); };
    const Texte t4 = [] (float x, int) { return juce::String (x, 2); };
    const Texte t5 = [] (float x, int) { return juce::String (x, 1); };
    const Texte t6 = [] (float x, int) { return juce::String (x, 1) + ":1"; };
    const Texte t7 = [] (float x, int) { return x < 9.95f ? juce::String (x, 1) : juce::String (entier (x)); };
    const Texte t8 = [] (float x, int) { return juce::String (entier (x)); };
    const Texte t9 = [] (float x, int)
    {
        const auto r = entier (x);
        if (r == 0)
            return juce::String ("C");
        return r < 0 ? "L " + juce::String (-r) : "R " + juce::String (r);
    };

    using Attributs = juce::AudioParameterFloatAttributes;
    const Valeur nombre = nombreOuZero;
    const auto decibels = Attributs().withLabel ("dB").withStringFromValueFunction (t1).withValueFromStringFunction (nombre);
    const auto frequence = Attributs().withStringFromValueFunction (hz).withValueFromStringFunction (frequenceDuTexte);
    const auto seuil = Attributs().withLabel ("dB").withStringFromValueFunction (t5).withValueFromStringFunction (nombre);

    const juce::StringArray pentes { "12 dB/oct", "24 dB/oct" };
    const float frequencesCloches[] = { 250.0f, 1000.0f, 4000.0f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (reel ("volume", "Volume", centree (-48.0f, 12.0f, 0.1f, -6.0f), 0.0f, decibels));
    layout.add (reel ("coupeBas", "Low Cut", centree (20.0f, 1000.0f, 0.0f, 140.0f), 20.0f,
                      Attributs().withStringFromValueFunction (t2).withValueFromStringFunction (frequenceOuOff (20.0f))));
    layout.add (choix ("penteBas", "Low Cut Slope", pentes));
    layout.add (reel ("coupeHaut", "High Cut", centree (1000.0f, 20000.0f, 0.0f, 4500.0f), 20000.0f,
                      Attributs().withStringFromValueFunction (t3).withValueFromStringFunction (frequenceOuOff (20000.0f))));
    layout.add (choix ("penteHaut", "High Cut Slope", pentes));
    layout.add (reel ("graveFreq", "Low Shelf Freq", centree (30.0f, 500.0f, 0.0f, 120.0f), 100.0f, frequence));
    layout.add (reel ("graveGain", "Low Shelf Gain", lineaire (-15.0f, 15.0f, 0.1f), 0.0f, decibels));

    for (int n = 1; n <= 3; ++n)
    {
        const auto id = "cloche" + juce::String (n);
        const auto nom = "Bell " + juce::String (n);
        layout.add (reel (id + "Freq", nom + " Freq", centree (30.0f, 18000.0f, 0.0f, 735.0f), frequencesCloches[n - 1], frequence));
        layout.add (reel (id + "Gain", nom + " Gain", lineaire (-15.0f, 15.0f, 0.1f), 0.0f, decibels));
        layout.add (reel (id + "Q", nom + " Q", centree (0.3f, 8.0f, 0.0f, 1.55f), 1.0f,
                          Attributs().withStringFromValueFunction (t4).withValueFromStringFunction (nombre)));
    }

    layout.add (reel ("aiguFreq", "High Shelf Freq", centree (1500.0f, 18000.0f, 0.0f, 5200.0f), 8000.0f, frequence));
    layout.add (reel ("aiguGain", "High Shelf Gain", lineaire (-15.0f, 15.0f, 0.1f), 0.0f, decibels));
    layout.add (choix ("phase", "Phase", { "Zero Latency", "Linear Phase" }));
    layout.add (interrupteur ("compActif", "Comp"));
    layout.add (reel ("compSeuil", "Threshold", lineaire (-40.0f, 0.0f, 0.1f), -18.0f, seuil));
    layout.add (reel ("compRatio", "Ratio", centree (1.0f, 20.0f, 0.0f, 4.0f), 4.0f,
                      Attributs().withStringFromValueFunction (t6).withValueFromStringFunction (nombre)));
    layout.add (reel ("compAttaque", "Attack", centree (0.1f, 100.0f, 0.0f, 10.0f), 10.0f,
                      Attributs().withLabel ("ms").withStringFromValueFunction (t7).withValueFromStringFunction (nombre)));
    layout.add (reel ("compRelache", "Release", centree (10.0f, 1000.0f, 1.0f, 120.0f), 120.0f,
                      Attributs().withLabel ("ms").withStringFromValueFunction (t8).withValueFromStringFunction (nombre)));
    layout.add (reel ("compGain", "Make-Up", lineaire (0.0f, 24.0f, 0.1f), 0.0f, decibels));
    layout.add (reel ("compMix", "Mix", lineaire (0.0f, 100.0f, 1.0f), 100.0f,
                      Attributs().withLabel ("%").withStringFromValueFunction (t8).withValueFromStringFunction (nombre)));

    for (int n = 1; n <= 3; ++n)
    {
        const auto id = "cloche" + juce::String (n);
        const auto nom = "Bell " + juce::String (n);
        layout.add (interrupteur (id + "Dyn", nom + " Dynamic"));
        layout.add (reel (id + "Seuil", nom + " Threshold", lineaire (-60.0f, 0.0f, 0.1f), -30.0f, seuil));
    }

    layout.add (reel ("pan", "Pan", lineaire (-100.0f, 100.0f, 1.0f), 0.0f,
                      Attributs().withStringFromValueFunction (t9).withValueFromStringFunction (panDuTexte)));
    layout.add (choix ("instrument", "Instrument",
                       { "Auto", "Kick", "Snare / Clap", "Hi-Hat / Percs", "Drums", "Bass", "808 / Sub", "Lead Vocal",
                         "Backing Vocals", "Lead / Guitar / Synth", "Keys / Pads / Chords", "FX", "Ne pas toucher" }));
    return layout;
}
