#pragma once

#include <functional>

namespace melvorn::autoreglage
{

// The value between `bas` and `haut` at which the monotone `fonction` reaches `cible`, by
// `etapes` bisections, rounded to a multiple of `arrondi` (halves away from zero). A target
// beyond the values at both ends gives the end on its side; `fonction` runs etapes + 2 times.
double chercher (double cible,
                 double bas,
                 double haut,
                 const std::function<double (double)>& fonction,
                 int etapes,
                 double arrondi);

} // namespace melvorn::autoreglage
