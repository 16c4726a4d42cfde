/*
 * Draws the logo from two vector shapes that are parsed once, on first use, and then shared.
 * dessinerLogo copies each shape before scaling and moving it, so the shared outlines keep their
 * design units and serve any size.
 */
#include "editor/Logo.h"

#include "editor/LogoMot.h"
#include "editor/Theme.h"

#include <cmath>

namespace quorvane
{

namespace interne
{

namespace
{

// Nine capsules 7 units wide in a 100 x 100 box, every one ending at y = 90.
constexpr const char* iconeLogo =
    "M4.5 71.5A3.5 3.5 0 0 1 11.5 71.5L11.5 86.5A3.5 3.5 0 0 1 4.5 86.5Z"
    "M15 43.5A3.5 3.5 0 0 1 22 43.5L22 86.5A3.5 3.5 0 0 1 15 86.5Z"
    "M25.5 27.5A3.5 3.5 0 0 1 32.5 27.5L32.5 86.5A3.5 3.5 0 0 1 25.5 86.5Z"
    "M36 13.5A3.5 3.5 0 0 1 43 13.5L43 86.5A3.5 3.5 0 0 1 36 86.5Z"
    "M46.5 29.5A3.5 3.5 0 0 1 53.5 29.5L53.5 86.5A3.5 3.5 0 0 1 46.5 86.5Z"
    "M57 57.5A3.5 3.5 0 0 1 64 57.5L64 86.5A3.5 3.5 0 0 1 57 86.5Z"
    "M67.5 71.5A3.5 3.5 0 0 1 74.5 71.5L74.5 86.5A3.5 3.5 0 0 1 67.5 86.5Z"
    "M78 47.5A3.5 3.5 0 0 1 85 47.5L85 86.5A3.5 3.5 0 0 1 78 86.5Z"
    "M88.5 27.5A3.5 3.5 0 0 1 95.5 27.5L95.5 86.5A3.5 3.5 0 0 1 88.5 86.5Z";

} // namespace

Traces::Traces()
    : icone (juce::Drawable::parseSVGPath (iconeLogo)),
      mot (juce::Drawable::parseSVGPath (motLogo))
{
}

const Traces& lesTraces()
{
    // A local static is built on the first call, and the language makes that construction
    // thread-safe.
    static const Traces traces;
    return traces;
}

} // namespace interne

void dessinerLogo (juce::Graphics& g, juce::Point<float> position, float grandeur, juce::Colour couleur,
                   float opacite)
{
    if (! std::isfinite (grandeur) || grandeur <= 0.0f)
        return;

    opacite = std::isfinite (opacite) ? juce::jlimit (0.0f, 1.0f, opacite) : 0.0f;
    const auto& traces = interne::lesTraces();

    // The tallest capsule spans y = 10 to 90, so the 80 units become 1.5 * `grandeur`: a size of
    // 15 gives s = 0.28125 and an icon 22.5 high.
    const float s = 1.5f * grandeur / 80.0f;
    auto icone = traces.icone;
    // The order matters: the icon's left edge (4.5) and middle (50) go to the origin first, so
    // that scaling leaves them there and the last move puts them on `position`.
    icone.applyTransform (juce::AffineTransform::translation (-4.5f, -50.0f).scaled (s).translated (position));
    const auto boite = icone.getBounds();
    g.setGradientFill (juce::ColourGradient (cuivreClair, boite.getBottomLeft(), cuivreFonce, boite.getTopRight(), false));
    // Has to follow setGradientFill, as it acts on the current fill.
    g.setOpacity (opacite);
    g.fillPath (icone);

    const float k = grandeur / 750.0f;
    const float tx = position.x + 91.0f * s + 0.35f * grandeur - 50.0f * k;
    const float ty = position.y + 0.5f * grandeur;
    auto mot = traces.mot;
    mot.applyTransform (juce::AffineTransform::scale (k).translated (tx, ty));
    // Multiplies the colour's own alpha by the opacity: 200 at 0.5 gives 100.
    const int alpha = juce::jmin (255, juce::roundToInt (couleur.getAlpha() * opacite));
    g.setColour (couleur.withAlpha (static_cast<juce::uint8> (alpha)));
    g.fillPath (mot);
}

} // namespace quorvane
