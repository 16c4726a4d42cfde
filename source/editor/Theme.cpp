#include "editor/Theme.h"

#include <utility>

namespace quorvane
{

const juce::Colour cuivreClair { 0xFFFDBA74 };
const juce::Colour cuivre { 0xFFFB923C };
const juce::Colour cuivreFonce { 0xFFC2410C };
const juce::Colour cuivreVif { 0xFFEA580C };
const juce::Colour cuivreNuit { 0xFF7C2D12 };

const Palette SOMBRE {
    juce::Colour (0xFF0C0A09), juce::Colour (0xFF17130F), juce::Colour (0xFF2A221B), juce::Colour (0xFF3A2F25),
    juce::Colour (0xFF3A2F25), juce::Colour (0xFF3A2F25), juce::Colour (0xFFEAE4DC), juce::Colour (0xFFCBC2B7),
    juce::Colour (0x8CEAE4DC), juce::Colour (0x66EAE4DC), juce::Colour (0xFF22C55E), juce::Colour (0xFFEF4444),
    juce::Colour (0xFFFBBF24), juce::Colour (0xFF15110D), juce::Colour (0xFF0A0807), juce::Colour (0x14FDBA74),
    juce::Colour (0x33FDBA74), juce::Colour (0xFFFB923C), juce::Colour (0xFFFDBA74), juce::Colour (0xFFEA580C),
    juce::Colour (0xFF0C0A09), juce::Colour (0x59000000), juce::Colour (0xFF3B3129), juce::Colour (0xFF0D0A08),
    juce::Colour (0x99000000), juce::Colour (0xFFFFFFFF),
};

const Palette CLAIR {
    juce::Colour (0xFFF4F3F8), juce::Colour (0xFFFFFFFF), juce::Colour (0xFFDDDBE6), juce::Colour (0xFFCBC8D8),
    juce::Colour (0xFFF3F1F7), juce::Colour (0xFFE6E4EE), juce::Colour (0xFF17151F), juce::Colour (0xFF4B485E),
    juce::Colour (0xFF6D6A80), juce::Colour (0xFF76738A), juce::Colour (0xFF177A43), juce::Colour (0xFFC93A45),
    juce::Colour (0xFF9A5A08), juce::Colour (0xFFFFFFFF), juce::Colour (0xFFFAF9FC), juce::Colour (0x1F17151F),
    juce::Colour (0x59C2410C), juce::Colour (0xFFEA580C), juce::Colour (0xFFC2410C), juce::Colour (0xFFC2410C),
    juce::Colour (0xFFFFFFFF), juce::Colour (0x14000000), juce::Colour (0xFFFFFFFF), juce::Colour (0xFFE9E6EF),
    juce::Colour (0xFFB3AFC2), juce::Colour (0xFF17151F),
};

const Palette* paletteActuelle = &SOMBRE;

} // namespace quorvane

namespace melvorn::theme
{

Suivi::Suivi (std::function<void (bool)> r)
    : rappel (std::move (r)),
      sombre (juce::Desktop::getInstance().isDarkModeActive())
{
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
}

Suivi::~Suivi()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
}

void Suivi::darkModeSettingChanged()
{
    const bool maintenant = juce::Desktop::getInstance().isDarkModeActive();

    if (maintenant == sombre)
        return;

    sombre = maintenant;

    if (rappel)
        rappel (maintenant);
}

} // namespace melvorn::theme
