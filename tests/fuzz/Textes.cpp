// Texts typed into a host's parameter field: every parameter reads any text as a value of its own
// range, and the text of that value settles into one that reads back as itself.
#include "engine/Utf8.h"
#include "helpers/PortsEssai.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

struct Banc
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuorvaneProcessor processeur;
};

Banc* banc = nullptr;

[[noreturn]] void echec (const juce::AudioProcessorParameter& p, const juce::String& texte, const char* quoi)
{
    std::fprintf (stderr, "%s (%s) : \"%s\"\n", quoi, p.getName (64).toRawUTF8(), texte.toRawUTF8());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    essai::reserverPortsEssai();
    banc = new Banc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* donnees, size_t taille)
{
    // Hosts hand over Unicode text; bytes that are not UTF-8 are no text at all.
    const auto* octets = reinterpret_cast<const char*> (donnees);
    if (taille > 4096 || ! quorvane::utf8Valide (octets, taille))
        return 0;
    const auto texte = juce::String::fromUTF8 (octets, static_cast<int> (taille));

    for (auto* p : banc->processeur.getParameters())
    {
        const float v = p->getValueForText (texte);
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            echec (*p, texte, "valeur hors de 0...1");

        // A text rounded onto the next unit's form ("999.5" shows "1000 Hz", read back as 1.00 kHz)
        // settles at the second reading; from there it reads back as itself.
        const auto lu = p->getText (p->getValueForText (p->getText (v, 1024)), 1024);
        if (p->getText (p->getValueForText (lu), 1024) != lu)
            echec (*p, lu, "le texte d'une valeur ne se relit pas");
    }
    return 0;
}
