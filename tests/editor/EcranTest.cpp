/*
 * Checks where the equaliser screen puts its seven points and how mouse events on them change the
 * parameters, by calling the Ecran handlers directly and reading the values back. Points 0 and 6
 * are the cuts, 1 and 5 the shelves, 2 to 4 the bells. A test asks position() where a point lies
 * and clicks there; mouseDown records the point in glisse, mouseDrag acts on it and mouseUp clears
 * it, so the three must come in that order. The selection outlives the release and steers the
 * wheel over empty space. Expected coordinates assume a screen 1008 pixels wide with 0 dB at y =
 * 176.
 */
#include "editor/OutilsEcran.h"
#include "editor/Points.h"
#include "helpers/Souris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using essai::regler;
using essai::Scene;
using essai::souris;
using essai::xEcran;
using essai::yEcran;

namespace
{

constexpr float pasNombre = std::numeric_limits<float>::quiet_NaN();
constexpr float infini = std::numeric_limits<float>::infinity();

// Sends one wheel event with no button held. The details are zeroed first, so deltaY is the only
// movement the handler sees.
void molette (QuorvaneEditor::Ecran& ecran, juce::Point<float> ou, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    ecran.mouseWheelMove (souris (ecran, ou, {}), details);
}

// The casts are needed because braces refuse to narrow a double, which is what xEcran and the case
// tables supply.
juce::Point<float> point (double x, double y)
{
    return { static_cast<float> (x), static_cast<float> (y) };
}

} // namespace

TEST (Ecran, PointsSitAtTheirFrequencyAndGainWithinTheScreensMargins)
{
    Scene s;
    regler (s.p, "cloche2Gain", 6.0f);
    regler (s.p, "graveGain", -15.0f);
    regler (s.p, "aiguFreq", 18000.0f);

    // 1 kHz lies at 1008 ln 50 / ln 1000 = 570.85; +6 dB at 176 - 162 / 3 = 122.
    EXPECT_NEAR (s.ecran.position (3).x, 570.85f, 0.01f);
    EXPECT_FLOAT_EQ (s.ecran.position (3).y, 122.0f);
    // -15 dB lies 135 pixels below the middle, at 9 pixels per dB: 176 + 135 = 311.
    EXPECT_FLOAT_EQ (s.ecran.position (1).y, 311.0f);
    // Points 1 and 2 were not set, so these two lines also pin the default frequencies, 100 Hz for
    // the low shelf and 250 Hz for bell 1.
    EXPECT_NEAR (s.ecran.position (1).x, xEcran (100.0), 0.01);
    EXPECT_NEAR (s.ecran.position (2).x, xEcran (250.0), 0.01);
    EXPECT_NEAR (s.ecran.position (5).x, xEcran (18000.0), 0.01);
    // The cuts at their off positions would sit on the edges: they stay 14 pixels inside, on 0 dB.
    EXPECT_EQ (s.ecran.position (0), juce::Point<float> (14.0f, 176.0f));
    EXPECT_EQ (s.ecran.position (6), juce::Point<float> (994.0f, 176.0f));

    // Values that another thread left unusable place the point as a neutral one.
    struct Cas
    {
        float freq, gain;
        juce::Point<float> attendu;
    };
    // A frequency of NaN, zero or minus infinity goes to the left margin and plus infinity to the
    // right one; a gain that is not finite reads as 0 dB. The two are handled apart: a NaN
    // frequency still leaves +6 dB at y = 122.
    for (const auto& cas : { Cas { pasNombre, 6.0f, { 14.0f, 122.0f } }, Cas { 1000.0f, pasNombre, { 570.85f, 176.0f } },
                             Cas { infini, infini, { 994.0f, 176.0f } }, Cas { -infini, -infini, { 14.0f, 176.0f } },
                             Cas { 0.0f, 0.0f, { 14.0f, 176.0f } } })
    {
        // Writing to the raw atomic goes round the parameter's range, which is how such values can
        // reach position() at all.
        s.p.parametres.getRawParameterValue ("cloche2Freq")->store (cas.freq);
        s.p.parametres.getRawParameterValue ("cloche2Gain")->store (cas.gain);
        const auto q = s.ecran.position (3);
        EXPECT_NEAR (q.x, cas.attendu.x, 0.01f) << cas.freq << " " << cas.gain;
        EXPECT_EQ (q.y, cas.attendu.y) << cas.freq << " " << cas.gain;
    }
}

TEST (Ecran, APointIsHitStrictlyWithinSixteenPixelsTheNearestAndThenTheLowestIndexWinning)
{
    Scene s;
    const auto cloche2 = s.ecran.position (3);

    EXPECT_EQ (s.ecran.pointSous (cloche2), 3);
    EXPECT_EQ (s.ecran.pointSous (cloche2 + juce::Point<float> (0.0f, 15.9f)), 3);
    EXPECT_EQ (s.ecran.pointSous (cloche2 + juce::Point<float> (0.0f, 16.0f)), -1);
    // The distance is measured along the diagonal: 11.24 pixels both ways make 15.90, inside the
    // radius, while 11.32 both ways make 16.01, outside. A square hit box would accept both.
    EXPECT_EQ (s.ecran.pointSous (cloche2 + juce::Point<float> (-11.24f, -11.24f)), 3);
    EXPECT_EQ (s.ecran.pointSous (cloche2 + juce::Point<float> (-11.32f, -11.32f)), -1);
    EXPECT_EQ (s.ecran.pointSous ({ 500.0f, 300.0f }), -1);

    // Bell 3 at 1100 Hz lies 14 pixels right of bell 2: between them, the nearer wins.
    regler (s.p, "cloche3Freq", 1100.0f);
    // 1008 ln 1.1 / ln 1000 = 13.91, so the midpoint lies 6.95 pixels from bell 2, between the two
    // offsets tried below.
    const auto cloche3 = s.ecran.position (4);
    ASSERT_NEAR (cloche3.x - cloche2.x, 14.0f, 0.1f);
    EXPECT_EQ (s.ecran.pointSous (cloche2 + juce::Point<float> (6.9f, 0.0f)), 3);
    EXPECT_EQ (s.ecran.pointSous (cloche2 + juce::Point<float> (7.1f, 0.0f)), 4);

    // On top of each other, the lower index.
    regler (s.p, "cloche3Freq", 1000.0f);
    EXPECT_EQ (s.ecran.pointSous (cloche2), 3);
}

TEST (Ecran, AClickInEmptySpaceSelectsNothingOpensNoGestureAndItsDragChangesNothing)
{
    Scene s;
    essai::Gestes gestes (s.p);
    int appels = 0;
    s.ecran.surSelection = [&] (int) { ++appels; };
    const auto avant = s.valeurs();

    // The press is far from any point, so the drag that follows has no point to act on even though
    // it travels across the screen.
    s.ecran.mouseDown (souris (s.ecran, { 500.0f, 300.0f }));
    s.ecran.mouseDrag (souris (s.ecran, { 700.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 500.0f, 300.0f }));
    s.ecran.mouseUp (souris (s.ecran, { 700.0f, 40.0f }));

    // Bell 1, index 2, is selected when the screen opens, and a click on nothing keeps it.
    EXPECT_EQ (s.ecran.selection, 2);
    EXPECT_EQ (s.ecran.glisse, -1);
    EXPECT_EQ (appels, 0);
    EXPECT_EQ (gestes.total(), 0);
    EXPECT_EQ (s.valeurs(), avant);
}

TEST (Ecran, DraggingABellSetsItsFrequencyAndItsGainToATenthInsideOneGesturePerParameter)
{
    // Listens to the parameters from the start, so a gesture opened too early or twice would show
    // in the counts.
    Scene s;
    essai::Gestes gestes (s.p);
    int choisi = -1;
    s.ecran.surSelection = [&] (int i) { choisi = i; };
    // Bell 3 lies under bell 2: the drag takes bell 2, the lower index.
    regler (s.p, "cloche3Freq", 1000.0f);
    regler (s.p, "cloche3Q", 2.0f);
    const auto depart = s.ecran.position (3);

    s.ecran.mouseDown (souris (s.ecran, depart));
    EXPECT_EQ (s.ecran.selection, 3);
    EXPECT_EQ (s.ecran.glisse, 3);
    EXPECT_EQ (choisi, 3);
    // Both gestures open on the press, before any movement, so a host can group the whole drag
    // into one edit.
    EXPECT_EQ (gestes.debuts ("cloche2Freq"), 1);
    EXPECT_EQ (gestes.debuts ("cloche2Gain"), 1);

    struct Cas
    {
        double x, y;
        float freq, gain;
    };
    // The gain follows the pointer's height rounded to a tenth: 2.34 gives 2.3, 2.36 gives 2.4,
    // and -0.04 gives 0. All cases run within a single drag, so each result must depend on the
    // pointer's place and not on the previous case.
    for (const auto& cas : { Cas { xEcran (2000.0), yEcran (2.34), 2000.0f, 2.3f }, Cas { xEcran (2000.0), yEcran (2.36), 2000.0f, 2.4f },
                             Cas { xEcran (2000.0), yEcran (-2.36), 2000.0f, -2.4f }, Cas { xEcran (300.0), yEcran (-0.04), 300.0f, 0.0f },
                             // Far above the screen: +15 dB, although the axis reaches +18.
                             Cas { xEcran (500.0), -400.0, 500.0f, 15.0f }, Cas { xEcran (500.0), yEcran (16.0), 500.0f, 15.0f },
                             Cas { xEcran (500.0), 900.0, 500.0f, -15.0f },
                             // Left of the screen the drag asks 20 Hz and right of it 20 kHz: the
                             // bell's range stops them at 30 Hz and 18 kHz.
                             Cas { -30.0, 176.0, 30.0f, 0.0f }, Cas { 1100.0, 176.0, 18000.0f, 0.0f } })
    {
        s.ecran.mouseDrag (souris (s.ecran, point (cas.x, cas.y), juce::ModifierKeys::leftButtonModifier, 1, depart));
        // The tolerance is relative, 0.2 Hz at 2000 Hz, to absorb the float round trip through
        // pixels and the parameter's normalised value.
        EXPECT_NEAR (s.brut ("cloche2Freq"), cas.freq, cas.freq * 1e-4f) << cas.x << " " << cas.y;
        EXPECT_NEAR (s.brut ("cloche2Gain"), cas.gain, 1e-4f) << cas.x << " " << cas.y;
    }

    s.ecran.mouseUp (souris (s.ecran, { 1100.0f, 176.0f }));
    EXPECT_EQ (s.ecran.glisse, -1);
    EXPECT_EQ (gestes.debuts ("cloche2Freq"), 1);
    EXPECT_EQ (gestes.fins ("cloche2Freq"), 1);
    EXPECT_EQ (gestes.debuts ("cloche2Gain"), 1);
    EXPECT_EQ (gestes.fins ("cloche2Gain"), 1);
    // One start and one end for each of the two parameters: nine moves added none, and no third
    // parameter was touched.
    EXPECT_EQ (gestes.total(), 4);
    // Bell 3 shared the starting place, so its unchanged values show that the drag took a single
    // point.
    EXPECT_FLOAT_EQ (s.brut ("cloche3Freq"), 1000.0f);
    EXPECT_EQ (s.brut ("cloche3Gain"), 0.0f);
    EXPECT_FLOAT_EQ (s.brut ("cloche2Q"), 1.0f);

    // A drag after the release moves nothing.
    s.ecran.mouseDrag (souris (s.ecran, point (xEcran (700.0), yEcran (5.0))));
    // The last case left the bell at 18 kHz; with glisse back at -1, the move to 700 Hz is
    // ignored.
    EXPECT_FLOAT_EQ (s.brut ("cloche2Freq"), 18000.0f);
}

TEST (Ecran, TheCutsAreDraggedToTheirOffPositionsAndStopAtTheirRanges)
{
    struct Cas
    {
        int point;
        const char* id;
        double x;
        float attendu;
    };

    // A cut is drawn at least 14 pixels inside the screen, but its drag reads the pointer's true
    // x: x = 5 gives 20 * 1000^(5/1008), about 20.7 Hz, and the very edge still reaches the off
    // position. The low cut stops at 1 kHz going up and the high cut at 1 kHz going down.
    for (const auto& cas : { Cas { 0, "coupeBas", 0.0, 20.0f }, Cas { 0, "coupeBas", 5.0, 20.0f * std::pow (1000.0f, 5.0f / 1008.0f) },
                             Cas { 0, "coupeBas", xEcran (150.0), 150.0f }, Cas { 0, "coupeBas", 1008.0, 1000.0f },
                             Cas { 6, "coupeHaut", 1008.0, 20000.0f }, Cas { 6, "coupeHaut", 1200.0, 20000.0f },
                             Cas { 6, "coupeHaut", 0.0, 1000.0f }, Cas { 6, "coupeHaut", xEcran (6000.0), 6000.0f } })
    {
        // A new scene for each case keeps the cut at its off position, so every drag starts from
        // the margin.
        Scene s;
        essai::Gestes gestes (s.p);
        const auto depart = s.ecran.position (cas.point);

        s.ecran.mouseDown (souris (s.ecran, depart));
        s.ecran.mouseDrag (souris (s.ecran, point (cas.x, 30.0), juce::ModifierKeys::leftButtonModifier, 1, depart));
        s.ecran.mouseUp (souris (s.ecran, point (cas.x, 30.0)));

        EXPECT_NEAR (s.brut (cas.id), cas.attendu, cas.attendu * 1e-4f) << cas.id << " " << cas.x;
        EXPECT_EQ (s.ecran.selection, cas.point);
        EXPECT_EQ (gestes.debuts (cas.id), 1);
        EXPECT_EQ (gestes.fins (cas.id), 1);
        // One start and one end in all: the height of 30 pixels opens no gesture, since a cut has
        // no gain to drag.
        EXPECT_EQ (gestes.total(), 2);
    }
}

TEST (Ecran, TheWheelTurnsABellsQWithinItsRangeAndACutsSlopePastASmallStepOnly)
{
    Scene s;
    essai::Gestes gestes (s.p);

    const auto cloche1 = s.ecran.position (2);
    // A wheel movement of 0.25 takes Q from 1 to 1.25, and the opposite one brings it back.
    molette (s.ecran, cloche1, 0.25f);
    EXPECT_NEAR (s.brut ("cloche1Q"), 1.25f, 1e-4f);
    molette (s.ecran, cloche1, -0.25f);
    EXPECT_NEAR (s.brut ("cloche1Q"), 1.0f, 1e-4f);
    // Far more turns than the range needs, so Q must stop at 8 and, in the next loop, at 0.3,
    // rather than run past.
    for (int i = 0; i < 40; ++i)
        molette (s.ecran, cloche1, 0.5f);
    EXPECT_FLOAT_EQ (s.brut ("cloche1Q"), 8.0f);
    for (int i = 0; i < 60; ++i)
        molette (s.ecran, cloche1, -0.5f);
    EXPECT_FLOAT_EQ (s.brut ("cloche1Q"), 0.3f);

    // Slope: 0 is 12 dB/oct, 1 is 24.
    const auto coupe = s.ecran.position (0);
    // The cases build on each other, starting from slope 0. A movement of 0.05 is too small either
    // way, 0.06 is enough, and going further in the same direction stays at the end instead of
    // wrapping round.
    for (const auto& [delta, attendu] : { std::pair { 0.05f, 0.0f }, std::pair { 0.06f, 1.0f }, std::pair { -0.05f, 1.0f },
                                          std::pair { 0.5f, 1.0f }, std::pair { -0.06f, 0.0f }, std::pair { -3.0f, 0.0f } })
    {
        molette (s.ecran, coupe, delta);
        EXPECT_EQ (s.brut ("penteBas"), attendu) << delta;
    }
    EXPECT_EQ (s.brut ("coupeBas"), 20.0f);

    // A shelf turns nothing, under the mouse or selected.
    const auto avant = s.valeurs();
    molette (s.ecran, s.ecran.position (1), 1.0f);
    // Set directly, without a click, so that only the wheel's choice of point is tested.
    s.ecran.selection = 5;
    molette (s.ecran, { 500.0f, 300.0f }, 1.0f);
    EXPECT_EQ (s.valeurs(), avant);

    // Over empty space the selected bell turns.
    s.ecran.selection = 4;
    molette (s.ecran, { 500.0f, 300.0f }, 0.25f);
    EXPECT_NEAR (s.brut ("cloche3Q"), 1.25f, 1e-4f);

    // Two bells at one place: the lower index turns.
    regler (s.p, "cloche3Freq", 1000.0f);
    molette (s.ecran, s.ecran.position (3), 0.25f);
    EXPECT_NEAR (s.brut ("cloche2Q"), 1.25f, 1e-4f);
    // Still 1.25 from the turn over empty space: although bell 3 is the selected one, the point
    // under the mouse comes first.
    EXPECT_NEAR (s.brut ("cloche3Q"), 1.25f, 1e-4f);

    // None of the wheel movements above opened or closed a gesture.
    EXPECT_EQ (gestes.total(), 0);
}

TEST (Ecran, ADoubleClickResetsABellsOrShelfsGainAndACutsFrequencyAndNothingElse)
{
    Scene s;
    regler (s.p, "cloche2Freq", 2000.0f);
    regler (s.p, "cloche2Gain", 6.0f);
    regler (s.p, "cloche2Q", 3.0f);
    regler (s.p, "cloche3Freq", 2000.0f);
    regler (s.p, "cloche3Gain", 6.0f);
    regler (s.p, "aiguGain", 4.0f);
    regler (s.p, "coupeBas", 300.0f);
    regler (s.p, "penteBas", 1.0f);
    regler (s.p, "coupeHaut", 5000.0f);
    regler (s.p, "penteHaut", 1.0f);

    const auto doubleClic = [&] (juce::Point<float> ou)
    { s.ecran.mouseDoubleClick (souris (s.ecran, ou, juce::ModifierKeys::leftButtonModifier, 2)); };

    // The expected values start as a copy of all the parameters, and only the resets are written
    // into it. Comparing whole lists also catches a change to a Q, a slope or a frequency that
    // should have stayed.
    auto attendu = s.valeurs();
    // Finds the value's place by its id in ORDRE_PARAMETRES, the order valeurs() uses, so the id
    // must be in that list. Going through juce::String compares the text and not the pointers.
    const auto changer = [&] (const char* id, float v)
    {
        const auto* debut = std::begin (essai::ORDRE_PARAMETRES);
        const auto i = std::find_if (debut, std::end (essai::ORDRE_PARAMETRES), [&] (const char* n) { return juce::String (n) == id; });
        attendu[static_cast<size_t> (i - debut)] = v;
    };

    doubleClic ({ 500.0f, 300.0f });
    EXPECT_EQ (s.valeurs(), attendu);

    // Bell 3 under bell 2 keeps its gain.
    doubleClic (s.ecran.position (3));
    changer ("cloche2Gain", 0.0f);
    EXPECT_EQ (s.valeurs(), attendu);

    doubleClic (s.ecran.position (5));
    changer ("aiguGain", 0.0f);
    // The cut goes back to 20 Hz, its off position, while its slope stays at 1 as set above.
    doubleClic (s.ecran.position (0));
    changer ("coupeBas", 20.0f);
    doubleClic (s.ecran.position (6));
    changer ("coupeHaut", 20000.0f);
    EXPECT_EQ (s.valeurs(), attendu);
}

TEST (Ecran, HoveringAPointShowsItsHelpAndTheDraggingHand)
{
    Scene s;
    // 3 pixels right and 4 up is 5 pixels from the point's centre, well within reach.
    s.ecran.mouseMove (souris (s.ecran, s.ecran.position (0) + juce::Point<float> (3.0f, -4.0f), {}));
    EXPECT_EQ (s.ecran.getTooltip(),
               juce::String::fromUTF8 ("Low Cut : coupe le grave inutile sous cette fr\xc3\xa9quence (souffle, grondement, grave qui "
                                       "encombre le mix). (glisser, molette, double-clic = remise \xc3\xa0 z\xc3\xa9ro)"));
    EXPECT_TRUE (s.ecran.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    s.ecran.mouseMove (souris (s.ecran, s.ecran.position (4), {}));
    // Only the beginning is compared, because the tooltip adds the mouse instructions after the
    // point's own help.
    EXPECT_TRUE (s.ecran.getTooltip().startsWith (juce::String::fromUTF8 (quorvane::POINTS[4].aide)));

    s.ecran.mouseMove (souris (s.ecran, { 500.0f, 300.0f }, {}));
    EXPECT_TRUE (s.ecran.getTooltip().isEmpty());
    EXPECT_TRUE (s.ecran.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (Ecran, TinyScreensPlaceAndDragPointsWithFiniteValues)
{
    // These sizes leave no width, no height, or no room between the 14 pixel margins, where
    // placing a point or reading a drag could divide by zero.
    for (const auto& taille : { juce::Point<int> (0, 0), juce::Point<int> (1, 352), juce::Point<int> (20, 28), juce::Point<int> (1008, 0) })
    {
        Scene s;
        s.ecran.setSize (taille.x, taille.y);
        for (int i = 0; i < 7; ++i)
        {
            const auto q = s.ecran.position (i);
            EXPECT_TRUE (std::isfinite (q.x) && std::isfinite (q.y)) << taille.toString() << " " << i;
        }

        // The drag is started by hand so that it runs whatever a click would hit on such a small
        // screen. It is ended the same way below, as no press came before it.
        s.ecran.glisse = 3;
        s.ecran.mouseDrag (souris (s.ecran, point (taille.x / 2.0, taille.y / 2.0)));
        EXPECT_TRUE (std::isfinite (s.brut ("cloche2Freq"))) << taille.toString();
        EXPECT_TRUE (std::isfinite (s.brut ("cloche2Gain"))) << taille.toString();
        s.ecran.glisse = -1;
    }
}
