/*
 * Reads a decimal number from text without overflowing, by keeping the significant digits and the
 * power of ten apart. `lireDecimal` fills both, `texte` rewrites them in a short scientific form,
 * and `valeur` hands that form to the JUCE reader.
 */
#include "engine/Decimal.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace quorvane
{

namespace
{

// Far beyond the doubles either way, and far from overflowing a long.
constexpr long EXPOSANT_MAX = 100000;

bool chiffre (char c)
{
    return c >= '0' && c <= '9';
}

long saturer (long e)
{
    return std::clamp (e, -EXPOSANT_MAX, EXPOSANT_MAX);
}

} // namespace

Decimal lireDecimal (const char* texte, std::size_t taille)
{
    Decimal d;
    std::size_t i = 0;
    if (i < taille && (texte[i] == '+' || texte[i] == '-'))
        d.negatif = texte[i++] == '-';

    bool entier = false;
    const auto garder = [&d] (char c)
    {
        // Leading zeros are not stored, so a count of 0 means no significant digit yet.
        if (d.nombreChiffres == 0 && c == '0')
            return false;
        if (d.nombreChiffres == static_cast<int> (sizeof (d.chiffres)))
            return false;
        d.chiffres[d.nombreChiffres++] = c;
        return true;
    };
    for (; i < taille && chiffre (texte[i]); ++i)
    {
        entier = true;
        // Past the eighteenth significant digit, each one only scales the value.
        if (! garder (texte[i]) && d.nombreChiffres > 0)
            d.exposant = saturer (d.exposant + 1);
    }

    bool fraction = false;
    if (i < taille && texte[i] == '.')
    {
        std::size_t j = i + 1;
        for (; j < taille && chiffre (texte[j]); ++j)
        {
            fraction = true;
            // A zero before the first significant digit still shifts the point: "0.05" stores 5
            // with exponent -2. Digits that no longer fit are dropped here without touching the
            // exponent.
            if (d.nombreChiffres == 0 && texte[j] == '0')
                d.exposant = saturer (d.exposant - 1);
            else if (garder (texte[j]))
                d.exposant = saturer (d.exposant - 1);
        }
        // "5." takes the point too, while "." alone is no number.
        if (entier || fraction)
            i = j;
    }
    if (! entier && ! fraction)
        return {};

    if (i < taille && (texte[i] == 'e' || texte[i] == 'E'))
    {
        std::size_t j = i + 1;
        const bool moins = j < taille && texte[j] == '-';
        if (j < taille && (texte[j] == '+' || texte[j] == '-'))
            ++j;
        // Without a digit after it the "e" is left unread: "2e+" gives 2 with a length of 1.
        if (j < taille && chiffre (texte[j]))
        {
            long e = 0;
            // Capping at every digit keeps the product near a million at most.
            for (; j < taille && chiffre (texte[j]); ++j)
                e = std::min (e * 10 + (texte[j] - '0'), EXPOSANT_MAX);
            d.exposant = saturer (d.exposant + (moins ? -e : e));
            i = j;
        }
    }

    d.longueur = i;
    if (d.nombreChiffres == 0)
        d.exposant = 0;
    return d;
}

std::string Decimal::texte() const
{
    if (nombreChiffres == 0)
        return negatif ? "-0" : "0";
    std::string t = negatif ? "-" : "";
    t += chiffres[0];
    if (nombreChiffres > 1)
        t.append (".").append (chiffres + 1, static_cast<size_t> (nombreChiffres - 1));
    // The point moves behind the first digit: 125 with exponent 0 becomes "1.25e2".
    t += "e" + std::to_string (exposant + nombreChiffres - 1);
    return t;
}

double Decimal::valeur() const
{
    if (nombreChiffres == 0)
        return negatif ? -0.0 : 0.0;
    // Short enough, with an exponent of at most six digits, for the framework's reader.
    const auto t = texte();
    auto p = juce::CharPointer_ASCII (t.c_str());
    return juce::CharacterFunctions::readDoubleValue (p);
}

} // namespace quorvane
