#include "link/Trame.h"

namespace melvorn::reseau
{

juce::MemoryBlock trame (const juce::String& json)
{
    const auto taille = json.getNumBytesAsUTF8();
    juce::MemoryBlock bloc (TAILLE_ENTETE + taille);
    auto* octets = static_cast<std::uint8_t*> (bloc.getData());
    const std::uint32_t entete[2] = { juce::ByteOrder::swapIfBigEndian (MAGIE),
                                      juce::ByteOrder::swapIfBigEndian (static_cast<std::uint32_t> (taille)) };
    std::memcpy (octets, entete, TAILLE_ENTETE);
    std::memcpy (octets + TAILLE_ENTETE, json.toRawUTF8(), taille);
    return bloc;
}

std::optional<std::uint32_t> tailleAnnoncee (const std::uint8_t (&entete)[TAILLE_ENTETE])
{
    if (juce::ByteOrder::littleEndianInt (entete) != MAGIE)
        return std::nullopt;
    const auto taille = juce::ByteOrder::littleEndianInt (entete + 4);
    if (taille > TAILLE_MAX)
        return std::nullopt;
    return taille;
}

bool chargeAcceptable (const juce::MemoryBlock& charge)
{
    const auto* texte = static_cast<const char*> (charge.getData());
    const auto taille = charge.getSize();
    if (! juce::CharPointer_UTF8::isValidString (texte, static_cast<int> (taille)))
        return false;

    // The parser takes texts in single as well as double quotes.
    int profondeur = 0;
    int membres = 0;
    char guillemet = 0;
    for (size_t i = 0; i < taille; ++i)
    {
        const auto c = texte[i];
        if (guillemet != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == guillemet)
                guillemet = 0;
        }
        else if (c == '"' || c == '\'')
        {
            guillemet = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++profondeur > PROFONDEUR_MAX)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --profondeur;
        }
        else if (c == ':')
        {
            if (++membres > MEMBRES_MAX)
                return false;
        }
    }
    return true;
}

} // namespace melvorn::reseau
