#pragma once

#include <cstddef>
#include <string>

namespace quorvane
{

// A decimal number read from the start of a text: an optional sign, digits with an optional
// fraction, an optional exponent. Texts from outside (a host's field, a saved state, the link)
// reach number readers of the framework that overflow an int on an exponent of ten digits and a
// 64-bit integer on nineteen digits; this reader keeps eighteen significant digits and saturates
// the exponent, so any text gives the value it denotes, or an infinity beyond the doubles.
struct Decimal
{
    std::size_t longueur = 0; // bytes read; 0 when the text starts with no number
    bool negatif = false;
    char chiffres[18] = {};   // significant digits, the first not 0
    int nombreChiffres = 0;
    long exposant = 0;        // the value is the digits, as an integer, times 10 to this

    double valeur() const;

    // The same number as a short text that any reader takes safely: "-1.25e2", "0".
    std::string texte() const;
};

Decimal lireDecimal (const char* texte, std::size_t taille);

} // namespace quorvane
