#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace melvorn::reseau
{

// Every message on the wire: the magic, the payload size (both 32-bit little-endian), then the
// payload, one line of UTF-8 JSON.
inline constexpr std::uint32_t MAGIE = 0x4D454C56;
inline constexpr size_t TAILLE_ENTETE = 8;

// The largest message we send is a few tens of KiB; anything announcing more is not a peer of ours.
inline constexpr std::uint32_t TAILLE_MAX = 1u << 20;

// Legitimate payloads nest three levels; the framework's parser recurses once per level.
inline constexpr int PROFONDEUR_MAX = 32;

// Legitimate payloads hold a handful of members. The framework's parser looks each new member up
// among those of its object: a megabyte of members would hold the message thread for seconds.
inline constexpr int MEMBRES_MAX = 1024;

// The header and payload of one message, ready to write.
juce::MemoryBlock trame (const juce::String& json);

// The payload size that a header announces, or nothing when the header is not one of ours
// or announces more than TAILLE_MAX.
std::optional<std::uint32_t> tailleAnnoncee (const std::uint8_t (&entete)[TAILLE_ENTETE]);

// True when a received payload may be handed to the JSON parser: valid UTF-8, nested no deeper
// than PROFONDEUR_MAX, holding no more than MEMBRES_MAX object members.
bool chargeAcceptable (const juce::MemoryBlock& charge);

} // namespace melvorn::reseau
