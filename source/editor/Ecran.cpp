/*
 * Lets the user edit the equaliser by dragging points on a frequency and level plot. `position`
 * maps parameter values to pixels, `pointSous` finds the point within reach, and the mouse
 * handlers write back to the parameters, which remain the only store of the values. `mouseDown`
 * opens a host gesture on the point held in `glisse` and `mouseUp` closes it on the same one, so
 * `glisse` must not change in between. `selection` outlives the drag and serves the wheel away
 * from any point.
 */
#include "editor/Ecran.h"

#include "editor/EchellesEcran.h"
#include "editor/Points.h"

#include <cmath>
#include <cstring>

using quorvane::POINTS;
using namespace quorvane::interne;

namespace
{

// Takes a plain value and converts it to the 0 to 1 scale the host expects. The ID must name an
// existing parameter, as the pointer is used directly.
void poser (QuorvaneProcessor& p, const char* id, float valeur)
{
    auto* parametre = p.parametres.getParameter (id);
    parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeur));
}

// Covers frequency and gain because a drag writes both. Each begin needs its matching end, so the
// host sees the drag as one change; points without a gain skip that ID.
void geste (QuorvaneProcessor& p, const quorvane::DescriptionPoint& point, bool debut)
{
    for (const char* id : { point.idFreq, point.idGain })
    {
        if (id == nullptr)
            continue;

        auto* parametre = p.parametres.getParameter (id);
        if (debut)
            parametre->beginChangeGesture();
        else
            parametre->endChangeGesture();
    }
}

bool pointValide (int i)
{
    return i >= 0 && i < static_cast<int> (POINTS.size());
}

} // namespace

QuorvaneEditor::Ecran::Ecran (QuorvaneProcessor& p)
    : processeur (p),
      fenetre (4096),
      tamponFft (8192, 0.0f)
{
    // Symmetric Hann over the 4096 newest samples.
    for (size_t n = 0; n < fenetre.size(); ++n)
        fenetre[n] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (n) / 4095.0f);
}

QuorvaneEditor::Ecran::~Ecran() = default;

juce::Point<float> QuorvaneEditor::Ecran::position (int i) const
{
    const auto& point = POINTS[static_cast<size_t> (i)];
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    // Values written by other threads: a gain that is not finite sits on the 0 dB line, and a
    // frequency that is not a number at the left end, like one of 0 Hz.
    float g = point.idGain != nullptr ? valeurParametre (processeur, point.idGain) : 0.0f;
    if (! std::isfinite (g))
        g = 0.0f;

    float x = xDeFrequence (valeurParametre (processeur, point.idFreq), w);
    // Keeps points 14 pixels from the side edges, within easy reach: on a screen 1000 wide, 20 Hz
    // maps to 0 and is shown at 14.
    if (! (x >= 14.0f))
        x = 14.0f;
    else if (x > w - 14.0f)
        x = w - 14.0f;

    return { x, yDeNiveau (g, h) };
}

int QuorvaneEditor::Ecran::pointSous (juce::Point<float> p) const
{
    int meilleur = -1;
    // The starting distance doubles as the grab radius. The strict comparison gives a tie to the
    // earlier point.
    float distance = 16.0f;

    for (int i = 0; i < static_cast<int> (POINTS.size()); ++i)
    {
        const auto q = position (i);
        const float d = std::hypot (q.x - p.x, q.y - p.y);
        if (d < distance)
        {
            meilleur = i;
            distance = d;
        }
    }

    return meilleur;
}

void QuorvaneEditor::Ecran::mouseMove (const juce::MouseEvent& e)
{
    const int i = pointSous (e.position);

    if (i < 0)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        setTooltip ({});
        return;
    }

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip (juce::String::fromUTF8 (POINTS[static_cast<size_t> (i)].aide)
                + juce::String::fromUTF8 (" (glisser, molette, double-clic = remise \xc3\xa0 z\xc3\xa9ro)"));
}

void QuorvaneEditor::Ecran::mouseDown (const juce::MouseEvent& e)
{
    glisse = pointSous (e.position);
    if (glisse < 0)
        return;

    selection = glisse;
    if (surSelection)
        surSelection (glisse);

    geste (processeur, POINTS[static_cast<size_t> (glisse)], true);
}

void QuorvaneEditor::Ecran::mouseDrag (const juce::MouseEvent& e)
{
    if (! pointValide (glisse))
        return;

    const auto& point = POINTS[static_cast<size_t> (glisse)];
    const int w = getWidth();
    const float h = static_cast<float> (getHeight());

    const float t = e.position.x / (w >= 2 ? static_cast<float> (w) : 1.0f);
    // Inverse of the frequency axis: the middle gives 20 times the square root of 1000, about 632
    // Hz. A pointer outside the screen is held at either end.
    float f = t < 0.0f ? 20.0f : 20.0f * std::pow (1000.0f, std::min (t, 1.0f));
    const auto plage = processeur.parametres.getParameter (point.idFreq)->getNormalisableRange();
    f = juce::jlimit (plage.start, plage.end, f);
    poser (processeur, point.idFreq, f);

    if (point.idGain != nullptr)
    {
        // Inverse of the level axis, rounded to 0.1 dB. On a screen 228 high, y = 64 is 50 pixels
        // above the middle and gives 9 dB.
        float g = std::round (10.0f * 18.0f * (h * 0.5f - e.position.y) / (h * 0.5f - 14.0f)) / 10.0f;
        // A screen 28 pixels high has no level axis: its middle line gives 0/0.
        if (std::isnan (g))
            g = 0.0f;
        // The axis shows 18 dB each way, but a drag stops at 15.
        poser (processeur, point.idGain, juce::jlimit (-15.0f, 15.0f, g));
    }

    repaint();
}

void QuorvaneEditor::Ecran::mouseUp (const juce::MouseEvent&)
{
    // A press that hit no point opened no gesture, so there is none to close.
    if (pointValide (glisse))
        geste (processeur, POINTS[static_cast<size_t> (glisse)], false);

    glisse = -1;
}

void QuorvaneEditor::Ecran::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int i = pointSous (e.position);
    if (i < 0)
        return;

    const auto& point = POINTS[static_cast<size_t> (i)];
    // A point of genre 0 has its frequency reset instead of its gain, to the end of the axis that
    // matches its ID.
    if (point.genre != 0)
        poser (processeur, point.idGain, 0.0f);
    else
        poser (processeur, point.idFreq, std::strcmp (point.idFreq, "coupeBas") == 0 ? 20.0f : 20000.0f);

    repaint();
}

void QuorvaneEditor::Ecran::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& molette)
{
    int i = pointSous (e.position);
    if (i < 0)
        i = selection;

    if (pointValide (i))
    {
        const auto& point = POINTS[static_cast<size_t> (i)];

        if (point.idQ != nullptr)
        {
            float q = valeurParametre (processeur, point.idQ);
            if (! std::isfinite (q))
                q = 1.0f;
            // The steps are multiplicative: a deltaY of 0.25 takes Q from 1 to 1.25, and the same
            // step back restores it.
            const float tourne = q * std::pow (1.25f, 4.0f * molette.deltaY);
            poser (processeur, point.idQ, juce::jlimit (0.3f, 8.0f, std::isnan (tourne) ? q : tourne));
        }
        else if (point.idPente != nullptr && std::abs (molette.deltaY) > 0.05f)
        {
            // Writes the two ends of the normalised range directly, up for 1 and down for 0.
            // Movements of 0.05 or less are ignored, so a slight touch does not flip the slope.
            processeur.parametres.getParameter (point.idPente)->setValueNotifyingHost (molette.deltaY > 0.0f ? 1.0f : 0.0f);
        }
    }

    repaint();
}
