#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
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

// Cuts a received byte stream into payloads, whatever the pieces it arrives in. The stream is
// refused at the first header that is not ours; nothing after it is handed over.
class Decoupeur
{
public:
    using Livraison = std::function<bool (juce::MemoryBlock&&)>;

    // Hands over, in order, each payload that these bytes complete; an empty payload carries
    // nothing and is skipped. False once the stream is refused, or when `livrer` refuses a payload.
    bool ajouter (const void* octets, size_t taille, const Livraison& livrer);

private:
    std::uint8_t entete[TAILLE_ENTETE] {};
    size_t recuEntete = 0;
    juce::MemoryBlock charge;
    size_t recuCharge = 0;
    bool dansCharge = false;
    bool refuse = false;
};

// The text of a received payload for the JSON parser, or nothing when it may not be handed to it:
// not UTF-8, nested deeper than PROFONDEUR_MAX, holding more than MEMBRES_MAX object members,
// with a minus sign outside a text that no digit follows, or a number followed by anything but a
// space, a comma or a closing bracket.
// The parser gathers the digits before a number's point in a 64-bit integer and those of its
// exponent in an int, both of which overflow: a number with nineteen digits before its point or
// five in its exponent is written out again in a short form that denotes the same value.
std::optional<juce::String> texteAcceptable (const juce::MemoryBlock& charge);

} // namespace melvorn::reseau
