#pragma once

#include "engine/Compresseur.h"

namespace essai
{

// The compressor written the plain way, one sample after the other in scalar double
// precision with the standard library's logarithm and exponential. The optimised compressor
// is checked against it.
class CompresseurReference
{
public:
    void preparer (double taux);
    void traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons, const quorvane::ReglagesComp& r,
                  float volumeDb);

    double etage2 = 0.0;
    double sommeReduction = 0.0;
    double nombreReduction = 0.0;
    double maxReduction = 0.0;

private:
    double taux = 48000.0;
    double lissage = 0.0;
    bool premier = true;
    double etage1 = 0.0;
    double actifLisse = 0.0, gainLisse = 1.0, mixLisse = 1.0, volumeDbLisse = 0.0;
};

} // namespace essai
