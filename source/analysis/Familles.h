#pragma once

#include "analysis/Mesures.h"

#include <string>

namespace melvorn::mixauto
{

// Instrument families. The values are stable: tables below and the automatic settings index by them.
enum class Famille : int
{
    Kick = 0,
    CaisseClaire = 1,
    Charley = 2,
    Basse = 3,
    Sub = 4,
    Voix = 5,
    Choeurs = 6,
    Lead = 7,
    Accords = 8,
    Effets = 9,
    Batterie = 10,
    Inconnue = 11,
    Bus = 12,
};

// Display names of Kick to Batterie (values 0 to 10); Inconnue and Bus have none.
inline constexpr const char* NOMS_FAMILLE[11] = {
    "Kick",
    "Caisse claire",
    "Charley / percussions",
    "Basse",
    "Sub / 808",
    "Voix",
    "Ch\xc5\x93urs",
    "Lead",
    "Accords / nappes",
    "Effets",
    "Batterie",
};

// Family of the "instrument" choices 1 to 12, indexed by choice - 1 ("Auto" has no entry).
inline constexpr Famille CHOIX_FAMILLE[12] = {
    Famille::Kick,    Famille::CaisseClaire, Famille::Charley, Famille::Batterie,
    Famille::Basse,   Famille::Sub,          Famille::Voix,    Famille::Choeurs,
    Famille::Lead,    Famille::Accords,      Famille::Effets,  Famille::Bus,
};

// The family that a track name suggests (UTF-8 bytes, matched without case for A-Z only).
Famille familleDuNom (const std::string& nom);

// The name's family, replaced by a guess from the band shares when the sound contradicts it.
Famille familleDeLaPiste (const std::string& nom, const Mesures& mesures);

// The family that the band shares alone suggest; the bands must be valid.
Famille familleDuSon (const Mesures& mesures);

// True when the name names hi-hats or cymbals rather than another percussion.
bool charleyOuCymbale (const std::string& nom);

} // namespace melvorn::mixauto
