#include "processor/PluginProcessor.h"

#include <cmath>

void QuorvaneProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto etat = parametres.copyState();
    if (! etat.isValid())
        return;
    if (const auto xml = etat.createXml())
        copyXmlToBinary (*xml, destination);
}

void QuorvaneProcessor::setStateInformation (const void* donnees, int taille)
{
    const auto xml = getXmlFromBinary (donnees, taille);
    if (xml == nullptr)
        return;

    // Compared directly: the framework's tag test asserts on a difference of case.
    if (! xml->getTagName().equalsIgnoreCase (parametres.state.getType().toString()))
        return;

    // A parameter the block lacks, or stores as a non-number, returns to its default rather
    // than keeping whatever the session had before.
    auto arbre = juce::ValueTree::fromXml (*xml);
    const auto defaut = [] (const juce::RangedAudioParameter& p) { return (double) p.convertFrom0to1 (p.getDefaultValue()); };

    for (auto enfant : arbre)
        if (enfant.hasProperty ("value") && ! std::isfinite (static_cast<double> (enfant.getProperty ("value"))))
            if (auto* parametre = parametres.getParameter (enfant.getProperty ("id").toString()))
                enfant.setProperty ("value", defaut (*parametre), nullptr);

    for (auto* brut : getParameters())
    {
        auto* parametre = dynamic_cast<juce::RangedAudioParameter*> (brut);
        if (parametre == nullptr || arbre.getChildWithProperty ("id", parametre->paramID).isValid())
            continue;
        juce::ValueTree enfant ("PARAM");
        enfant.setProperty ("id", parametre->paramID, nullptr);
        enfant.setProperty ("value", defaut (*parametre), nullptr);
        arbre.appendChild (enfant, nullptr);
    }
    parametres.replaceState (arbre);
}
