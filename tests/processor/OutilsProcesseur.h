#pragma once

#include "helpers/Signaux.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace essai
{

// Sets a parameter in its own units, as a host does.
inline void regler (QuorvaneProcessor& p, const juce::String& id, float valeur)
{
    auto* parametre = p.parametres.getParameter (id);
    parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeur));
}

// Every equaliser parameter from `r`, the slopes and Dynamic switches as their choice indices.
inline void reglerEgaliseur (QuorvaneProcessor& p, const quorvane::Reglages& r)
{
    regler (p, "volume", r.volume);
    regler (p, "coupeBas", r.coupeBas);
    regler (p, "penteBas", r.penteBas == 24 ? 1.0f : 0.0f);
    regler (p, "coupeHaut", r.coupeHaut);
    regler (p, "penteHaut", r.penteHaut == 24 ? 1.0f : 0.0f);
    regler (p, "graveFreq", r.graveFreq);
    regler (p, "graveGain", r.graveGain);
    for (int i = 0; i < 3; ++i)
    {
        const juce::String cloche = "cloche" + juce::String (i + 1);
        const auto& c = r.cloches[i];
        regler (p, cloche + "Freq", c.freq);
        regler (p, cloche + "Gain", c.gain);
        regler (p, cloche + "Q", c.q);
        regler (p, cloche + "Dyn", c.dynamique ? 1.0f : 0.0f);
        regler (p, cloche + "Seuil", c.seuil);
    }
    regler (p, "aiguFreq", r.aiguFreq);
    regler (p, "aiguGain", r.aiguGain);
}

// `canaux` channels of `n` samples, every one `valeur`.
inline juce::AudioBuffer<float> constant (int canaux, int n, float valeur)
{
    juce::AudioBuffer<float> b (canaux, n);
    for (int c = 0; c < canaux; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), valeur, n);
    return b;
}

// Noise in [-0.5, 0.5], a different one on each channel.
inline juce::AudioBuffer<float> bruit (int canaux, int n, unsigned graine)
{
    juce::AudioBuffer<float> b (canaux, n);
    for (int c = 0; c < canaux; ++c)
        b.copyFrom (c, 0, essai::bruit (n, 0.5, graine + static_cast<unsigned> (c)).data(), n);
    return b;
}

inline void traiter (QuorvaneProcessor& p, juce::AudioBuffer<float>& bloc)
{
    juce::MidiBuffer midi;
    p.processBlock (bloc, midi);
}

inline void passerMono (QuorvaneProcessor& p)
{
    juce::AudioProcessor::BusesLayout d;
    d.inputBuses.add (juce::AudioChannelSet::mono());
    d.outputBuses.add (juce::AudioChannelSet::mono());
    p.setBusesLayout (d);
}

// A host's play head that reports what the test sets: no position at all, or a transport
// that plays, records or stands still.
class TeteEssai : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! position)
            return {};
        return *position;
    }

    void sansPosition() { position.reset(); }

    void transport (bool lecture, bool enregistrement)
    {
        PositionInfo info;
        info.setIsPlaying (lecture);
        info.setIsRecording (enregistrement);
        position = info;
    }

private:
    std::optional<PositionInfo> position;
};

} // namespace essai
