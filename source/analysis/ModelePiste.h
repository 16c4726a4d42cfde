#pragma once

#include "analysis/Familles.h"
#include "analysis/Mesures.h"

#include <string>

namespace melvorn::mixauto
{

// The simple equaliser that the mix rules give a track.
struct EqPiste
{
    float coupeBas = 0.0f; // Hz; below 20.5 means no low cut
    float gain300 = 0.0f;  // dB, bell at 300 Hz, Q 1.2
    float gain3500 = 0.0f; // dB, bell at 3500 Hz, Q 1
    float gain10k = 0.0f;  // dB, high shelf at 10 kHz
};

// One track as the mix rules see it.
struct Piste
{
    std::string nom; // UTF-8
    Mesures mesures;
    Famille famille = Famille::Inconnue;
    EqPiste eq;
};

// Target band shares in dB (BANDES order, same scale as Mesures::bandes) learnt from mixes.
// Rows: voices (Voix, Choeurs), melodic (Lead, Accords, Inconnue), basses (Basse, Sub).
inline constexpr double EQUILIBRE_APPRIS[3][6] = {
    { -40.0, -21.8, -6.9, -2.3, -9.2, -10.9 },
    { -38.2, -17.4, -6.4, -2.5, -11.0, -26.5 },
    { -2.0, -5.1, -17.7, -39.9, -40.0, -40.0 },
};

// v to the nearest multiple of 0.5 dB, halves away from zero.
double arrondiDemi (double v);

// Predicted power gain in dB of the equaliser over band `bande` (0 to 5) of BANDES.
double gainBande (const EqPiste& eq, int bande);

// The three stages of the rules, in the order reglerEq runs them on a zero equaliser.
void regleCoupeBas (Piste& piste);
void regleBandes (Piste& piste);
void regleEquilibre (Piste& piste);

void reglerEq (Piste& piste);

} // namespace melvorn::mixauto
