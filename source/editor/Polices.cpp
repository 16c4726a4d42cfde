#include "editor/Polices.h"

namespace quorvane
{

juce::Font police (float hauteur, bool gras)
{
    return juce::Font (hauteur, gras ? juce::Font::bold : juce::Font::plain);
}

juce::Font chasse (float hauteur, bool gras)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), gras ? "Bold" : "Regular", hauteur);
}

void paragraphe (juce::Graphics& g, const juce::String& texte, juce::Rectangle<int> boite,
                 const juce::Font& font, juce::Colour couleur, juce::Justification justification)
{
    juce::AttributedString attribue;
    attribue.setLineSpacing (2.0f);
    attribue.setJustification (justification);
    attribue.setWordWrap (juce::AttributedString::byWord);
    attribue.setReadingDirection (juce::AttributedString::natural);
    attribue.append (texte, font, couleur);

    juce::TextLayout disposition;
    disposition.createLayout (attribue, static_cast<float> (boite.getWidth()));
    disposition.draw (g, boite.toFloat());
}

} // namespace quorvane
