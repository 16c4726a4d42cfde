#include "processor/Parametres.h"

#include "engine/Decimal.h"

#include <cmath>
#include <limits>

namespace quorvane::textes
{
namespace
{

// Halves go to the even integer; a value that is not a number reads as 0, one beyond an int as
// the int nearest to it.
int entier (float x)
{
    if (! std::isfinite (x))
        return 0;
    constexpr float borne = 2.0e9f;
    return static_cast<int> (std::nearbyint (juce::jlimit (-borne, borne, x)));
}

// Reads the number a text starts with, after an optional '+'. False when there is none.
bool lireNombre (const juce::String& texte, double& valeur)
{
    auto t = texte.trim();
    if (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();
    const auto lu = quorvane::lireDecimal (t.toRawUTF8(), t.getNumBytesAsUTF8());
    valeur = lu.valeur();
    return lu.longueur > 0 && std::isfinite (valeur);
}

// A number read from a text, brought within the floats.
float simple (double valeur)
{
    constexpr double plusGrand = std::numeric_limits<float>::max();
    return static_cast<float> (juce::jlimit (-plusGrand, plusGrand, valeur));
}

bool estOff (const juce::String& texte)
{
    return texte.trim().equalsIgnoreCase ("off");
}

} // namespace

// A value stored through the skewed normalised range comes back a few ulps away (1000 Hz as
// 999.99994): the kHz form and its decimals allow for that.
juce::String hz (float x, int)
{
    if (x >= 1000.0f - 1e-3f)
        return juce::String (x / 1000.0f, x < 10000.0f - 1e-2f ? 2 : 1) + " kHz";
    return juce::String (entier (x)) + " Hz";
}

juce::String niveau (float x, int)
{
    return x > 0.04f ? "+" + juce::String (x, 1) : juce::String (x, 1);
}

juce::String coupeBas (float x, int)
{
    return x <= 20.5f ? juce::String ("Off") : hz (x, 0);
}

juce::String coupeHaut (float x, int)
{
    return x >= 19500.0f ? juce::String ("Off") : hz (x, 0);
}

juce::String facteurQ (float x, int) { return juce::String (x, 2); }
juce::String seuil (float x, int) { return juce::String (x, 1); }
juce::String ratio (float x, int) { return juce::String (x, 1) + ":1"; }

juce::String attaque (float x, int)
{
    return x < 9.95f ? juce::String (x, 1) : juce::String (entier (x));
}

juce::String arrondi (float x, int) { return juce::String (entier (x)); }

juce::String pan (float x, int)
{
    const auto r = entier (x);
    if (r == 0)
        return "C";
    return r < 0 ? "L " + juce::String (-r) : "R " + juce::String (r);
}

float nombre (const juce::String& texte)
{
    double valeur = 0.0;
    return lireNombre (texte, valeur) ? simple (valeur) : 0.0f;
}

// "250 Hz", "1.00 kHz", "1.5k" or a plain number of Hz.
float frequence (const juce::String& texte)
{
    double valeur = 0.0;
    if (! lireNombre (texte, valeur))
        return 0.0f;
    const auto kilo = texte.trim().toLowerCase().retainCharacters ("khz").startsWithChar ('k');
    return simple (kilo ? valeur * 1000.0 : valeur);
}

float coupeBasDuTexte (const juce::String& texte)
{
    return estOff (texte) ? 20.0f : frequence (texte);
}

float coupeHautDuTexte (const juce::String& texte)
{
    return estOff (texte) ? 20000.0f : frequence (texte);
}

// "C", "L 30", "R 30", "L30" or a plain signed number.
float panDuTexte (const juce::String& texte)
{
    const auto t = texte.trim().toUpperCase();
    if (t == "C")
        return 0.0f;
    if (t.startsWithChar ('L') || t.startsWithChar ('R'))
    {
        const auto ecart = std::abs (nombre (t.substring (1)));
        return t.startsWithChar ('L') ? -ecart : ecart;
    }
    return nombre (t);
}

} // namespace quorvane::textes

namespace
{

using namespace quorvane::textes;
using Attributs = juce::AudioParameterFloatAttributes;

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

Attributs texte (juce::String (*versTexte) (float, int), float (*depuisTexte) (const juce::String&), const char* unite = "")
{
    return Attributs().withLabel (unite).withStringFromValueFunction (versTexte).withValueFromStringFunction (depuisTexte);
}

std::unique_ptr<juce::AudioParameterFloat> reel (const juce::String& id,
                                                 const juce::String& nom,
                                                 const juce::NormalisableRange<float>& plage,
                                                 float defaut,
                                                 const Attributs& attributs)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, nom, plage, defaut, attributs);
}

std::unique_ptr<juce::AudioParameterChoice> choix (const juce::String& id,
                                                   const juce::String& nom,
                                                   const juce::StringArray& textes)
{
    // A choice's text in any letter case, or its index as a number.
    auto indexDuTexte = [textes] (const juce::String& saisie)
    {
        const auto t = saisie.trim();
        for (int i = 0; i < textes.size(); ++i)
            if (t.equalsIgnoreCase (textes[i]))
                return i;
        return entier (juce::jlimit (0.0f, static_cast<float> (textes.size() - 1), nombre (t)));
    };
    return std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id, 1 }, nom, textes, 0,
        juce::AudioParameterChoiceAttributes().withValueFromStringFunction (indexDuTexte));
}

// The framework's switch keeps whatever normalised value a host gives it: set to 0.35, it reads
// back 0.35 while the processor and the saved state take it as off. Each value is snapped to 0 or
// 1 as it arrives, on whatever thread; a host whose value had to be snapped is then told the
// snapped one, from the message thread, once for each value it sent.
class Interrupteur : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    void annoncer()
    {
        if (! aAnnoncer.exchange (false))
            return;
        beginChangeGesture();
        setValueNotifyingHost (base().getValue());
        endChangeGesture();
    }

private:
    juce::AudioProcessorParameter& base() { return *this; }

    void valueChanged (bool actif) override
    {
        const float net = actif ? 1.0f : 0.0f;
        const float recu = base().getValue();
        if (recu == net)
            return;
        // Through the framework's own setter, which calls back here with the snapped value.
        base().setValue (net);
        if (! (dernierCorrige.exchange (recu) == recu))
            aAnnoncer = true;
    }

    std::atomic<bool> aAnnoncer { false };
    std::atomic<float> dernierCorrige { -1.0f };
};

std::unique_ptr<juce::AudioParameterBool> interrupteur (const juce::String& id, const juce::String& nom)
{
    return std::make_unique<Interrupteur> (juce::ParameterID { id, 1 }, nom, false);
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout reglages()
{
    const auto decibels = texte (niveau, nombre, "dB");
    const auto frequences = texte (hz, frequence);
    const auto seuils = texte (seuil, nombre, "dB");
    const juce::StringArray pentes { "12 dB/oct", "24 dB/oct" };
    const float frequencesCloches[] = { 250.0f, 1000.0f, 4000.0f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (reel ("volume", "Volume", centree (-48.0f, 12.0f, 0.1f, -6.0f), 0.0f, decibels));
    layout.add (reel ("coupeBas", "Low Cut", centree (20.0f, 1000.0f, 0.0f, 140.0f), 20.0f, texte (coupeBas, coupeBasDuTexte)));
    layout.add (choix ("penteBas", "Low Cut Slope", pentes));
    layout.add (reel ("coupeHaut", "High Cut", centree (1000.0f, 20000.0f, 0.0f, 4500.0f), 20000.0f,
                      texte (coupeHaut, coupeHautDuTexte)));
    layout.add (choix ("penteHaut", "High Cut Slope", pentes));
    layout.add (reel ("graveFreq", "Low Shelf Freq", centree (30.0f, 500.0f, 0.0f, 120.0f), 100.0f, frequences));
    layout.add (reel ("graveGain", "Low Shelf Gain", lineaire (-15.0f, 15.0f, 0.1f), 0.0f, decibels));

    for (int n = 1; n <= 3; ++n)
    {
        const auto id = "cloche" + juce::String (n);
        const auto nom = "Bell " + juce::String (n);
        layout.add (reel (id + "Freq", nom + " Freq", centree (30.0f, 18000.0f, 0.0f, 735.0f), frequencesCloches[n - 1], frequences));
        layout.add (reel (id + "Gain", nom + " Gain", lineaire (-15.0f, 15.0f, 0.1f), 0.0f, decibels));
        layout.add (reel (id + "Q", nom + " Q", centree (0.3f, 8.0f, 0.0f, 1.55f), 1.0f, texte (facteurQ, nombre)));
    }

    layout.add (reel ("aiguFreq", "High Shelf Freq", centree (1500.0f, 18000.0f, 0.0f, 5200.0f), 8000.0f, frequences));
    layout.add (reel ("aiguGain", "High Shelf Gain", lineaire (-15.0f, 15.0f, 0.1f), 0.0f, decibels));
    layout.add (choix ("phase", "Phase", { "Zero Latency", "Linear Phase" }));
    layout.add (interrupteur ("compActif", "Comp"));
    layout.add (reel ("compSeuil", "Threshold", lineaire (-40.0f, 0.0f, 0.1f), -18.0f, seuils));
    layout.add (reel ("compRatio", "Ratio", centree (1.0f, 20.0f, 0.0f, 4.0f), 4.0f, texte (ratio, nombre)));
    layout.add (reel ("compAttaque", "Attack", centree (0.1f, 100.0f, 0.0f, 10.0f), 10.0f, texte (attaque, nombre, "ms")));
    layout.add (reel ("compRelache", "Release", centree (10.0f, 1000.0f, 1.0f, 120.0f), 120.0f, texte (arrondi, nombre, "ms")));
    layout.add (reel ("compGain", "Make-Up", lineaire (0.0f, 24.0f, 0.1f), 0.0f, decibels));
    layout.add (reel ("compMix", "Mix", lineaire (0.0f, 100.0f, 1.0f), 100.0f, texte (arrondi, nombre, "%")));

    for (int n = 1; n <= 3; ++n)
    {
        const auto id = "cloche" + juce::String (n);
        const auto nom = "Bell " + juce::String (n);
        layout.add (interrupteur (id + "Dyn", nom + " Dynamic"));
        layout.add (reel (id + "Seuil", nom + " Threshold", lineaire (-60.0f, 0.0f, 0.1f), -30.0f, seuils));
    }

    layout.add (reel ("pan", "Pan", lineaire (-100.0f, 100.0f, 1.0f), 0.0f, texte (quorvane::textes::pan, panDuTexte)));
    layout.add (choix ("instrument", "Instrument",
                       { "Auto", "Kick", "Snare / Clap", "Hi-Hat / Percs", "Drums", "Bass", "808 / Sub", "Lead Vocal",
                         "Backing Vocals", "Lead / Guitar / Synth", "Keys / Pads / Chords", "FX", "Ne pas toucher" }));
    return layout;
}

void annoncerInterrupteurs (juce::AudioProcessor& processeur)
{
    for (auto* parametre : processeur.getParameters())
        if (auto* i = dynamic_cast<Interrupteur*> (parametre))
            i->annoncer();
}
