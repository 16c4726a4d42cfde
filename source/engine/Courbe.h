#pragma once

#include "engine/Reglages.h"

namespace quorvane
{

// The exact static magnitude response of the zero-latency cascade for one set of settings:
// no glide, no dynamic behaviour. A value: built once, read from any thread.
class Courbe
{
public:
    // One section in state-space form; a step is state <- A state + B x, y = C state + D x.
    struct Forme
    {
        double a11, a12, a21, a22;
        double b1, b2;
        double c1, c2;
        double d;
    };

    Courbe (const Reglages& reglages, double tauxEchantillonnage);

    // Response in dB at `frequence` Hz, never below -300.
    double gainDb (double frequence) const;

    Forme formes[9] = {};
    int nombreFormes = 0;
    double gainLineaire = 1.0;
    double taux = 48000.0;
};

} // namespace quorvane
