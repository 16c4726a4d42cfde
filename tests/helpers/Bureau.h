#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace essai
{

// The colour that the X server shows at (x, y) of the desktop, whichever process's window is
// there: what a user would see. Transparent when the display cannot be read.
juce::Colour pixelDuBureau (int x, int y);

// Top-left corners, on the desktop, of every mapped window of exactly `taille`, of any process,
// wherever the window manager put them.
std::vector<juce::Point<int>> fenetresDeTaille (juce::Point<int> taille);

} // namespace essai
