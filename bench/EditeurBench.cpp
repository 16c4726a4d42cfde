// Paint time of the editor's widgets with the software renderer, at their sizes in the window:
// one knob, one pill, the gain-reduction meter, and the window's whole set of twelve knobs,
// twelve pills and the meter at their places. Times are per paint.

#include "editor/Bouton.h"
#include "editor/Pilule.h"
#include "editor/Theme.h"
#include "editor/VuReduction.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

void regler (QuorvaneProcessor& p, const juce::String& id, float valeur)
{
    auto* parametre = p.parametres.getParameter (id);
    // setValueNotifyingHost takes a position from 0 to 1, so the value, given in the parameter's
    // own unit, is converted first. The id must exist: getParameter gives null for an unknown one.
    parametre->setValueNotifyingHost (parametre->convertTo0to1 (valeur));
}

// Paints `composant` and its children into `image`, as the window's peer would.
void peindre (juce::Component& composant, juce::Image& image)
{
    juce::Graphics g (image);
    composant.paintEntireComponent (g, false);
}

// The component must already have its size, since the image takes it. The software image type
// keeps the pixels in main memory instead of a platform's native image.
juce::Image imagePour (const juce::Component& composant)
{
    return juce::Image (juce::Image::ARGB, composant.getWidth(), composant.getHeight(), true, juce::SoftwareImageType());
}

template <typename Composant>
void mesurer (benchmark::State& etat, Composant& composant)
{
    auto image = imagePour (composant);
    // One paint before the loop keeps work done only on a first paint, such as filling glyph
    // caches, out of the time. The loop then draws over the same image without clearing it.
    peindre (composant, image);

    for (auto _ : etat)
    {
        peindre (composant, image);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

// Argument: the appearance (0 dark, 1 light).
void choisirApparence (benchmark::State& etat)
{
    // This pointer is global and keeps its value after a benchmark ends, so each benchmark sets it
    // again before it builds its widgets.
    quorvane::paletteActuelle = etat.range (0) == 0 ? &quorvane::SOMBRE : &quorvane::CLAIR;
}

// Arguments: appearance, knob width (92 band, 96 compressor, 120 output), height 122.
void Bouton (benchmark::State& etat)
{
    // Declared first so that it is destroyed last: JUCE has to be running before the first
    // component is made and until the last one is gone.
    const juce::ScopedJuceInitialiser_GUI juce;
    choisirApparence (etat);
    QuorvaneProcessor p;
    regler (p, "cloche1Gain", 3.5f);
    QuorvaneEditor::Bouton bouton (p, "GAIN");
    bouton.attacher ("cloche1Gain");
    bouton.setSize (static_cast<int> (etat.range (1)), 122);
    mesurer (etat, bouton);
}

// Arguments: appearance, selected or not; a band pill, 82 x 30.
void Pilule (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    choisirApparence (etat);
    QuorvaneEditor::Pilule pilule ("Bell 1");
    pilule.choisie = etat.range (1) != 0;
    pilule.setSize (82, 30);
    mesurer (etat, pilule);
}

// Argument: appearance; 66 x 122, reducing by 12.3 dB.
void VuReduction (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    choisirApparence (etat);
    QuorvaneEditor::VuReduction vu;
    // Written straight into the field, so the meter has a fixed level to draw without any audio
    // running.
    vu.valeur = 12.34f;
    vu.setSize (66, 122);
    mesurer (etat, vu);
}

// The window's twelve knobs, twelve pills and meter at their places in the 1040 x 776 window.
class Ensemble : public juce::Component
{
public:
    explicit Ensemble (QuorvaneProcessor& p)
    {
        // Places are x, y, width and height in window pixels. Knobs in a row touch: 392 + 92 =
        // 484, where the next one starts.
        const struct
        {
            const char* titre;
            const char* id;
            juce::Rectangle<int> place;
        } boutons[] = {
            { "FREQ", "cloche1Freq", { 392, 430, 92, 122 } },     { "GAIN", "cloche1Gain", { 484, 430, 92, 122 } },
            { "Q", "cloche1Q", { 576, 430, 92, 122 } },            { "THRESHOLD", "cloche1Seuil", { 740, 430, 92, 122 } },
            { "VOLUME", "volume", { 889, 416, 120, 122 } },        { "PAN", "pan", { 889, 544, 120, 122 } },
            { "THRESHOLD", "compSeuil", { 196, 586, 96, 122 } },   { "RATIO", "compRatio", { 292, 586, 96, 122 } },
            { "ATTACK", "compAttaque", { 388, 586, 96, 122 } },    { "RELEASE", "compRelache", { 484, 586, 96, 122 } },
            { "MAKE-UP", "compGain", { 580, 586, 96, 122 } },      { "MIX", "compMix", { 676, 586, 96, 122 } },
        };

        for (const auto& b : boutons)
        {
            auto bouton = std::make_unique<QuorvaneEditor::Bouton> (p, b.titre);
            bouton->attacher (b.id);
            ajouter (*bouton, b.place);
            // this-> reaches the member, since the local table hides it. Moving the unique_ptr
            // leaves the knob at its address, so the pointer that the parent component holds stays
            // valid.
            this->boutons.push_back (std::move (bouton));
        }

        // Band pills are 82 wide with a gap of 6, hence x = 35, 123, 211, 299. Three of the twelve
        // are chosen, so one paint covers both states.
        const struct
        {
            const char* texte;
            bool choisie;
            juce::Rectangle<int> place;
        } pilules[] = {
            { "Low Cut", false, { 35, 430, 82, 30 } },        { "Low Shelf", false, { 123, 430, 82, 30 } },
            { "Bell 1", true, { 211, 430, 82, 30 } },         { "Bell 2", false, { 299, 430, 82, 30 } },
            { "Bell 3", false, { 35, 468, 82, 30 } },         { "High Shelf", false, { 123, 468, 82, 30 } },
            { "High Cut", false, { 211, 468, 82, 30 } },      { "12 dB/oct", false, { 570, 476, 104, 30 } },
            { "OFF", false, { 673, 477, 62, 28 } },           { "Zero Latency", true, { 772, 15, 120, 30 } },
            { "Linear Phase", false, { 902, 15, 120, 30 } },  { "ON", true, { 118, 586, 64, 28 } },
        };

        for (const auto& q : pilules)
        {
            auto pilule = std::make_unique<QuorvaneEditor::Pilule> (q.texte);
            pilule->choisie = q.choisie;
            ajouter (*pilule, q.place);
            this->pilules.push_back (std::move (pilule));
        }

        vu.valeur = 12.34f;
        ajouter (vu, { 782, 586, 66, 122 });
        // mesurer makes its image from this size; a component left at 0 x 0 would have nothing to
        // paint.
        setSize (1040, 776);
    }

    std::vector<std::unique_ptr<QuorvaneEditor::Bouton>> boutons;
    std::vector<std::unique_ptr<QuorvaneEditor::Pilule>> pilules;
    QuorvaneEditor::VuReduction vu;

private:
    void ajouter (juce::Component& c, juce::Rectangle<int> place)
    {
        c.setBounds (place);
        // JUCE components start out invisible and painting skips hidden children, so merely adding
        // them would leave their cost out of the measurement.
        addAndMakeVisible (c);
    }
};

// Argument: appearance.
void EnsembleFenetre (benchmark::State& etat)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    choisirApparence (etat);
    QuorvaneProcessor p;
    regler (p, "cloche1Gain", 3.5f);
    regler (p, "pan", -20.0f);
    // Declared after p and so destroyed before it, because its knobs are attached to parameters
    // that p owns.
    Ensemble ensemble (p);
    mesurer (etat, ensemble);
}

} // namespace

// Each appearance is paired with each width, six runs in all; the first list arrives as range (0),
// the second as range (1).
BENCHMARK (Bouton)->ArgsProduct ({ { 0, 1 }, { 92, 96, 120 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (Pilule)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (VuReduction)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (EnsembleFenetre)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
