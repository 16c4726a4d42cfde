#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace quorvane
{

// The 26 colours of one appearance. Painting reads them through `paletteActuelle` at paint
// time, so switching the appearance is a pointer change and a repaint.
using Palette = std::array<juce::Colour, 26>;

extern const Palette SOMBRE;
extern const Palette CLAIR;

// The palette every editor of the process draws with (message thread only). One pointer for
// every editor file and every open editor, so they never disagree after a switch.
extern const Palette* paletteActuelle;

// Entry `n` of the current palette.
inline juce::Colour teinte (int n)
{
    return (*paletteActuelle)[static_cast<size_t> (n)];
}

// The copper colours, the same in both appearances.
extern const juce::Colour cuivreClair;
extern const juce::Colour cuivre;
extern const juce::Colour cuivreFonce;
extern const juce::Colour cuivreVif;
extern const juce::Colour cuivreNuit;

} // namespace quorvane

namespace melvorn::theme
{

// Follows the system's dark or light appearance and calls `rappel` with the new state
// (true = dark) when it really changes; never at construction.
class Suivi : private juce::DarkModeSettingListener
{
public:
    explicit Suivi (std::function<void (bool)> rappel);
    ~Suivi() override;

    std::function<void (bool)> rappel;
    // Last state seen, by the framework's notification or by the editor's own poll.
    bool sombre;

private:
    void darkModeSettingChanged() override;

    JUCE_DECLARE_NON_COPYABLE (Suivi)
};

} // namespace melvorn::theme
