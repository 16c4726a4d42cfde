/*
 * Assigns a track to an instrument family, first from its name, then from its spectrum where the
 * name says nothing or the sound contradicts it. The name is lowercased and tried against an
 * ordered table of word fragments. `familleDeLaPiste` joins both sources and is the one that
 * checks whether the measurements are valid; `familleDuSon` relies on its caller for that.
 */
#include "analysis/Familles.h"

#include <algorithm>
#include <initializer_list>

namespace melvorn::mixauto
{

namespace
{

using Mots = std::initializer_list<const char*>;

// Byte-wise, so the bytes of accented letters pass untouched whatever the locale.
std::string minuscules (const std::string& nom)
{
    std::string s (nom);
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return s;
}

bool lettreAscii (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool contient (const std::string& s, Mots mots)
{
    return std::any_of (mots.begin(), mots.end(), [&s] (const char* w) { return s.find (w) != std::string::npos; });
}

bool commencePar (const std::string& s, Mots mots)
{
    // Searching backwards from position 0 tests only the start of the string, without scanning the
    // rest.
    return std::any_of (mots.begin(), mots.end(), [&s] (const char* w) { return s.rfind (w, 0) == 0; });
}

bool enDebutDeMot (const std::string& s, Mots mots)
{
    // A hit inside a word does not end the search, as a later one may start a word: "trim" fails
    // for "rim", "trim rim" passes. Digits, spaces and the bytes of accented letters count as word
    // boundaries.
    for (const char* w : mots)
        for (auto i = s.find (w); i != std::string::npos; i = s.find (w, i + 1))
            if (i == 0 || ! lettreAscii (s[i - 1]))
                return true;

    return false;
}

// The three lists go from loose to strict: anywhere in the name, at its very start, or at the
// start of a word. One match in any of them is enough.
struct Regle
{
    Famille famille;
    Mots contenus;
    Mots debuts = {};
    Mots debutsDeMot = {};
};

// Order matters: the first rule that matches wins, so "Drum Bus" is a bus and "Bass Drum" drums.
const Regle REGLES[] = {
    { Famille::Bus,
      { "st out", "stereo out", "master", "/", "bus", "aux", "somme", "sum", "stack", "group" },
      { "out ", "out1", "output", "grp", "fx bus" } },
    { Famille::Kick, { "kick", "kck", "kic" }, { "bd" } },
    { Famille::CaisseClaire, { "snare", "snr", "clap", "clp", "snap" }, { "sn" }, { "rim" } },
    { Famille::Batterie, { "kit", "drum", "drm", "batterie", "loop", "break" } },
    { Famille::Charley,
      { "hh", "h-h", "hat", "cym", "ride", "crash", "shak", "shk", "tamb", "perc", "conga", "bongo", "toms" } },
    { Famille::Sub, { "sub", "808" } },
    { Famille::Basse, { "bass", "bss" } },
    { Famille::Choeurs, { "choir", "choeur", "ch\xc5\x93ur", "bvox", "bgv", "back", "adlib", "ad lib", "harmo" } },
    { Famille::Voix, { "vox", "voc", "voix", "vocal", "chant", "rap" } },
    { Famille::Effets, { "fx", "riser", "sweep", "impact", "noise", "uplift", "downlift", "whoosh", "atmo", "amb" } },
    { Famille::Accords,
      { "pad", "string", "str", "violin", "viol", "cello", "chord", "piano", "pno", "keys", "organ", "orgue", "harp",
        "glsp", "glock", "bell", "orch", "rhodes" } },
    { Famille::Lead,
      { "lead", "trmpt", "trump", "trp", "sax", "flute", "flsolo", "solo", "gtr", "guit", "pluck", "brass", "brs",
        "horn", "tbn", "trombone", "melo", "arp" } },
};

} // namespace

Famille familleDuNom (const std::string& nom)
{
    const auto s = minuscules (nom);

    // Fragments match inside longer words, so a new one can capture names meant for a later rule.
    // "Backing Vox" stops at "back" and is Choeurs, never reaching Voix.
    for (const auto& regle : REGLES)
        if (contient (s, regle.contenus) || commencePar (s, regle.debuts) || enDebutDeMot (s, regle.debutsDeMot))
            return regle.famille;

    return Famille::Inconnue;
}

Famille familleDeLaPiste (const std::string& nom, const Mesures& mesures)
{
    const auto f = familleDuNom (nom);

    // A bus keeps its family whatever it sounds like, and without valid measurements the name
    // alone decides.
    if (f == Famille::Bus || ! mesures.valide || ! mesures.spectreValide)
        return f;

    const double sub = mesures.bandes[0];
    const double basses = mesures.bandes[1];
    const double presence = mesures.bandes[4];
    const double aigus = mesures.bandes[5];

    // Both low bands must be weak: a "Kick" with -14 and -13 dB is doubted, one with -14 and -6 dB
    // is kept.
    const bool sansGrave = (f == Famille::Kick || f == Famille::Basse || f == Famille::Sub)
                           && std::max (sub, basses) < -12.0;
    const bool sansAigu = f == Famille::Charley && std::max (presence, aigus) < -15.0;

    if (! (sansGrave || sansAigu || f == Famille::Inconnue))
        return f;

    // A doubted name is not restored: if the spectrum is inconclusive too, the result is Inconnue.
    return familleDuSon (mesures);
}

// Levels are shares of the total in dB, so -3 is about half the energy and -4 about 40 %. The lows
// are tested first, so a track strong at both ends is classed by its lows.
Famille familleDuSon (const Mesures& mesures)
{
    const double sub = mesures.bandes[0];
    const double basses = mesures.bandes[1];

    if (sub > -3.0)
        return Famille::Sub;
    if (std::max (sub, basses) > -4.0)
        return Famille::Basse;
    if (mesures.bandes[4] > -5.0 || mesures.bandes[5] > -8.0)
        return Famille::Charley;
    return Famille::Inconnue;
}

// Narrower than the Charley rule, leaving out hand percussion and toms, and independent of rule
// order: "Crash Bus" is true here although its family is Bus.
bool charleyOuCymbale (const std::string& nom)
{
    return contient (minuscules (nom), { "hh", "h-h", "hat", "cym", "ride", "crash", "shak", "shk" });
}

} // namespace melvorn::mixauto
