/*
 * Checks the two font factories by the properties of the fonts they return, and the paragraph
 * helper by the rows of ink it leaves. `debutsDeLignes` turns an image into the top row of each
 * text line, which makes wrapping and line spacing measurable without knowing the glyph shapes.
 */
#include "editor/Polices.h"
#include "helpers/Rendu.h"

#include <gtest/gtest.h>

#include <vector>

using quorvane::chasse;
using quorvane::paragraphe;
using quorvane::police;

TEST (Polices, SansSerifByStyleFlagMonospacedByStyleName)
{
    const auto gras = police (12.0f, true);
    EXPECT_EQ (gras.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (gras.getStyleFlags(), juce::Font::bold);
    EXPECT_FLOAT_EQ (gras.getHeight(), 12.0f);
    EXPECT_EQ (police (11.5f, false).getStyleFlags(), juce::Font::plain);
    EXPECT_FLOAT_EQ (police (11.5f, false).getExtraKerningFactor(), 0.0f);

    // `<Monospaced>` is JUCE's placeholder name for the default fixed-width font, so the test does
    // not depend on the fonts installed.
    const auto chiffres = chasse (12.0f, true);
    EXPECT_EQ (chiffres.getTypefaceName(), "<Monospaced>");
    EXPECT_EQ (chiffres.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (chiffres.getHeight(), 12.0f);
    EXPECT_EQ (chasse (9.5f, false).getTypefaceStyle(), "Regular");
}

namespace
{

// First row of each band of inked rows.
std::vector<int> debutsDeLignes (const juce::Image& image)
{
    std::vector<int> debuts;
    bool avant = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool encre = false;
        for (int x = 0; x < image.getWidth() && ! encre; ++x)
            encre = image.getPixelAt (x, y).getAlpha() > 128;
        // A line starts where an inked row follows a blank one. The rows after it are skipped
        // until a blank row ends the band.
        if (encre && ! avant)
            debuts.push_back (y);
        avant = encre;
    }
    return debuts;
}

} // namespace

TEST (Polices, AParagraphWrapsByWordTwoPixelsApartFromTheFontsLineHeight)
{
    juce::Image image (juce::Image::ARGB, 60, 80, true, juce::SoftwareImageType());
    const auto font = police (20.0f, false);
    {
        // The inner scope destroys the graphics context before the pixels are read.
        juce::Graphics g (image);
        paragraphe (g, "HHH HHH", { 0, 0, 60, 80 }, font, juce::Colours::black, juce::Justification::topLeft);
    }

    const auto lignes = debutsDeLignes (image);
    ASSERT_EQ (lignes.size(), 2u);
    // Both lines hold the same letters, so the distance between their tops is the line advance: 20
    // + 2 = 22 pixels, give or take one for rounding.
    EXPECT_NEAR (lignes[1] - lignes[0], font.getHeight() + 2.0f, 1.0f);

    juce::Image vide (juce::Image::ARGB, 60, 80, true, juce::SoftwareImageType());
    {
        juce::Graphics g (vide);
        paragraphe (g, {}, { 0, 0, 60, 80 }, font, juce::Colours::black, juce::Justification::topLeft);
        paragraphe (g, "HHH", { 0, 0, 0, 0 }, font, juce::Colours::black, juce::Justification::centred);
    }
    // One band of ink is tolerated; the calls above only have to return without spreading text
    // over several lines.
    EXPECT_TRUE (debutsDeLignes (vide).size() <= 1u);
}
