/*
 * Pins the colours of both palettes, then checks that the widgets follow a palette switch.
 * `Planche` lays out pills, knobs, a meter and the logo, and the test renders it again after each
 * change of `paletteActuelle`, the global pointer that supplies the colours. The widgets are built
 * once and kept through the switches, so a colour stored at construction would show up as a
 * mismatch.
 */
#include "editor/Bouton.h"
#include "editor/Logo.h"
#include "editor/Pilule.h"
#include "editor/Theme.h"
#include "editor/VuReduction.h"
#include "helpers/Rendu.h"
#include "processor/OutilsProcesseur.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using quorvane::CLAIR;
using quorvane::SOMBRE;

TEST (Theme, PalettesAndCopperColours)
{
    struct Entree
    {
        // The index is written out so that a failure names the palette entry.
        int n;
        juce::uint32 sombre, clair;
    };

    const Entree entrees[] = {
        { 0, 0xFF0C0A09, 0xFFF4F3F8 },  { 1, 0xFF17130F, 0xFFFFFFFF },  { 2, 0xFF2A221B, 0xFFDDDBE6 },
        { 3, 0xFF3A2F25, 0xFFCBC8D8 },  { 4, 0xFF3A2F25, 0xFFF3F1F7 },  { 5, 0xFF3A2F25, 0xFFE6E4EE },
        { 6, 0xFFEAE4DC, 0xFF17151F },  { 7, 0xFFCBC2B7, 0xFF4B485E },  { 8, 0x8CEAE4DC, 0xFF6D6A80 },
        { 9, 0x66EAE4DC, 0xFF76738A },  { 10, 0xFF22C55E, 0xFF177A43 }, { 11, 0xFFEF4444, 0xFFC93A45 },
        { 12, 0xFFFBBF24, 0xFF9A5A08 }, { 13, 0xFF15110D, 0xFFFFFFFF }, { 14, 0xFF0A0807, 0xFFFAF9FC },
        { 15, 0x14FDBA74, 0x1F17151F }, { 16, 0x33FDBA74, 0x59C2410C }, { 17, 0xFFFB923C, 0xFFEA580C },
        { 18, 0xFFFDBA74, 0xFFC2410C }, { 19, 0xFFEA580C, 0xFFC2410C }, { 20, 0xFF0C0A09, 0xFFFFFFFF },
        { 21, 0x59000000, 0x14000000 }, { 22, 0xFF3B3129, 0xFFFFFFFF }, { 23, 0xFF0D0A08, 0xFFE9E6EF },
        { 24, 0x99000000, 0xFFB3AFC2 }, { 25, 0xFFFFFFFF, 0xFF17151F },
    };

    // Fatal on a mismatch, because the loop uses each `n` as an index into both palettes.
    ASSERT_EQ (std::size (entrees), SOMBRE.size());
    for (const auto& e : entrees)
    {
        // The comparison includes alpha, which can differ between the palettes: entry 8 is
        // translucent in the dark one, with alpha 0x8C, and opaque in the light one.
        EXPECT_EQ (SOMBRE[static_cast<size_t> (e.n)].getARGB(), e.sombre) << e.n;
        EXPECT_EQ (CLAIR[static_cast<size_t> (e.n)].getARGB(), e.clair) << e.n;
    }

    // These constants are used whatever the palette. Some repeat entries of `SOMBRE`:
    // `cuivreClair` equals entry 18 and `cuivre` entry 17.
    EXPECT_EQ (quorvane::cuivreClair.getARGB(), 0xFFFDBA74u);
    EXPECT_EQ (quorvane::cuivre.getARGB(), 0xFFFB923Cu);
    EXPECT_EQ (quorvane::cuivreFonce.getARGB(), 0xFFC2410Cu);
    EXPECT_EQ (quorvane::cuivreVif.getARGB(), 0xFFEA580Cu);
    EXPECT_EQ (quorvane::cuivreNuit.getARGB(), 0xFF7C2D12u);
}

namespace
{

// The widgets of this subsystem as the window lays them out, on the window's background and
// a panel, with the header's logo.
class Planche : public juce::Component
{
public:
    // Keeps the order of both tables in the member vectors, since the test picks widgets by index.
    // The processor must outlive this component, whose knobs are attached to its parameters.
    explicit Planche (QuorvaneProcessor& processeur)
    {
        const struct
        {
            const char* texte;
            bool choisie, survol;
            int largeur;
        } pilules[] = {
            { "Low Cut", false, false, 82 }, { "Bell 1", false, true, 82 }, { "Bell 2", true, false, 82 },
            { "Zero Latency", true, true, 120 }, { "Keys / Pads / Chords", false, false, 82 },
        };

        // Pills are placed left to right with gaps of 8 pixels, which gives x = 20, 110, 200, 290
        // and 418.
        int x = 20;
        for (const auto& p : pilules)
        {
            auto pilule = std::make_unique<QuorvaneEditor::Pilule> (p.texte);
            pilule->choisie = p.choisie;
            pilule->survol = p.survol;
            pilule->setBounds (x, 70, p.largeur, 30);
            addAndMakeVisible (*pilule);
            // `this->` is needed because the local table has the same name as the member. The
            // vector owns the pill; `addAndMakeVisible` with a reference takes no ownership.
            this->pilules.push_back (std::move (pilule));
            x += p.largeur + 8;
        }

        const struct
        {
            const char* titre;
            const char* id;
            float valeur;
            int largeur;
        } boutons[] = {
            { "FREQ", "cloche2Freq", 1200.0f, 92 }, { "GAIN", "cloche1Gain", 3.5f, 92 },
            { "MIX", "compMix", 50.0f, 96 },       { "RATIO", "compRatio", 4.0f, 96 },
            { "VOLUME", "volume", -6.0f, 120 },
        };

        // Knobs touch each other, starting at 20, 112, 204, 300 and 396, and leave `x` at 516 for
        // the meter.
        x = 20;
        for (const auto& b : boutons)
        {
            // The parameter gets its value before the knob is attached to it.
            essai::regler (processeur, b.id, b.valeur);
            auto bouton = std::make_unique<QuorvaneEditor::Bouton> (processeur, b.titre);
            bouton->attacher (b.id);
            bouton->setBounds (x, 112, b.largeur, 122);
            addAndMakeVisible (*bouton);
            this->boutons.push_back (std::move (bouton));
            x += b.largeur;
        }

        vu.valeur = 12.34f;
        vu.setBounds (x + 8, 112, 66, 122);
        addAndMakeVisible (vu);
        // Comes last because the width depends on where the row of knobs ended: 516 + 90 = 606
        // pixels.
        setSize (x + 90, 250);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (quorvane::teinte (0));
        g.setColour (quorvane::teinte (1));
        // The panel covers rows 68 to 241; the strip above it is left to the logo.
        g.fillRoundedRectangle (getLocalBounds().withTrimmedTop (60).reduced (8).toFloat(), 10.0f);
        quorvane::dessinerLogo (g, { 16.0f, 30.0f }, 15.0f, quorvane::teinte (25), 1.0f);
    }

    std::vector<std::unique_ptr<QuorvaneEditor::Pilule>> pilules;
    std::vector<std::unique_ptr<QuorvaneEditor::Bouton>> boutons;
    QuorvaneEditor::VuReduction vu;
};

} // namespace

TEST (Theme, AfterASwitchEveryWidgetPaintsFromTheNewPalette)
{
    QuorvaneProcessor processeur;
    Planche planche (processeur);
    essai::AvecPalette avec (SOMBRE);

    // Returning to the dark palette also catches a colour kept from the light pass. The third pass
    // saves its picture under the same name as the first.
    for (const auto* palette : { &SOMBRE, &CLAIR, &SOMBRE })
    {
        // Only the pointer changes: nothing is told, the next paint reads it.
        quorvane::paletteActuelle = palette;
        // Magenta behind the component would show through wherever it failed to paint.
        const auto image = essai::rendre (planche, juce::Colours::magenta);
        const auto& p = *palette;
        essai::enregistrerPng (image, palette == &SOMBRE ? "widgets-sombre" : "widgets-clair");

        // This corner lies outside the panel, so it must be exactly the window background.
        EXPECT_EQ (image.getPixelAt (2, 2), p[0]);
        // The wordmark.
        EXPECT_GT (essai::compter (image, p[25], 2, { 44, 10, 130, 40 }), 40);

        // Pills: plain, under the mouse, selected.
        const auto& pilules = planche.pilules;
        // Row 85 is the middle of the pills, which start at row 70. Column 8 is clear of the
        // caption, and column 41 on row 70 is the centre of the top outline.
        EXPECT_TRUE (essai::proche (image.getPixelAt (pilules[0]->getX() + 8, 85), p[1]));
        EXPECT_TRUE (essai::proche (image.getPixelAt (pilules[0]->getX() + 41, 70), p[3]));
        EXPECT_TRUE (essai::proche (image.getPixelAt (pilules[1]->getX() + 8, 85), p[4]));
        EXPECT_TRUE (essai::proche (image.getPixelAt (pilules[1]->getX() + 41, 70), p[17]));
        EXPECT_GT (essai::compter (image, p[7], 2, pilules[0]->getBounds()), 3);
        EXPECT_GT (essai::compter (image, p[6], 2, pilules[1]->getBounds()), 3);
        EXPECT_TRUE (essai::proche (image.getPixelAt (pilules[2]->getX() + 2, 85), quorvane::cuivreVif, 12));

        // The GAIN knob at +3.5 dB: the track left of the top, the value arc right of it, and
        // its caption and value rows.
        const auto gain = planche.boutons[1]->getBounds();
        // The knob is 92 x 122 pixels, so its centre is at (46, 61) from its corner.
        const float cx = static_cast<float> (gain.getX()) + 46.0f;
        const float cy = static_cast<float> (gain.getY()) + 61.0f;
        // Angles are in radians, 0 at the top and growing clockwise, on a radius of 37 pixels.
        // Flooring picks the pixel that contains the point: with the centre at (158, 173), an
        // angle of 0.15 reads pixel (163, 136).
        const auto surLArc = [&] (float angle)
        {
            return image.getPixelAt (static_cast<int> (std::floor (cx + 37.0f * std::sin (angle))),
                                     static_cast<int> (std::floor (cy - 37.0f * std::cos (angle))));
        };
        // A positive gain fills the arc clockwise from the top, so -0.3 still shows the bare track
        // while 0.15 lies within the value arc.
        EXPECT_TRUE (essai::proche (surLArc (-0.3f), p[5]));
        EXPECT_TRUE (essai::proche (surLArc (0.15f), p[17]));
        // The caption is looked for in the top 16 rows and the value in the last 16, from row 106
        // of 122.
        EXPECT_GT (essai::compter (image, p[7], 2, gain.withHeight (16)), 3);
        EXPECT_GT (essai::compter (image, p[18], 2, gain.withTrimmedTop (106)), 3);

        // The meter's well below its fill, and a mark.
        const auto vu = planche.vu.getBounds();
        // The meter shows 12.34, and its fill must end above row 90 for the well to be visible
        // there.
        EXPECT_TRUE (essai::proche (image.getPixelAt (vu.getX() + 41, vu.getY() + 90), p[0]));
        EXPECT_TRUE (essai::proche (image.getPixelAt (vu.getX() + 32, vu.getY() + 41), p[3]));
    }
}
