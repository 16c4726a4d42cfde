#pragma once

namespace quorvane::reglageAuto
{

// What one bell of the automatic settings will receive.
struct PropositionCloche
{
    float freq = 1000.0f;
    float q = 1.0f;
    float gain = 0.0f;
    bool dynamique = false;
    float seuil = -30.0f;
};

// The two bells (300 Hz and 3.5 kHz) and the air shelf gain proposed for one track.
struct Propositions
{
    PropositionCloche cloches[2] = { { 300.0f, 1.2f }, { 3500.0f, 1.0f } };
    float air = 0.0f;
};

} // namespace quorvane::reglageAuto
