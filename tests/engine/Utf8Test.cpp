#include "engine/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using quorvane::utf8Valide;

TEST (Utf8, SeulesLesSequencesDuStandardPassent)
{
    const struct
    {
        std::string octets;
        bool valide;
    } cas[] = {
        { "", true },
        { "Quorvane", true },
        { u8"Présence « é » − 3 dB", true },
        { "\xf0\x9f\x8e\xb5", true },          // U+1F3B5, four bytes
        { "\xef\xbf\xbf", true },              // U+FFFF
        { "\xf4\x8f\xbf\xbf", true },          // U+10FFFF, the last
        { std::string ("a\0b", 3), true },
        { "\xe0\x9e\x86", false },             // U+0786 in three bytes instead of two
        { "\xc0\xaf", false },                 // '/' in two bytes
        { "\xf0\x80\x80\xaf", false },         // '/' in four bytes
        { "\xed\xa0\x80", false },             // a surrogate
        { "\xf4\x90\x80\x80", false },         // beyond U+10FFFF
        { "\xff\xff", false },
        { "\x80", false },                     // a continuation byte alone
        { "\xc3", false },                     // cut short at the end
        { "\xe2\x88", false },
        { "\xe2\x88" "A", false },
    };
    for (const auto& c : cas)
        EXPECT_EQ (utf8Valide (c.octets.data(), c.octets.size()), c.valide) << testing::PrintToString (c.octets);
}

// Only the bytes given are read: a sequence cut by the size is refused, whatever follows.
TEST (Utf8, NeLitPasAuDelaDeLaTaille)
{
    const char texte[] = "\xc3\xa9";
    EXPECT_FALSE (utf8Valide (texte, 1));
    EXPECT_TRUE (utf8Valide (texte, 2));
}
