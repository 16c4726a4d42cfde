/*
 * Checks a rotary knob tied to one processor parameter at a time: its layout, the arc and pointer
 * it paints, its value text and its link with the parameter in both directions. Tests set the
 * parameter through regler, render the knob into an image and probe pixels at positions computed
 * from the constants below, which must match the knob's own geometry. attacher gives the slider
 * its range, current value and reset value, and may be called again to change parameter. The last
 * test checks that knobs share one look object, released with the last of them.
 */
#include "editor/Bouton.h"
#include "helpers/Rendu.h"
#include "helpers/Souris.h"
#include "processor/OutilsProcesseur.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Bouton = QuorvaneEditor::Bouton;
using essai::regler;

namespace
{

constexpr float pi = juce::MathConstants<float>::pi;
// 225 degrees clockwise from the top, at the lower left; the end, 495, is the same as 135, at the
// lower right. The sweep passes straight up at 2 pi.
constexpr float debut = 1.25f * pi;
constexpr float fin = 2.75f * pi;

// The output panel's knob: 120 x 122, its slider (0, 18, 120, 86), the arcs of radius 37
// around (60, 61).
constexpr int largeur = 120;
// The slider is 122 - 36 = 86 high from y 18, so its centre is 18 + 43 = 61.
constexpr int hauteur = 122;
constexpr float cx = 60.0f;
constexpr float cy = 61.0f;
constexpr float rayon = 37.0f;

float valeur (QuorvaneProcessor& p, const char* id)
{
    return p.parametres.getRawParameterValue (id)->load();
}

juce::Image rendreBouton (Bouton& bouton)
{
    return essai::rendre (bouton, quorvane::teinte (1));
}

// The pixel on the arcs' middle line at `angle` (0 up, clockwise).
juce::Colour surLArc (const juce::Image& image, float angle)
{
    // y grows downwards, hence the minus below: angle 0 gives (60, 24), the top of the arc.
    return image.getPixelAt (static_cast<int> (std::floor (cx + rayon * std::sin (angle))),
                             static_cast<int> (std::floor (cy - rayon * std::cos (angle))));
}

bool allume (const juce::Image& image, float angle)
{
    return essai::proche (surLArc (image, angle), quorvane::teinte (17));
}

// Not the opposite of allume: a pixel in neither colour fails both, so a test has to say which
// colour it expects.
bool eteint (const juce::Image& image, float angle)
{
    return essai::proche (surLArc (image, angle), quorvane::teinte (5));
}

// Pixels of the value line, the bottom 16 rows, in the value colour.
int ligneValeur (const juce::Image& image)
{
    return essai::compter (image, quorvane::teinte (18), 40, { 0, image.getHeight() - 16, image.getWidth(), 16 });
}

class BoutonTest : public ::testing::Test
{
protected:
    QuorvaneProcessor processeur;
    Bouton bouton { processeur, "VOLUME" };

    void SetUp() override
    {
        bouton.setSize (largeur, hauteur);
    }
};

} // namespace

TEST_F (BoutonTest, TheSliderSweeps270DegreesBetweenItsCaptionAndValueRows)
{
    EXPECT_EQ (bouton.curseur.getBounds(), juce::Rectangle<int> (0, 18, largeur, hauteur - 36));
    EXPECT_EQ (bouton.curseur.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    const auto rotation = bouton.curseur.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotation.startAngleRadians, debut);
    EXPECT_FLOAT_EQ (rotation.endAngleRadians, fin);
    EXPECT_TRUE (rotation.stopAtEnd);
    EXPECT_EQ (bouton.curseur.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (bouton.curseur.getMouseDragSensitivity(), 240);
}

TEST_F (BoutonTest, ABipolarKnobLightsItsArcFromTheZeroPosition)
{
    bouton.attacher ("volume");
    auto* volume = processeur.parametres.getParameter ("volume");
    // The parameter's own conversion gives the angle, so the test follows its range and skew.
    const float zero = debut + volume->convertTo0to1 (0.0f) * (fin - debut);
    // 12 degrees keeps the probes clear of the places where lit and unlit parts meet.
    const float pas = 12.0f * pi / 180.0f;

    regler (processeur, "volume", 0.0f);
    auto image = rendreBouton (bouton);
    // At zero the lit part has no length, so its colour must be absent from the whole image.
    EXPECT_EQ (essai::compter (image, quorvane::teinte (17), 8), 0);
    EXPECT_TRUE (eteint (image, zero - pas));
    EXPECT_TRUE (eteint (image, zero + pas));

    regler (processeur, "volume", 12.0f);
    image = rendreBouton (bouton);
    EXPECT_TRUE (eteint (image, zero - pas));
    EXPECT_TRUE (allume (image, zero + pas));
    EXPECT_TRUE (allume (image, fin - pas));

    // Below zero the lit part runs from the value up to the zero position instead.
    regler (processeur, "volume", -48.0f);
    image = rendreBouton (bouton);
    EXPECT_TRUE (allume (image, debut + pas));
    EXPECT_TRUE (allume (image, zero - pas));
    EXPECT_TRUE (eteint (image, zero + pas));
}

TEST_F (BoutonTest, AUnipolarKnobLightsItsArcFromTheStartOfTheSweep)
{
    bouton.attacher ("compMix");
    regler (processeur, "compMix", 50.0f);
    const auto image = rendreBouton (bouton);
    // 50 on a range of 0 to 100 is half the sweep: 1.25 pi + 0.75 pi = 2 pi, straight up.
    const float milieu = 2.0f * pi;
    const float pas = 12.0f * pi / 180.0f;

    EXPECT_TRUE (allume (image, debut + pas));
    EXPECT_TRUE (allume (image, milieu - pas));
    EXPECT_TRUE (eteint (image, milieu + pas));
    EXPECT_TRUE (eteint (image, fin - pas));
    // The pointer, in the strong accent, points straight up.
    EXPECT_TRUE (essai::proche (image.getPixelAt (static_cast<int> (cx), static_cast<int> (cy - 0.6f * (rayon - 9.0f))),
                                quorvane::teinte (18), 12));
}

TEST_F (BoutonTest, DoubleClickAndAltClickReturnToTheParametersDefault)
{
    bouton.attacher ("compRatio");
    // In the slider's coordinates, which start 18 rows lower than the knob's.
    const juce::Point<float> centre { cx, cy - 18.0f };

    regler (processeur, "compRatio", 10.0f);
    bouton.curseur.mouseDoubleClick (essai::souris (bouton.curseur, centre, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (valeur (processeur, "compRatio"), 4.0f, 1e-4f);

    regler (processeur, "compRatio", 10.0f);
    // A press with Alt is enough; no release is sent.
    bouton.curseur.mouseDown (essai::souris (bouton.curseur, centre,
                                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                 | juce::ModifierKeys::altModifier)));
    EXPECT_NEAR (valeur (processeur, "compRatio"), 4.0f, 1e-4f);

    // Each knob returns to its own parameter's default.
    bouton.attacher ("cloche3Freq");
    // A reset value left over from compRatio would not give 4000 here.
    regler (processeur, "cloche3Freq", 300.0f);
    bouton.curseur.mouseDoubleClick (essai::souris (bouton.curseur, centre, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (valeur (processeur, "cloche3Freq"), 4000.0f, 0.5f);
}

TEST_F (BoutonTest, ReattachingFollowsTheNewParameterAndANullOrUnknownIdDetaches)
{
    // Set before attaching, so the slider must fetch the current value rather than wait for a
    // change.
    regler (processeur, "compRatio", 8.0f);
    regler (processeur, "compMix", 37.0f);

    bouton.attacher ("compRatio");
    EXPECT_DOUBLE_EQ (bouton.curseur.getMaximum(), 20.0);
    EXPECT_NEAR (bouton.curseur.getValue(), 8.0, 1e-4);

    bouton.attacher ("compMix");
    EXPECT_DOUBLE_EQ (bouton.curseur.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (bouton.curseur.getMaximum(), 100.0);
    EXPECT_NEAR (bouton.curseur.getValue(), 37.0, 1e-4);
    EXPECT_EQ (bouton.texteValeur(), "37 %");
    EXPECT_GT (ligneValeur (rendreBouton (bouton)), 3);

    // Host automation moves the knob; the old parameter no longer does.
    regler (processeur, "compMix", 60.0f);
    regler (processeur, "compRatio", 2.0f);
    EXPECT_NEAR (bouton.curseur.getValue(), 60.0, 1e-4);

    // The cast gives the list a single element type: a bare nullptr beside a string literal would
    // not deduce.
    for (const char* id : { static_cast<const char*> (nullptr), "pasUnParametre" })
    {
        bouton.attacher (id);
        EXPECT_EQ (bouton.attache, nullptr);
        EXPECT_EQ (bouton.texteValeur(), juce::String());
        // Detaching keeps the last range and position, 100 and 60, and only cuts the link; the
        // lines below check both directions.
        EXPECT_DOUBLE_EQ (bouton.curseur.getMaximum(), 100.0);
        EXPECT_NEAR (bouton.curseur.getValue(), 60.0, 1e-4);
        EXPECT_EQ (ligneValeur (rendreBouton (bouton)), 0);

        regler (processeur, "compMix", 20.0f);
        EXPECT_NEAR (bouton.curseur.getValue(), 60.0, 1e-4);
        bouton.curseur.setValue (90.0);
        EXPECT_NEAR (valeur (processeur, "compMix"), 20.0f, 1e-4f);

        bouton.attacher ("compMix");
        // Attaching reads the 20 set above, so the value goes back to the 60 that the second pass
        // expects.
        regler (processeur, "compMix", 60.0f);
    }
}

TEST_F (BoutonTest, ValueTextsUseADecimalCommaAndTheParametersUnit)
{
    struct Cas
    {
        const char* id;
        float valeur;
        const char* texte;
    };

    for (const auto& cas : { Cas { "cloche1Gain", 3.5f, "+3,5 dB" }, Cas { "cloche2Freq", 1200.0f, "1,20 kHz" },
                             Cas { "compRelache", 120.0f, "120 ms" }, Cas { "compRatio", 4.0f, "4,0:1" },
                             Cas { "coupeBas", 20.0f, "Off" }, Cas { "pan", 0.0f, "C" } })
    {
        bouton.attacher (cas.id);
        regler (processeur, cas.id, cas.valeur);
        EXPECT_EQ (bouton.texteValeur(), juce::String::fromUTF8 (cas.texte)) << cas.id;
    }
}

TEST_F (BoutonTest, AKnob36PixelsHighOrLessHasNoSliderHeightAndStillPaints)
{
    bouton.attacher ("volume");

    // The slider gets h - 36 rows but never fewer than 0: 20 would give -16. The rendering has no
    // pixel check; it only has to complete.
    for (int h : { 36, 20, 0 })
    {
        bouton.setSize (92, h);
        EXPECT_EQ (bouton.curseur.getHeight(), 0) << h;
        rendreBouton (bouton);
    }

    bouton.setSize (92, 37);
    EXPECT_EQ (bouton.curseur.getHeight(), 1);
    rendreBouton (bouton);
}

TEST_F (BoutonTest, AValueThatIsNotANumberOrAnEmptyRangeDrawsAWholeKnob)
{
    bouton.attacher ("volume");
    // Ordering comparisons with NaN are false, so a plain range check can let it through to the
    // angles.
    processeur.parametres.getParameter ("volume")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    auto image = rendreBouton (bouton);
    EXPECT_TRUE (eteint (image, fin - 0.2f));
    EXPECT_GT (essai::compter (image, quorvane::teinte (18), 12, { 0, 18, largeur, 86 }), 10);

    // The look alone, on a slider whose range holds one value.
    juce::Slider curseur;
    // Minimum and maximum are equal, so a position worked out as (value - min) / (max - min) would
    // divide by zero.
    curseur.setRange (3.0, 3.0);
    juce::Image seul (juce::Image::ARGB, largeur, 86, true, juce::SoftwareImageType());
    {
        juce::Graphics g (seul);
        g.fillAll (quorvane::teinte (1));
        bouton.dessin->drawRotarySlider (g, 0, 0, largeur, 86, std::numeric_limits<float>::quiet_NaN(), debut, fin, curseur);
    }
    EXPECT_GT (essai::compter (seul, quorvane::teinte (5)), 100);
    EXPECT_GT (essai::compter (seul, quorvane::teinte (18), 12), 10);
}

TEST (Bouton, EveryKnobSharesOneLookThatLivesOnlyWhileKnobsDo)
{
    QuorvaneProcessor processeur;
    // A weak reference watches the look without keeping it alive.
    juce::WeakReference<juce::LookAndFeel> look;
    {
        auto premier = std::make_unique<Bouton> (processeur, "FREQ");
        look = &premier->curseur.getLookAndFeel();
        EXPECT_NE (dynamic_cast<DessinBouton*> (look.get()), nullptr);

        Bouton second { processeur, "GAIN" };
        EXPECT_EQ (&second.curseur.getLookAndFeel(), look.get());
        // The look must outlive the knob that first used it while another still does.
        premier.reset();
        EXPECT_EQ (&second.curseur.getLookAndFeel(), look.get());
    }
    // Both knobs are gone, so nothing may hold the look any longer.
    EXPECT_EQ (look.get(), nullptr);
}
