#pragma once

#include "engine/Reglages.h"

namespace quorvane::reglageAuto
{

// A bell proposal carries exactly what the bell will receive.
using PropositionCloche = Reglages::Cloche;

// The two bells (300 Hz and 3.5 kHz) and the air shelf gain proposed for one track.
struct Propositions
{
    PropositionCloche cloches[2] = { { 300.0f, 0.0f, 1.2f, false, -30.0f }, { 3500.0f, 0.0f, 1.0f, false, -30.0f } };
    float air = 0.0f;
};

} // namespace quorvane::reglageAuto
