/*
 * Pins the French sentence that tells the user what the automatic setting proposes, compared byte
 * for byte as UTF-8. The formatters for numbers, frequencies and signed decibels are tested alone
 * first, then explication, which builds a whole line from the family, where it was recognised
 * from, the low-cut, the EQ gains and a ready-made compressor text.
 */
#include "analysis/Explication.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvane::reglageAuto;
using melvorn::mixauto::Famille;

namespace
{

// Exact UTF-8 bytes of the texts the user reads.
#define MOINS "\xe2\x88\x92"
// Separate literals also end the hex escape: written in one string, \x92 followed by the 3 of "3
// dB" would be read as a single, too large escape.
#define A_GRAVE "\xc3\xa0"
#define E_GRAVE "\xc3\xa8"
#define E_AIGU "\xc3\xa9"
#define FLECHE "\xe2\x86\x92"

struct CasTexte
{
    double x;
    const char* attendu;
};

} // namespace

TEST (Explication, NombreArrondiAUneDecimaleAvecVirgule)
{
    // Halves round away from zero, 0.25 to 0,3, and a zero decimal is dropped. A value that rounds
    // to zero loses its sign, so -0.04 gives 0.
    const CasTexte cas[] = {
        { 2.46, "2,5" },   { 2.96, "3" },     { 1.04, "1" },   { 0.04, "0" },   { 12.345, "12,3" },
        { 0.05, "0,1" },   { 0.25, "0,3" },   { -0.04, "0" },  { -2.46, "-2,5" }, { -3.0, "-3" },
        { 31.5, "31,5" },  { 1000.0, "1000" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (nombre (c.x).toStdString(), c.attendu) << c.x;
}

TEST (Explication, HertzEntiersPuisKilohertz)
{
    // The unit is chosen before rounding: 999.6 is under 1000, so it stays in hertz and prints as
    // 1000 Hz, whereas 1000.0 becomes 1 kHz.
    const CasTexte cas[] = {
        { 90.0, "90 Hz" },     { 20.4, "20 Hz" },     { 999.4, "999 Hz" }, { 999.6, "1000 Hz" },
        { 1000.0, "1 kHz" },   { 3500.0, "3,5 kHz" }, { 10000.0, "10 kHz" }, { 12345.0, "12,3 kHz" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (hz (c.x).toStdString(), c.attendu) << c.x;
}

TEST (Explication, DecibelsSignesAvecLeVraiSigneMoins)
{
    // Here the sign follows the unrounded value, unlike in nombre: -0.04 keeps its minus in front
    // of 0, and zero takes a plus.
    const CasTexte cas[] = {
        { -3.0, MOINS "3 dB" }, { 1.5, "+1,5 dB" }, { 0.0, "+0 dB" }, { -0.04, MOINS "0 dB" }, { -31.5, MOINS "31,5 dB" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (dbSigne (c.x).toStdString(), c.attendu) << c.x;
}

namespace
{

struct CasLigne
{
    const char* quoi;
    ElementsExplication elements;
    const char* attendue;
};

Propositions cloches (float gain1, float gain2, float air = 0.0f)
{
    Propositions p;
    p.cloches[0].gain = gain1;
    p.cloches[1].gain = gain2;
    p.air = air;
    return p;
}

Propositions voixDynamique()
{
    auto p = cloches (-2.0f, 1.5f);
    p.cloches[0].dynamique = true;
    p.cloches[0].seuil = -31.5f;
    return p;
}

} // namespace

TEST (Explication, LignesEntieresOctetPourOctet)
{
    const auto comp = [] (const char* reduction) {
        return juce::String::fromUTF8 ((std::string ("comp 4:1 " FLECHE " ") + reduction + " dB sur les coups").c_str());
    };

    // Gains that would print as zero are skipped: 0.04 vanishes while -0.05 shows as 0,1 dB. A
    // low-cut of 20 Hz goes unmentioned, like one of 0. An empty compressor text becomes the
    // remark that it was left as it is.
    const CasLigne cas[] = {
        { "voix complete",
          { Famille::Voix, true, 90.0f, voixDynamique(), comp ("6") },
          "Voix : coupe-bas 90 Hz, " MOINS "2 dB " A_GRAVE " 300 Hz en Dynamic (d" E_GRAVE "s " MOINS "31,5 dB), +1,5 dB " A_GRAVE
          " 3,5 kHz, comp 4:1 " FLECHE " 6 dB sur les coups" },
        { "basse sans rien a corriger",
          { Famille::Basse, true, 20.0f, cloches (0.04f, -0.04f), comp ("4") },
          "Basse : rien " A_GRAVE " corriger dans l'EQ, comp 4:1 " FLECHE " 4 dB sur les coups" },
        { "effets du nom",
          { Famille::Effets, true, 150.0f, cloches (0.0f, 0.0f), {} },
          "Effets : coupe-bas 150 Hz, comp laiss" E_AIGU " tel quel" },
        { "effets du son",
          { Famille::Effets, false, 150.0f, cloches (0.0f, 0.0f), {} },
          "Effets (d'apr" E_GRAVE "s le son) : coupe-bas 150 Hz, comp laiss" E_AIGU " tel quel" },
        { "instrument inconnu, air et petite cloche",
          { Famille::Inconnue, false, 0.0f, cloches (-0.05f, 0.0f, -3.0f), comp ("3,5") },
          "Instrument (d'apr" E_GRAVE "s le son) : " MOINS "0,1 dB " A_GRAVE " 300 Hz, " MOINS "3 dB d'air (10 kHz), comp 4:1 " FLECHE
          " 3,5 dB sur les coups" },
        { "accents du nom de famille",
          { Famille::Choeurs, true, 120.0f, cloches (0.0f, 0.0f, 1.0f), {} },
          "Ch\xc5\x93urs : coupe-bas 120 Hz, +1 dB d'air (10 kHz), comp laiss" E_AIGU " tel quel" },
    };

    for (const auto& c : cas)
        EXPECT_EQ (explication (c.elements).toStdString(), c.attendue) << c.quoi;
}
