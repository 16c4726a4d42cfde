/*
 * Connects a plugin's parameters to the link: one path describes them as JSON-like values, the
 * other applies values that come in. Both setters share one routine and differ only in how they
 * turn the value into the 0 to 1 range the host expects. The installed callbacks hold the
 * parameter state by reference, so it must outlive their use.
 */
#include "link/Branchement.h"

#include "link/Messages.h"

#include <cmath>

namespace melvorn::reseau
{

namespace
{

juce::var entree (juce::RangedAudioParameter& p)
{
    const auto valeur = p.getValue();
    auto texte = p.getCurrentValueAsText();
    const auto unite = p.getLabel();
    // Adds the unit only if the text lacks it: "3.0" with label "dB" becomes "3.0 dB", while "3.0
    // dB" stays as it is.
    if (unite.isNotEmpty() && ! texte.endsWith (unite))
        texte << ' ' << unite;

    return objet ({ { "id", p.getParameterID() },
                    { "nom", p.getName (40) },
                    { "valeur", valeur },
                    { "brut", p.convertFrom0to1 (valeur) },
                    { "texte", texte },
                    { "pas", p.getNumSteps() } });
}

template <typename Valeur>
void regler (juce::AudioProcessorValueTreeState& etat, const juce::String& id, float valeur, Valeur normalise)
{
    // Tested first because NaN compares false with both bounds and would pass through the clamps.
    if (! std::isfinite (valeur))
        return;
    auto* p = etat.getParameter (id);
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost (normalise (*p, valeur));
    p->endChangeGesture();
}

} // namespace

juce::var listeParametres (juce::AudioProcessor& processeur)
{
    juce::Array<juce::var> liste;
    for (auto* parametre : processeur.getParameters())
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parametre))
            liste.add (entree (*p));
    return liste;
}

void reglerNormalise (juce::AudioProcessorValueTreeState& etat, const juce::String& id, float valeur)
{
    regler (etat, id, valeur, [] (juce::RangedAudioParameter&, float v) { return juce::jlimit (0.0f, 1.0f, v); });
}

void reglerBrut (juce::AudioProcessorValueTreeState& etat, const juce::String& id, float valeur)
{
    regler (etat, id, valeur, [] (juce::RangedAudioParameter& p, float v)
    {
        // Clamps in the parameter's own units before converting: in a range of 20 to 20000, 30000
        // is converted as 20000.
        const auto& plage = p.getNormalisableRange();
        return p.convertTo0to1 (v < plage.start ? plage.start : std::min (v, plage.end));
    });
}

void brancher (Membre& membre, juce::AudioProcessorValueTreeState& etat)
{
    membre.logiciel = juce::PluginHostType().getHostDescription();
    membre.fournirParametres = [&etat] { return listeParametres (etat.processor); };
    membre.surValeur = [&etat] (const juce::String& id, float v) { reglerNormalise (etat, id, v); };
    membre.surBrut = [&etat] (const juce::String& id, float v) { reglerBrut (etat, id, v); };
    // Started last, so the thread finds the callbacks already set.
    membre.startThread (juce::Thread::Priority::low);
}

} // namespace melvorn::reseau
