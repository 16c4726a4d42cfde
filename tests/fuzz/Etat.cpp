// Saved states as a host hands them over from a damaged or crafted project or preset: a real
// processor restores the block, and what it then saves restores the very same values in a
// second processor.
#include "helpers/PortsEssai.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{

struct Banc
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuorvaneProcessor source;
    QuorvaneProcessor copie;
    juce::MemoryBlock defauts;
};

Banc* banc = nullptr;

void echec (const char* quoi, int index, float a, float b)
{
    std::fprintf (stderr, "%s: parametre %d, %.9g / %.9g\n", quoi, index, static_cast<double> (a), static_cast<double> (b));
    std::abort();
}

float brut (juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

void restaurer (QuorvaneProcessor& p, const juce::MemoryBlock& bloc)
{
    p.setStateInformation (bloc.getData(), static_cast<int> (bloc.getSize()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    essai::reserverPortsEssai();
    banc = new Banc();
    // An empty root brings every parameter back to its default.
    banc->source.copyXmlToBinary (juce::XmlElement ("QUORVANE"), banc->defauts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* donnees, size_t taille)
{
    if (taille > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;
    auto& b = *banc;
    restaurer (b.source, b.defauts);
    b.source.setStateInformation (donnees, static_cast<int> (taille));

    juce::MemoryBlock sauve;
    b.source.getStateInformation (sauve);
    restaurer (b.copie, b.defauts);
    restaurer (b.copie, sauve);

    const auto& parametres = b.source.getParameters();
    for (int i = 0; i < parametres.size(); ++i)
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (parametres[i]);
        auto& q = *dynamic_cast<juce::RangedAudioParameter*> (b.copie.getParameters()[i]);
        const auto& plage = p.getNormalisableRange();
        const float v = brut (p);
        if (! std::isfinite (v) || v < plage.start || v > plage.end)
            echec ("valeur hors de sa plage", i, v, plage.end);
        if (brut (q) != v)
            echec ("etat sauve puis restaure different", i, v, brut (q));
    }
    return 0;
}
