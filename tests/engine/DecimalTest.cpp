/*
 * Checks a parser that reads the decimal number at the start of a text and reports how many
 * characters it used, its value as a double and a short scientific form. A length of 0 means that
 * no number was found. The tables cover incomplete exponents, more digits than a double can hold,
 * overflow to infinity and underflow to zero.
 */
#include "engine/Decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using quorvane::lireDecimal;

namespace
{

constexpr double INFINI = std::numeric_limits<double>::infinity();

} // namespace

TEST (Decimal, LitLeNombreEnTeteCommeIlSEcrit)
{
    const struct
    {
        std::string texte;
        size_t longueur;
        double valeur;
    } cas[] = {
        { "12", 2, 12.0 },
        { "-3.5e2 dB", 6, -350.0 },
        { "+7", 2, 7.0 },
        { ".5", 2, 0.5 },
        { "5.", 2, 5.0 },
        { "1e", 1, 1.0 },
        { "1e+", 1, 1.0 },
        { "2E-3", 4, 0.002 },
        { "0.000000000000000000000000000001", 32, 1e-30 },
        { "00000000000000000000000001.5", 28, 1.5 },
        { "-0", 2, -0.0 },
        { "10000000000000000000", 20, 1e19 },
        { "18446744073709551615", 20, 18446744073709551615.0 },
        { "123456789012345678901234567890", 30, 1.2345678901234567e29 },
        { "99999999999999999999.9e-19", 26, 10.0 },
        { "1e400", 5, INFINI },
        { "-1e400", 6, -INFINI },
        { "1e-400", 6, 0.0 },
        { "1e99999999999999999999", 22, INFINI },
        { "1" + std::string (400, '0'), 401, INFINI },
        { "0." + std::string (400, '0') + "1", 403, 0.0 },
    };
    for (const auto& c : cas)
    {
        const auto d = lireDecimal (c.texte.data(), c.texte.size());
        EXPECT_EQ (d.longueur, c.longueur) << c.texte;
        // A relative tolerance fails for zero, where it is 0, and for infinity, where the
        // difference is NaN, so those values are compared exactly.
        if (std::isfinite (c.valeur) && c.valeur != 0.0)
            EXPECT_NEAR (d.valeur(), c.valeur, std::abs (c.valeur) * 1e-15) << c.texte;
        else
            EXPECT_EQ (d.valeur(), c.valeur) << c.texte;
        // -0.0 == 0.0 holds, so only the sign bit tells "-0" from "0".
        EXPECT_EQ (std::signbit (d.valeur()), std::signbit (c.valeur)) << c.texte;
    }
}

TEST (Decimal, UnTexteSansNombreNeLitRien)
{
    // Leading spaces are not skipped, and the words for infinity and NaN are not numbers here.
    for (const char* texte : { "", "-", "+", ".", "-.", "e5", "abc", " 5", "inf", "nan", "--5" })
        EXPECT_EQ (lireDecimal (texte, std::strlen (texte)).longueur, 0u) << texte;
}

// Only the bytes given are read, whatever follows them.
TEST (Decimal, NeLitPasAuDelaDeLaTaille)
{
    const char texte[] = "12345e12";
    EXPECT_EQ (lireDecimal (texte, 3).valeur(), 123.0);
    // Six bytes give "12345e": an exponent letter with no digit after it is left out, hence the
    // length of 5 below.
    EXPECT_EQ (lireDecimal (texte, 6).valeur(), 12345.0);
    EXPECT_EQ (lireDecimal (texte, 6).longueur, 5u);
}

TEST (Decimal, LaFormeCourteDitLeMemeNombre)
{
    const struct
    {
        const char* texte;
        const char* forme;
    } cas[] = {
        { "-125", "-1.25e2" },
        { "0.000", "0" },
        { "0.05", "5e-2" },
        { "10000000000000000000", "1.00000000000000000e19" },
        { "1e99999999999999999999", "1e100000" },
    };
    // The exponent follows from moving the point behind the first digit, so "0.05" becomes 5e-2. A
    // huge exponent is capped at 100000 in this form.
    for (const auto& c : cas)
        EXPECT_EQ (lireDecimal (c.texte, std::strlen (c.texte)).texte(), c.forme) << c.texte;
}
