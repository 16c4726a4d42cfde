#pragma once

#include <iterator>

namespace essai
{

// The 34 parameter IDs in the host's order, on which hosts, saved states and the mixing
// assistant rely.
inline const char* const ORDRE_PARAMETRES[] = {
    "volume",      "coupeBas",     "penteBas",    "coupeHaut",    "penteHaut",   "graveFreq",    "graveGain",
    "cloche1Freq", "cloche1Gain",  "cloche1Q",    "cloche2Freq",  "cloche2Gain", "cloche2Q",     "cloche3Freq",
    "cloche3Gain", "cloche3Q",     "aiguFreq",    "aiguGain",     "phase",       "compActif",    "compSeuil",
    "compRatio",   "compAttaque",  "compRelache", "compGain",     "compMix",     "cloche1Dyn",   "cloche1Seuil",
    "cloche2Dyn",  "cloche2Seuil", "cloche3Dyn",  "cloche3Seuil", "pan",         "instrument",
};

inline constexpr int NOMBRE_PARAMETRES = static_cast<int> (std::size (ORDRE_PARAMETRES));

} // namespace essai
