#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvane
{

// Every text of the editor is drawn in one of these two fonts; callers add their own kerning.

// The default sans-serif at `hauteur` pixels, bold through the style flag.
juce::Font police (float hauteur, bool gras);

// The platform's monospaced typeface at `hauteur` pixels, in its "Bold" or "Regular" style.
juce::Font chasse (float hauteur, bool gras);

// `texte` word-wrapped to the width of `boite` with 2 extra pixels between lines, placed in the
// box by `justification`. Nothing is cut or clipped: the height only places the block.
void paragraphe (juce::Graphics& g, const juce::String& texte, juce::Rectangle<int> boite,
                 const juce::Font& font, juce::Colour couleur, juce::Justification justification);

} // namespace quorvane
