/*
 * Builds the one-line French explanation of an automatic setting. Number helpers round for
 * display, and `explication` gathers the audible corrections in order, adds the compressor item
 * and puts the family name in front.
 */
#include "analysis/Explication.h"

#include <cmath>

namespace quorvane::reglageAuto
{

namespace
{

juce::String entier (double x)
{
    return juce::String (static_cast<juce::int64> (std::llround (x)));
}

bool audible (float gain)
{
    // 0.05 is the smallest gain that `nombre` shows as 0,1 rather than 0.
    return std::abs (gain) >= 0.05f;
}

juce::String prefixe (const ElementsExplication& e)
{
    const auto indice = static_cast<int> (e.famille);
    // Bus never reaches the explanation; like Inconnue it would read as a plain instrument.
    auto texte = indice >= 0 && indice < static_cast<int> (std::size (melvorn::mixauto::NOMS_FAMILLE))
                     ? juce::String::fromUTF8 (melvorn::mixauto::NOMS_FAMILLE[indice])
                     : juce::String ("Instrument");

    if (! e.duNom)
        texte << juce::String::fromUTF8 (" (d'apr\xc3\xa8s le son)");

    return texte + " : ";
}

} // namespace

juce::String nombre (double x)
{
    const double r = std::round (10.0 * x) / 10.0;

    // After rounding to tenths, a value is whole or at least 0.1 away, so the margin only absorbs
    // floating-point error: 2.96 gives "3" and 3.46 gives "3,5".
    if (std::abs (r - std::round (r)) < 0.05)
        return entier (r);

    return juce::String (r, 1).replaceCharacter ('.', ',');
}

juce::String hz (double x)
{
    if (x >= 1000.0)
        return nombre (x / 1000.0) + " kHz";

    return entier (x) + " Hz";
}

juce::String dbSigne (double x)
{
    // U+2212, the true minus sign, not the hyphen.
    return (x < 0.0 ? juce::String::fromUTF8 ("\xe2\x88\x92") : juce::String ("+")) + nombre (std::abs (x)) + " dB";
}

juce::String explication (const ElementsExplication& e)
{
    const auto a = juce::String::fromUTF8 (" \xc3\xa0 ");
    juce::StringArray items;

    if (e.coupeBas > 20.5f)
        items.add ("coupe-bas " + hz (e.coupeBas));

    for (const auto& cloche : e.propositions.cloches)
    {
        if (! audible (cloche.gain))
            continue;

        auto item = dbSigne (cloche.gain) + a + hz (cloche.freq);
        if (cloche.dynamique)
            item << juce::String::fromUTF8 (" en Dynamic (d\xc3\xa8s ") << dbSigne (cloche.seuil) << ")";
        items.add (item);
    }

    if (audible (e.propositions.air))
        items.add (dbSigne (e.propositions.air) + " d'air (10 kHz)");

    // Tested before the compressor item is added, so the line still says something about the
    // equaliser when no correction is audible.
    if (items.isEmpty())
        items.add (juce::String::fromUTF8 ("rien \xc3\xa0 corriger dans l'EQ"));

    items.add (e.comp.isNotEmpty() ? e.comp : juce::String::fromUTF8 ("comp laiss\xc3\xa9 tel quel"));

    return prefixe (e) + items.joinIntoString (", ");
}

} // namespace quorvane::reglageAuto
