/*
 * Runs the end of the audio path on a block, in place: the compressor, then the pan, then the
 * copies for the measurement FIFO and the output ring. Both copies therefore hold the panned
 * signal, and a mono block serves as both sides. `preparerPan` sets the pan's ramp for the sample
 * rate before blocks are processed. `transportPourMesure` answers true when the host gives no
 * position.
 */
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// A pan that is not a number would turn every output sample into one.
float panValide (float pan)
{
    return std::isfinite (pan) ? juce::jlimit (-100.0f, 100.0f, pan) : 0.0f;
}

// Unity at the centre, never above unity on either side, the far side along a quarter cosine.
std::pair<float, float> gainsPan (float pan)
{
    // At 0 both products are 1. At 50 the angle is 3/8 of pi: the left gain is about 0.54 and the
    // right, 1.31, is cut to 1.
    const float a = (pan / 100.0f + 1.0f) * (juce::MathConstants<float>::pi * 0.25f);
    return { std::min (1.4142135f * std::cos (a), 1.0f), std::min (1.4142135f * std::sin (a), 1.0f) };
}

} // namespace

bool QuorvaneProcessor::transportPourMesure()
{
    auto* tete = getPlayHead();
    if (tete == nullptr)
        return true;
    const auto position = tete->getPosition();
    if (! position.hasValue())
        return true;
    return position->getIsPlaying() || position->getIsRecording();
}

void QuorvaneProcessor::preparerPan (double taux)
{
    // Pan changes glide over 20 ms; setting current and target together avoids a glide at the
    // start.
    panLisse.reset (taux, 0.02);
    panLisse.setCurrentAndTargetValue (panValide (brutPan->load()));
}

void QuorvaneProcessor::etageSortie (juce::AudioBuffer<float>& tampon, int mode, int c, int n, float volume, bool mesurer)
{
    const auto& engin = mode == 1 ? phaseLineaire.moteur : moteur;
    for (int i = 0; i < 3; ++i)
    {
        const auto& dyn = engin.dynamiques[i];
        // A bell whose target amount is zero reports 0, whatever gain it last applied.
        gainsCloches[i].store (dyn.dosageCible > 0.0 ? static_cast<float> (dyn.gainApplique) : 0.0f,
                               std::memory_order_relaxed);
    }

    quorvane::ReglagesComp comp;
    comp.actif = brut (18) > 0.5f;
    comp.seuil = brut (19);
    comp.ratio = brut (20);
    comp.attaque = brut (21);
    comp.relache = brut (22);
    comp.gain = brut (23);
    comp.mix = brut (24);
    float* const canaux[] = { tampon.getWritePointer (0), c == 2 ? tampon.getWritePointer (1) : nullptr };
    compresseur.traiter (canaux, c, n, comp, volume);

    appliquerPan (tampon, c, n);

    const float* gauche = tampon.getReadPointer (0);
    const float* droite = c == 2 ? tampon.getReadPointer (1) : gauche;
    if (mesurer)
        pousserMesure (gauche, droite, n);
    remplirAnneau (gauche, droite, n);
}

void QuorvaneProcessor::appliquerPan (juce::AudioBuffer<float>& tampon, int c, int n)
{
    const float cible = panValide (brutPan->load (std::memory_order_relaxed));
    panLisse.setTargetValue (cible);

    // A target at the centre is not enough to leave early, as the ramp may still be on its way
    // there. Mono gets no pan, but its ramp still advances by the block's length.
    if (c != 2 || (! panLisse.isSmoothing() && std::abs (cible) <= 0.01f))
    {
        panLisse.skip (n);
        return;
    }

    auto* gauche = tampon.getWritePointer (0);
    auto* droite = tampon.getWritePointer (1);

    // A pan at rest has the same gains all through the block: the trigonometry runs once.
    if (! panLisse.isSmoothing())
    {
        const auto [g, d] = gainsPan (panLisse.getTargetValue());
        juce::FloatVectorOperations::multiply (gauche, g, n);
        juce::FloatVectorOperations::multiply (droite, d, n);
        return;
    }

    // During a ramp the gains change at each sample, which avoids a step between blocks.
    for (int k = 0; k < n; ++k)
    {
        const auto [g, d] = gainsPan (panLisse.getNextValue());
        gauche[k] *= g;
        droite[k] *= d;
    }
}

void QuorvaneProcessor::pousserMesure (const float* gauche, const float* droite, int n)
{
    // This object marks the samples as written when it is destroyed, so it must outlive both
    // copies. When the FIFO lacks room, its two blocks add up to less than `n` and the end of the
    // block is dropped.
    const auto ecriture = fifoMesure.write (n);
    const auto copier = [&] (int debut, int taille, int decalage)
    {
        if (taille <= 0)
            return;
        std::copy (gauche + decalage, gauche + decalage + taille, tamponsMesure[0].begin() + debut);
        std::copy (droite + decalage, droite + decalage + taille, tamponsMesure[1].begin() + debut);
    };
    copier (ecriture.startIndex1, ecriture.blockSize1, 0);
    copier (ecriture.startIndex2, ecriture.blockSize2, ecriture.blockSize1);
}

void QuorvaneProcessor::remplirAnneau (const float* gauche, const float* droite, int n)
{
    // In runs that do not wrap: one bound check per run rather than per sample.
    int index = indexAnneau.load (std::memory_order_relaxed);
    for (int k = 0; k < n;)
    {
        // With a ring of 8, an index of 6 and 5 samples, the runs are 2 and 3, and the index ends
        // at 3.
        const int morceau = std::min (n - k, tailleAnneau - index);
        for (int j = 0; j < morceau; ++j)
            anneauSortie[index + j].store ((gauche[k + j] + droite[k + j]) * 0.5f, std::memory_order_relaxed);
        k += morceau;
        // The mask wraps correctly only if `tailleAnneau` is a power of two.
        index = (index + morceau) & (tailleAnneau - 1);
    }
    // Stored last, with release order: a reader that loads the index with acquire order also sees
    // the samples written before it.
    indexAnneau.store (index, std::memory_order_release);
}
