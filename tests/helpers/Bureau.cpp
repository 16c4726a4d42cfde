/*
 * Asks the X server directly what is on the desktop, independently of the framework's own view of
 * its windows. Each call opens its own connection through Affichage and closes it on return, so
 * nothing is shared between calls. Without a display, the functions return a transparent colour or
 * an empty list.
 */
#include "helpers/Bureau.h"

#include <cstdlib>
#include <functional>

// After every framework header: Xlib defines macros (None, Bool, Status) that the framework uses
// as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace essai
{

namespace
{

// The display of the test, open while it lives.
class Affichage
{
public:
    Affichage() : d (XOpenDisplay (std::getenv ("DISPLAY"))) {}
    ~Affichage()
    {
        if (d != nullptr)
            XCloseDisplay (d);
    }

    Display* const d;
};

} // namespace

juce::Colour pixelDuBureau (int x, int y)
{
    Affichage a;
    if (a.d == nullptr)
        return juce::Colours::transparentBlack;

    juce::Colour couleur = juce::Colours::transparentBlack;
    if (XImage* image = XGetImage (a.d, DefaultRootWindow (a.d), x, y, 1, 1, AllPlanes, ZPixmap))
    {
        // The shifts expect 8 bits per channel with red on top: 0x336699 gives 0x33, 0x66 and
        // 0x99. The colour built is opaque, so a transparent result can only mean a failed
        // reading.
        const unsigned long p = XGetPixel (image, 0, 0);
        couleur = juce::Colour (static_cast<juce::uint8> ((p & image->red_mask) >> 16),
                                static_cast<juce::uint8> ((p & image->green_mask) >> 8),
                                static_cast<juce::uint8> (p & image->blue_mask));
        XDestroyImage (image);
    }
    return couleur;
}

std::vector<juce::Point<int>> fenetresDeTaille (juce::Point<int> taille)
{
    std::vector<juce::Point<int>> coins;
    Affichage a;
    if (a.d == nullptr)
        return coins;

    const Window racine = DefaultRootWindow (a.d);
    // Walks the whole tree, since window managers often reparent a window into a frame of their
    // own. A std::function lets the lambda call itself.
    std::function<void (Window)> parcourir = [&] (Window w)
    {
        XWindowAttributes attributs;
        // IsViewable also requires every ancestor to be mapped. A parent and child of the same
        // size are both listed.
        if (w != racine && XGetWindowAttributes (a.d, w, &attributs) != 0 && attributs.map_state == IsViewable
            && attributs.width == taille.x && attributs.height == taille.y)
        {
            // The attributes give a position relative to the parent, so the window's origin is
            // translated to the root's coordinates.
            int x = 0, y = 0;
            Window enfant = 0;
            XTranslateCoordinates (a.d, w, racine, 0, 0, &x, &y, &enfant);
            coins.emplace_back (x, y);
        }

        Window r = 0, parent = 0;
        Window* enfants = nullptr;
        unsigned int n = 0;
        if (XQueryTree (a.d, w, &r, &parent, &enfants, &n) == 0)
            return;
        for (unsigned int i = 0; i < n; ++i)
            parcourir (enfants[i]);
        if (enfants != nullptr)
            XFree (enfants);
    };
    parcourir (racine);
    return coins;
}

} // namespace essai
