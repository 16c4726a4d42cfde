#pragma once

#include <limits>
#include <random>

namespace essai
{

// Random draws for the equivalence tests, the same for the same seed.
struct Tirage
{
    explicit Tirage (unsigned graine) : generateur (graine) {}

    int entier (int bas, int haut) { return std::uniform_int_distribution<int> (bas, haut) (generateur); }
    bool pile (double probabilite) { return std::bernoulli_distribution (probabilite) (generateur); }

    // A setting in [bas, haut], now and then out of range or not a number.
    float valeur (float bas, float haut)
    {
        if (pile (0.03))
            return std::numeric_limits<float>::quiet_NaN();
        if (pile (0.03))
            return pile (0.5) ? bas - 100.0f : haut * 4.0f;
        return std::uniform_real_distribution<float> (bas, haut) (generateur);
    }

    std::mt19937 generateur;
};

} // namespace essai
