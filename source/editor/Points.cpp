#include "editor/Points.h"

namespace quorvane
{

namespace
{

constexpr const char* aideCloche =
    "Bell : monte ou creuse une zone autour de cette fr\xc3\xa9quence. Q : la largeur (petit = large, grand = \xc3\xa9troit).";

} // namespace

const std::array<DescriptionPoint, 7> POINTS { {
    { "LC", "Low Cut", "coupeBas", nullptr, nullptr, "penteBas", 0,
      "Low Cut : coupe le grave inutile sous cette fr\xc3\xa9quence (souffle, grondement, grave qui encombre le mix).",
      nullptr, nullptr },
    { "L", "Low Shelf", "graveFreq", "graveGain", nullptr, nullptr, 1,
      "Low Shelf : monte ou baisse tout le grave sous cette fr\xc3\xa9quence.", nullptr, nullptr },
    { "1", "Bell 1", "cloche1Freq", "cloche1Gain", "cloche1Q", nullptr, 2, aideCloche, "cloche1Dyn", "cloche1Seuil" },
    { "2", "Bell 2", "cloche2Freq", "cloche2Gain", "cloche2Q", nullptr, 2, aideCloche, "cloche2Dyn", "cloche2Seuil" },
    { "3", "Bell 3", "cloche3Freq", "cloche3Gain", "cloche3Q", nullptr, 2, aideCloche, "cloche3Dyn", "cloche3Seuil" },
    { "H", "High Shelf", "aiguFreq", "aiguGain", nullptr, nullptr, 1,
      "High Shelf : monte ou baisse tout l'aigu au-dessus de cette fr\xc3\xa9quence (l'air, la brillance).", nullptr, nullptr },
    { "HC", "High Cut", "coupeHaut", nullptr, nullptr, "penteHaut", 0,
      "High Cut : coupe l'aigu au-dessus de cette fr\xc3\xa9quence (souffle, duret\xc3\xa9, son plus lointain).",
      nullptr, nullptr },
} };

} // namespace quorvane
