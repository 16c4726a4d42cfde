#pragma once

#include <vector>

namespace essai
{

constexpr double pi = 3.14159265358979323846;

// A sine of `amplitude` (linear peak) at `frequence` Hz.
std::vector<float> sinus (double frequence, double taux, int longueur, double amplitude = 1.0, double phase = 0.0);

// White noise in [-amplitude, amplitude], the same for the same seed.
std::vector<float> bruit (int longueur, double amplitude = 1.0, unsigned graine = 1);

// RMS level in dB of samples [debut, fin).
double rmsDb (const std::vector<float>& x, int debut, int fin);

// Largest absolute difference between two sample runs of the same length.
float ecartMax (const std::vector<float>& a, const std::vector<float>& b);

// Linear peak amplitude of the component at `frequence` Hz in samples [debut, fin), through a
// 4-term Blackman-Harris window (sidelobes below -92 dB).
double amplitude (const std::vector<float>& x, double frequence, double taux, int debut, int fin);

bool toutFini (const std::vector<float>& x);

// Magnitude in dB of the DFT of `x` at `frequence` Hz.
double dftDb (const std::vector<float>& x, double frequence, double taux);

// Direct-form convolution of x with h, in double precision, as long as x (zero taps are skipped).
std::vector<float> convoluer (const std::vector<float>& x, const std::vector<float>& h);

} // namespace essai
