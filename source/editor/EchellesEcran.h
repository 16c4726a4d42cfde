#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>

// The EQ screen's two axes and its reading of the parameters, shared by its mouse handling and
// its drawing.
namespace quorvane::interne
{

inline constexpr float ln1000 = 6.9077554f;

// 20 Hz at the left edge, 20 kHz at the right, logarithmic.
inline float xDeFrequence (float f, float w)
{
    return w * std::log (f / 20.0f) / ln1000;
}

// 0 dB on the middle line; +-18 dB 14 pixels from the top and bottom edges.
inline float yDeNiveau (float g, float h)
{
    return h * 0.5f - (h * 0.5f - 14.0f) * g / 18.0f;
}

// Current plain value of a parameter, as the audio thread sees it.
inline float valeurParametre (const QuorvaneProcessor& p, const char* id)
{
    return p.parametres.getRawParameterValue (id)->load (std::memory_order_relaxed);
}

// The sample rate the engines run at, or 48 kHz before the first preparation.
inline double tauxEcran (const QuorvaneProcessor& p)
{
    const double taux = p.tauxMesure.load (std::memory_order_relaxed);
    return taux > 0.0 && std::isfinite (taux) ? taux : 48000.0;
}

} // namespace quorvane::interne
