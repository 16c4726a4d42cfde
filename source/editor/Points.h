#pragma once

#include <array>

namespace quorvane
{

// One band of the equaliser as the editor shows it. A null ID means the band has no such control.
struct DescriptionPoint
{
    const char* etiquette; // drawn inside the band's point on the screen
    const char* nom;       // caption of the band's pill
    const char* idFreq;
    const char* idGain;
    const char* idQ;
    const char* idPente;
    int genre;             // 0 cut, 1 shelf, 2 bell
    const char* aide;      // UTF-8 help text: tooltips and the band panel's paragraph
    const char* idDyn;
    const char* idSeuil;
};

// The seven bands, Low Cut (0) to High Cut (6).
extern const std::array<DescriptionPoint, 7> POINTS;

} // namespace quorvane
