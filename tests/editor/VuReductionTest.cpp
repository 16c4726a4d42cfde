#include "editor/VuReduction.h"
#include "helpers/Rendu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using quorvane::CLAIR;
using quorvane::SOMBRE;
using VuReduction = QuorvaneEditor::VuReduction;

namespace
{

// At the window's 66 x 122: the bar (35, 22, 12, 78), its middle column 41.
constexpr int colonne = 41;
constexpr int hautBarre = 22;
constexpr int hauteurBarre = 78;

juce::Image rendreVu (VuReduction& vu)
{
    return essai::rendre (vu, quorvane::teinte (1));
}

// Rows inside the bar's outline that show some of the fill over the well.
int rangsRemplis (const juce::Image& image)
{
    int n = 0;
    for (int y = hautBarre + 1; y < hautBarre + hauteurBarre - 1; ++y)
        if (! essai::proche (image.getPixelAt (colonne, y), quorvane::teinte (0), 2))
            ++n;
    return n;
}

} // namespace

TEST (VuReduction, ShowsTheReductionAsTextAndFillsTheBarDownFromZero)
{
    struct Cas
    {
        float valeur;
        const char* texte;
        int rangs;
    };

    // 12.34 dB fills 61.7 % of the 78 rows (48.1 rows, the first one under the outline);
    // 20 dB and more fill the whole bar.
    for (const auto& cas : { Cas { 0.0f, "0,0 dB", 0 }, Cas { 0.012f, "0,0 dB", 0 }, Cas { 0.049f, "0,0 dB", 0 },
                             Cas { 0.05f, "-0,1 dB", 0 }, Cas { 3.24f, "-3,2 dB", 12 }, Cas { 12.34f, "-12,3 dB", 48 },
                             Cas { 35.0f, "-35,0 dB", hauteurBarre - 2 }, Cas { 60.0f, "-60,0 dB", hauteurBarre - 2 } })
    {
        VuReduction vu;
        vu.setSize (66, 122);
        vu.valeur = cas.valeur;
        EXPECT_EQ (vu.texte(), cas.texte) << cas.valeur;

        const auto image = rendreVu (vu);
        EXPECT_NEAR (rangsRemplis (image), cas.rangs, 1) << cas.valeur;
        // The value's own row block, the bottom 16 rows.
        EXPECT_GT (essai::compter (image, quorvane::teinte (18), 40, { 0, 106, 66, 16 }), 3) << cas.valeur;
    }
}

TEST (VuReduction, TheFillRunsFromTheStrongAccentToTheCopperEndInBothAppearances)
{
    for (const auto* palette : { &SOMBRE, &CLAIR })
    {
        essai::AvecPalette avec (*palette);
        VuReduction vu;
        vu.setSize (66, 122);
        vu.valeur = 40.0f;
        const auto image = rendreVu (vu);

        EXPECT_TRUE (essai::proche (image.getPixelAt (colonne, hautBarre + 2), quorvane::teinte (18), 8));
        EXPECT_TRUE (essai::proche (image.getPixelAt (colonne, hautBarre + hauteurBarre - 3), quorvane::cuivreVif, 8));
        // The marks from x 31 to 34 on the rows 22, 41, 61, 80 and 100, their dimmed numbers left of them.
        for (int rang : { 22, 41, 61, 80, 100 })
        {
            for (int x = 31; x <= 34; ++x)
                EXPECT_TRUE (essai::proche (image.getPixelAt (x, rang), quorvane::teinte (3))) << x << " " << rang;
            EXPECT_FALSE (essai::proche (image.getPixelAt (30, rang), quorvane::teinte (3))) << rang;
        }
        const auto chiffres = quorvane::teinte (1).overlaidWith (quorvane::teinte (8));
        EXPECT_GT (essai::compter (image, chiffres, 60, { 7, 16, 22, 100 }), 5);
        EXPECT_GT (essai::compter (image, quorvane::teinte (7), 40, { 0, 0, 66, 16 }), 3);
    }
}

TEST (VuReduction, AMeter44PixelsHighHasAnEmptyBarButStillItsTextsAndMarks)
{
    VuReduction vu;
    vu.setSize (66, 44);
    vu.valeur = 12.0f;
    const auto image = rendreVu (vu);

    // All five marks on the bar's top row, no fill anywhere.
    for (int x = 31; x <= 34; ++x)
        EXPECT_TRUE (essai::proche (image.getPixelAt (x, hautBarre), quorvane::teinte (3))) << x;
    EXPECT_EQ (essai::compter (image, quorvane::cuivreVif, 40), 0);
    EXPECT_GT (essai::compter (image, quorvane::teinte (18), 40, { 0, 28, 66, 16 }), 3);
    EXPECT_GT (essai::compter (image, quorvane::teinte (7), 40, { 0, 0, 66, 16 }), 3);

    for (int h : { 30, 16, 1, 0 })
    {
        vu.setSize (66, h);
        juce::Image petit (juce::Image::ARGB, 66, 44, true, juce::SoftwareImageType());
        juce::Graphics g (petit);
        vu.paint (g);
    }
}

TEST (VuReduction, AValueThatIsNotANumberReadsAsNoReduction)
{
    VuReduction vu;
    vu.setSize (66, 122);
    vu.valeur = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (vu.texte(), "0,0 dB");
    EXPECT_EQ (rangsRemplis (rendreVu (vu)), 0);
}
