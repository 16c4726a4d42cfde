#include "editor/DessinBouton.h"

#include "editor/Theme.h"

#include <cmath>

DessinBouton::~DessinBouton() = default;

namespace
{

// The proportion of the value 0 on a range that strictly spans it, else -1. The framework's
// own conversion divides by the range's length and raises the skew, so an empty range or a
// non-finite result reads as "no zero" instead of NaN geometry.
double proportionDuZero (juce::Slider& curseur)
{
    const auto plage = curseur.getRange();

    if (! (plage.getStart() < 0.0 && plage.getEnd() > 0.0))
        return -1.0;

    const double p = curseur.valueToProportionOfLength (0.0);
    return std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : -1.0;
}

} // namespace

void DessinBouton::drawRotarySlider (juce::Graphics& g, int x, int y, int largeur, int hauteur, float position,
                                     float angleDebut, float angleFin, juce::Slider& curseur)
{
    const float gauche = static_cast<float> (x) + 6.0f;
    const float haut = static_cast<float> (y) + 6.0f;
    const float aw = juce::jmax (0.0f, static_cast<float> (largeur) - 12.0f);
    const float ah = juce::jmax (0.0f, static_cast<float> (hauteur) - 12.0f);
    const float cx = gauche + aw / 2.0f;
    const float cy = haut + ah / 2.0f;
    const float rayon = juce::jmin (aw, ah) / 2.0f;

    if (! std::isfinite (position))
        position = 0.0f;

    position = juce::jlimit (0.0f, 1.0f, position);
    const float angle = angleDebut + position * (angleFin - angleDebut);

    const double zero = proportionDuZero (curseur);
    const float origine = zero < 0.0 ? angleDebut
                                     : angleDebut + static_cast<float> (zero) * (angleFin - angleDebut);

    const juce::PathStrokeType trait (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path piste;
    piste.addCentredArc (cx, cy, rayon, rayon, 0.0f, angleDebut, angleFin, true);
    g.setColour (quorvane::teinte (5));
    g.strokePath (piste, trait);

    juce::Path arc;
    arc.addCentredArc (cx, cy, rayon, rayon, 0.0f, juce::jmin (angle, origine), juce::jmax (angle, origine), true);
    g.setColour (quorvane::teinte (17));
    g.strokePath (arc, trait);

    // A knob too small for its body keeps the arcs only.
    const float r = juce::jmax (0.0f, rayon - 9.0f);
    const juce::Rectangle<float> corps (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setGradientFill (juce::ColourGradient (quorvane::teinte (22), cx - r, cy - r,
                                             quorvane::teinte (23), cx + r, cy + r, false));
    g.fillEllipse (corps);
    g.setColour (quorvane::teinte (24));
    g.drawEllipse (corps, 1.0f);

    const float sinus = std::sin (angle);
    const float cosinus = std::cos (angle);
    g.setColour (quorvane::teinte (18));
    g.drawLine (cx + 0.35f * r * sinus, cy - 0.35f * r * cosinus, cx + 0.9f * r * sinus, cy - 0.9f * r * cosinus, 2.4f);
}
