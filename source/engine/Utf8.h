#pragma once

#include <cstddef>

namespace quorvane
{

// Whether bytes from outside (a saved state, the link) are UTF-8 as the standard defines it.
// The framework's own test lets through overlong forms and surrogates, which its strings then
// copy with a length computed from the decoded characters, writing past the end of their memory.
inline bool utf8Valide (const char* texte, std::size_t taille) noexcept
{
    const auto* octets = reinterpret_cast<const unsigned char*> (texte);
    std::size_t i = 0;
    while (i < taille)
    {
        const unsigned c = octets[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // The continuation bytes that follow, and the range of the first of them.
        std::size_t suite = 0;
        unsigned bas = 0x80, haut = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            suite = 1;
        else if (c == 0xE0)
            suite = 2, bas = 0xA0;
        else if (c == 0xED)
            suite = 2, haut = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF)
            suite = 2;
        else if (c == 0xF0)
            suite = 3, bas = 0x90;
        else if (c == 0xF4)
            suite = 3, haut = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3)
            suite = 3;
        else
            return false;

        if (taille - i <= suite || octets[i + 1] < bas || octets[i + 1] > haut)
            return false;
        for (std::size_t k = 2; k <= suite; ++k)
            if ((octets[i + k] & 0xC0) != 0x80)
                return false;
        i += suite + 1;
    }
    return true;
}

} // namespace quorvane
