/*
 * Builds the link's outgoing JSON messages and routes the incoming ones. The builders return trees
 * made by `objet`, which `texteJson` turns into text ready for framing. In the other direction a
 * payload passes through `texteAcceptable`, is parsed, and is routed by its "type": "regler" goes
 * to the two setting callbacks, "bienvenue" is dropped, and the rest goes to `surMessage`. No
 * state is kept here between calls.
 */
#include "link/Messages.h"

#include "link/Trame.h"

#include <cmath>
#include <limits>
#include <optional>

namespace melvorn::reseau
{

namespace
{

// JSON has no way to write NaN or an infinity, so a level of minus infinity goes out as null.
juce::var nombreOuNul (double x)
{
    return std::isfinite (x) ? juce::var (x) : juce::var();
}

// Only a finite JSON number is a setting: a typo, a text, a boolean or null must not move a
// parameter to the bottom of its range, nor NaN reach the audio.
std::optional<float> reglage (const juce::var& valeur)
{
    if (! (valeur.isInt() || valeur.isInt64() || valeur.isDouble()))
        return std::nullopt;
    const auto x = static_cast<double> (valeur);
    if (! std::isfinite (x))
        return std::nullopt;
    // Converting a double beyond float's range is undefined, so 1e300 is first held to about
    // 3.4e38.
    constexpr double plusGrand = std::numeric_limits<float>::max();
    return static_cast<float> (juce::jlimit (-plusGrand, plusGrand, x));
}

void regler (const Membre& membre, const juce::var& message)
{
    const auto& parametre = message["parametre"];
    if (! parametre.isString())
        return;

    // The presence of "brut" settles the choice, whatever its value: {"brut": null, "valeur": 0.5}
    // changes nothing, since the function returns before it looks at "valeur".
    if (message.hasProperty ("brut"))
    {
        if (const auto brut = reglage (message["brut"]); brut.has_value() && membre.surBrut)
            membre.surBrut (parametre.toString(), *brut);
        return;
    }
    if (const auto valeur = reglage (message["valeur"]); valeur.has_value() && membre.surValeur)
        membre.surValeur (parametre.toString(), *valeur);
}

} // namespace

juce::var objet (std::initializer_list<std::pair<const char*, juce::var>> proprietes)
{
    auto* o = new juce::DynamicObject();
    // The var owns the object from here on, by reference count, so nothing leaks if setting a
    // property throws.
    juce::var resultat (o);
    for (const auto& [nom, valeur] : proprietes)
        o->setProperty (nom, valeur);
    return resultat;
}

juce::String texteJson (const juce::var& valeur)
{
    return juce::JSON::toString (valeur, true, 15);
}

juce::var bonjour (const Membre& membre, const juce::String& piste, const juce::var& parametres)
{
    return objet ({ { "type", "bonjour" },
                    { "id", membre.id },
                    { "plugin", membre.plugin },
                    { "role", membre.role },
                    { "version", membre.version },
                    { "piste", piste },
                    { "logiciel", membre.logiciel },
                    { "parametres", parametres } });
}

juce::var messageParametres (const juce::var& parametres)
{
    return objet ({ { "type", "parametres" }, { "parametres", parametres } });
}

juce::var messagePiste (const juce::String& nom)
{
    return objet ({ { "type", "piste" }, { "piste", nom } });
}

juce::var messageMesures (const Mesures& mesures, float reduction, float reductionCrete,
                          const std::array<float, 3>& clochesAppliquees)
{
    juce::Array<juce::var> bandes;
    for (const auto bande : mesures.bandes)
        bandes.add (bande);
    juce::Array<juce::var> cloches;
    for (const auto gain : clochesAppliquees)
        cloches.add (gain);

    return objet ({ { "type", "mesures" },
                    { "lufs", nombreOuNul (mesures.lufs) },
                    { "crete", nombreOuNul (mesures.crete) },
                    { "bandes", bandes },
                    { "secondes", mesures.secondes },
                    { "reduction", reduction },
                    { "reductionCrete", reductionCrete },
                    { "clochesAppliquees", cloches } });
}

void recevoir (const Membre& membre, const juce::MemoryBlock& charge)
{
    // The framework's parser recurses per nesting level and slows with each member of an object:
    // a deep payload would overflow the stack, a wide one hold the message thread.
    const auto texte = texteAcceptable (charge);
    if (! texte.has_value())
        return;

    const auto message = juce::JSON::parse (*texte);
    // Text that does not parse gives a void var, whose "type" is void as well. The name is then
    // empty, so `surMessage` must be ready for a message that is not an object.
    const auto& type = message["type"];
    const auto nom = type.isString() ? type.toString() : juce::String();
    if (nom == "regler")
        regler (membre, message);
    else if (nom != "bienvenue" && membre.surMessage)
        membre.surMessage (message);
}

} // namespace melvorn::reseau
