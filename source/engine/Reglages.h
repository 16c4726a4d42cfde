#pragma once

#include <cstdint>

namespace quorvane
{

// Equaliser settings of one block. Engines never trust these ranges: each clamps
// every field itself.
struct Reglages
{
    struct Cloche
    {
        float freq = 1000.0f;
        float gain = 0.0f;
        float q = 1.0f;
        bool dynamique = false;
        float seuil = -30.0f;
    };

    float volume = 0.0f;
    float coupeBas = 20.0f;
    std::int32_t penteBas = 12;
    float coupeHaut = 20000.0f;
    std::int32_t penteHaut = 12;
    float graveFreq = 100.0f;
    float graveGain = 0.0f;
    Cloche cloches[3] = { { 250.0f, 0.0f, 1.0f, false, -30.0f },
                          { 1000.0f, 0.0f, 1.0f, false, -30.0f },
                          { 4000.0f, 0.0f, 1.0f, false, -30.0f } };
    float aiguFreq = 8000.0f;
    float aiguGain = 0.0f;
};

} // namespace quorvane
