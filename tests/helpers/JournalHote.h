#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace essai
{

// What a host hears from a processor: gesture starts, new normalised values and gesture ends,
// in order, while it lives.
class JournalHote : private juce::AudioProcessorListener
{
public:
    explicit JournalHote (juce::AudioProcessor& p) : processeur (p) { processeur.addListener (this); }
    ~JournalHote() override { processeur.removeListener (this); }

    // The events of one parameter as text: "[" a gesture start, "]" its end, a value between
    // them as written by juce::String ("[ 1 ]").
    std::string de (const juce::String& id) const
    {
        std::string s;
        for (const auto& e : evenements)
            if (e.index == indexDe (id))
                s += (s.empty() ? "" : " ") + e.texte;
        return s;
    }

    // Number of events of every parameter.
    size_t nombre() const { return evenements.size(); }

    void vider() { evenements.clear(); }

private:
    struct Evenement
    {
        int index;
        std::string texte;
    };

    int indexDe (const juce::String& id) const
    {
        for (auto* p : processeur.getParameters())
            if (auto* avecId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); avecId != nullptr && avecId->paramID == id)
                return p->getParameterIndex();
        return -1;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float valeur) override
    {
        evenements.push_back ({ index, juce::String (valeur).toStdString() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        evenements.push_back ({ index, "[" });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        evenements.push_back ({ index, "]" });
    }

    juce::AudioProcessor& processeur;
    std::vector<Evenement> evenements;
};

} // namespace essai
