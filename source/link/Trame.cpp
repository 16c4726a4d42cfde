/*
 * Turns JSON text into framed bytes, and received bytes back into text that the parser can take.
 * `trame` writes one header and its payload. `Decoupeur` keeps a partial header or payload from
 * one call to the next, so one instance serves one stream and must get its bytes in order.
 * `texteAcceptable` then scans a complete payload once and either refuses it or returns its text,
 * with overlong numbers rewritten.
 */
#include "link/Trame.h"

#include "engine/Decimal.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <cstring>

namespace melvorn::reseau
{

juce::MemoryBlock trame (const juce::String& json)
{
    // The count leaves out the terminating zero, so none is sent.
    const auto taille = json.getNumBytesAsUTF8();
    juce::MemoryBlock bloc (TAILLE_ENTETE + taille);
    auto* octets = static_cast<std::uint8_t*> (bloc.getData());
    // The swap gives the same bytes on any host: a size of 300 goes out as 2C 01 00 00.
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

bool Decoupeur::ajouter (const void* octets, size_t taille, const Livraison& livrer)
{
    const auto* p = static_cast<const std::uint8_t*> (octets);
    const auto* const fin = p + taille;
    while (! refuse && p < fin)
    {
        if (! dansCharge)
        {
            // Takes only what the header still lacks: with 3 bytes kept from the last call, at
            // most 5 are read here and the rest is left for the payload.
            const auto n = std::min (TAILLE_ENTETE - recuEntete, static_cast<size_t> (fin - p));
            std::memcpy (entete + recuEntete, p, n);
            p += n;
            recuEntete += n;
            if (recuEntete < TAILLE_ENTETE)
                break;
            recuEntete = 0;
            const auto annoncee = tailleAnnoncee (entete);
            if (! annoncee.has_value())
            {
                refuse = true;
                break;
            }
            if (*annoncee == 0)
                continue;
            // `tailleAnnoncee` has already refused anything above TAILLE_MAX, which bounds this
            // allocation.
            charge.setSize (*annoncee);
            recuCharge = 0;
            dansCharge = true;
        }

        // When the bytes stop right after a header, this is 0 and the loop ends; `dansCharge`
        // makes the next call resume here.
        const auto n = std::min (charge.getSize() - recuCharge, static_cast<size_t> (fin - p));
        std::memcpy (static_cast<std::uint8_t*> (charge.getData()) + recuCharge, p, n);
        p += n;
        recuCharge += n;
        if (recuCharge == charge.getSize())
        {
            dansCharge = false;
            // A refusal is final: `refuse` is never cleared, so later calls read nothing and
            // return false.
            if (! livrer (std::move (charge)))
                refuse = true;
            // The callback may or may not have taken the block's contents; either way the next
            // payload starts from an empty one.
            charge = {};
        }
    }
    return ! refuse;
}

namespace
{

// Plain comparisons accept any char, including the negative values that UTF-8 bytes may have, for
// which std::isdigit is undefined.
bool chiffre (char c)
{
    return c >= '0' && c <= '9';
}

bool finDeNombre (char c)
{
    return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the number at the start of `texte`, `longueur` bytes long, would overflow the parser.
bool nombreTropLong (const char* texte, size_t longueur)
{
    // The text must start with a digit: `entiers` is then at least 1, and texte[i - 1] below stays
    // inside it.
    size_t entiers = 0;
    while (entiers < longueur && chiffre (texte[entiers]))
        ++entiers;
    // Counts digits only once one follows an 'e' or a sign: "1e00012" reaches 5, while the
    // decimals of "0.12345" leave it at 0.
    size_t exposant = 0;
    for (size_t i = entiers; i < longueur; ++i)
        exposant = chiffre (texte[i]) && (texte[i - 1] == 'e' || texte[i - 1] == 'E' || texte[i - 1] == '+'
                                          || texte[i - 1] == '-' || exposant > 0)
                       ? exposant + 1
                       : 0;
    return entiers >= 19 || exposant >= 5;
}

} // namespace

std::optional<juce::String> texteAcceptable (const juce::MemoryBlock& charge)
{
    const auto* texte = static_cast<const char*> (charge.getData());
    const auto taille = charge.getSize();
    if (taille > TAILLE_MAX || ! quorvane::utf8Valide (texte, taille))
        return std::nullopt;

    // Filled only when a number has to be written again: the text up to `recopie`, changed.
    std::string reecrit;
    size_t recopie = 0;

    // The parser takes texts in single as well as double quotes.
    int profondeur = 0;
    int membres = 0;
    char guillemet = 0;
    for (size_t i = 0; i < taille; ++i)
    {
        const auto c = texte[i];
        if (guillemet != 0)
        {
            // Skips the escaped character, so that \" does not end the text.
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
                return std::nullopt;
        }
        else if (c == ']' || c == '}')
        {
            --profondeur;
        }
        else if (c == ':')
        {
            // Outside quotes a member has one colon, so this bounds the whole payload, not each
            // object.
            if (++membres > MEMBRES_MAX)
                return std::nullopt;
        }
        else if (c == '-' && (i + 1 == taille || ! chiffre (texte[i + 1])))
        {
            // The parser takes whatever follows a minus sign as the number's first digit.
            return std::nullopt;
        }
        else if (chiffre (c) && (i == 0 || ! (chiffre (texte[i - 1]) || texte[i - 1] == '.')))
        {
            const auto nombre = quorvane::lireDecimal (texte + i, taille - i);
            // What the parser reads past a number is not what this reader read: a letter or a
            // point after it could make, with a number written again, a longer one.
            if (const auto apres = i + nombre.longueur; apres < taille && ! finDeNombre (texte[apres]))
                return std::nullopt;
            if (nombreTropLong (texte + i, nombre.longueur))
            {
                // For "[12345678901234567890,1]" this copies "[", then the short form, and sets
                // `recopie` to 21, the comma. A minus sign lies before `i` and is copied with the
                // text.
                reecrit.append (texte + recopie, i - recopie).append (nombre.texte());
                recopie = i + nombre.longueur;
            }
            // Stops on the number's last byte; the loop's own step moves past it.
            i += nombre.longueur - 1;
        }
    }

    // A rewritten number ends at 1 or later, so 0 means that none was.
    if (recopie == 0)
        return juce::String::fromUTF8 (texte, static_cast<int> (taille));
    reecrit.append (texte + recopie, taille - recopie);
    return juce::String::fromUTF8 (reecrit.data(), static_cast<int> (reecrit.size()));
}

} // namespace melvorn::reseau
