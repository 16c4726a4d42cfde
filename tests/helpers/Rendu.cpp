/*
 * Draws components off screen so that tests can check their pixels: rendre paints the image,
 * compter scans it with proche, and enregistrerPng writes it to disk. AvecPalette swaps a global
 * pointer, so it must be alive before the drawing that it is meant to affect. ecart gives one
 * distance, which ignores alpha.
 */
#include "helpers/Rendu.h"

#include <cstdlib>

namespace essai
{

juce::Image rendre (juce::Component& composant, juce::Colour fond)
{
    // At least 1 x 1, so a component with no size yet still gives a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, composant.getWidth()), juce::jmax (1, composant.getHeight()),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (fond);
    composant.paintEntireComponent (g, false);
    return image;
}

juce::File enregistrerPng (const juce::Image& image, const juce::String& nom)
{
    const juce::File dossier (QUORVANE_CAPTURES);
    dossier.createDirectory();
    auto fichier = dossier.getChildFile (nom + ".png");
    // An output stream opened on an existing file appends to it, so the old picture has to go
    // first.
    fichier.deleteFile();
    juce::FileOutputStream sortie (fichier);
    juce::PNGImageFormat().writeImageToStream (image, sortie);
    return fichier;
}

bool proche (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

int ecart (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

int compter (const juce::Image& image, juce::Colour couleur, int tolerance, juce::Rectangle<int> zone)
{
    if (zone.isEmpty())
        zone = image.getBounds();

    // A zone wholly outside the image becomes empty here and counts 0, unlike one that was empty
    // on entry.
    zone = zone.getIntersection (image.getBounds());
    int n = 0;

    for (int y = zone.getY(); y < zone.getBottom(); ++y)
        for (int x = zone.getX(); x < zone.getRight(); ++x)
            if (proche (image.getPixelAt (x, y), couleur, tolerance))
                ++n;

    return n;
}

AvecPalette::AvecPalette (const quorvane::Palette& palette)
    : avant (quorvane::paletteActuelle)
{
    // Only the address is kept: `palette` must outlive this object, and nested ones must end in
    // reverse order.
    quorvane::paletteActuelle = &palette;
}

AvecPalette::~AvecPalette()
{
    quorvane::paletteActuelle = avant;
}

} // namespace essai
