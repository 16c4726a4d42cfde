#pragma once

#include "engine/Moteur.h"

#include <algorithm>
#include <vector>

namespace essai
{

using Canaux = std::vector<std::vector<float>>;

// Runs every channel of `audio` through `moteur` in place, in host blocks of `bloc` samples.
template <typename Engin>
void passer (Engin& moteur, Canaux& audio, const quorvane::Reglages& reglages, int bloc)
{
    const int longueur = static_cast<int> (audio[0].size());
    for (int debut = 0; debut < longueur; debut += bloc)
    {
        std::vector<float*> pointeurs;
        for (auto& canal : audio)
            pointeurs.push_back (canal.data() + debut);
        moteur.traiter (pointeurs.data(), static_cast<int> (pointeurs.size()), std::min (bloc, longueur - debut), reglages);
    }
}

// Every band on, nothing at its neutral value.
inline quorvane::Reglages toutEnMarche()
{
    quorvane::Reglages r;
    r.volume = -3.0f;
    r.coupeBas = 40.0f;
    r.penteBas = 24;
    r.coupeHaut = 15000.0f;
    r.penteHaut = 24;
    r.graveGain = 4.0f;
    r.cloches[0].gain = -5.0f;
    r.cloches[1] = { 1200.0f, 6.0f, 2.0f, false, -30.0f };
    r.cloches[2].gain = 3.0f;
    r.cloches[2].q = 0.7f;
    r.aiguGain = -4.0f;
    return r;
}

} // namespace essai
