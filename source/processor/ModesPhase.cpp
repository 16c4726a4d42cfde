#include "processor/PluginProcessor.h"

#include <algorithm>

void QuorvaneProcessor::traiterMode (int mode, juce::AudioBuffer<float>& tampon, int debut, int c, int n,
                                     const quorvane::Reglages& reglages)
{
    if (mode == 1)
    {
        // A view on the samples from `debut`: it refers to the block and allocates nothing.
        juce::AudioBuffer<float> vue (tampon.getArrayOfWritePointers(), c, debut, n);
        phaseLineaire.traiter (vue, c, n);
        return;
    }
    float* const canaux[] = { tampon.getWritePointer (0, debut), c == 2 ? tampon.getWritePointer (1, debut) : nullptr };
    moteur.traiter (canaux, c, n, reglages);
}

// The entered engine starts from cleared states, so it never replays audio from the last time
// it ran, and the block fades linearly from the old engine's output to the new one's. A block
// longer than the scratch fades over its first part and goes on with the new engine alone.
void QuorvaneProcessor::changerDeMode (int mode, juce::AudioBuffer<float>& tampon, int c, int n,
                                       const quorvane::Reglages& reglages)
{
    if (mode == 1)
        phaseLineaire.reinitialiser();
    else
        moteur.reinitialiser();

    const int fondu = std::min (n, fonduMode.getNumSamples());
    if (fondu > 0)
    {
        for (int canal = 0; canal < c; ++canal)
            fonduMode.copyFrom (canal, 0, tampon, canal, 0, fondu);

        traiterMode (modePrecedent, tampon, 0, c, fondu, reglages);
        traiterMode (mode, fonduMode, 0, c, fondu, reglages);

        for (int canal = 0; canal < c; ++canal)
        {
            tampon.applyGainRamp (canal, 0, fondu, 1.0f, 0.0f);
            tampon.addFromWithRamp (canal, 0, fonduMode.getReadPointer (canal), fondu, 0.0f, 1.0f);
        }
    }
    if (n > fondu)
        traiterMode (mode, tampon, fondu, c, n - fondu, reglages);

    modePrecedent = mode;
}
