#pragma once

#include "editor/Ecran.h"
#include "helpers/OrdreParametres.h"
#include "processor/OutilsProcesseur.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace essai
{

// The screen's size in the window.
constexpr int largeurEcran = 1008;
constexpr int hauteurEcran = 352;

// The screen's axes at its size in the window, written out from their definition.
inline double xEcran (double f)
{
    return largeurEcran * std::log (f / 20.0) / std::log (1000.0);
}

inline double yEcran (double db)
{
    return hauteurEcran / 2.0 - (hauteurEcran / 2.0 - 14.0) * db / 18.0;
}

// A processor and its screen at the window's size; the processor is prepared at `taux` unless
// it is 0 (then no sample rate is published and the measurement thread stays idle).
struct Scene
{
    explicit Scene (double taux = 48000.0)
    {
        if (taux > 0.0)
            p.prepareToPlay (taux, 512);
        ecran.setSize (largeurEcran, hauteurEcran);
    }

    // `x` on both channels through the processor's audio road, in blocks of 512.
    void jouer (const std::vector<float>& x)
    {
        juce::AudioBuffer<float> bloc (2, 512);
        for (size_t debut = 0; debut < x.size(); debut += 512)
        {
            const int n = static_cast<int> (std::min<size_t> (512, x.size() - debut));
            bloc.setSize (2, n, false, false, true);
            bloc.copyFrom (0, 0, x.data() + debut, n);
            bloc.copyFrom (1, 0, x.data() + debut, n);
            traiter (p, bloc);
        }
    }

    void silence (int n) { jouer (std::vector<float> (static_cast<size_t> (n), 0.0f)); }

    float brut (const char* id) const { return p.parametres.getRawParameterValue (id)->load(); }

    // Every parameter's raw value, in host order.
    std::vector<float> valeurs() const
    {
        std::vector<float> v;
        for (const auto* id : ORDRE_PARAMETRES)
            v.push_back (brut (id));
        return v;
    }

    QuorvaneProcessor p;
    QuorvaneEditor::Ecran ecran { p };
};

// Change gestures that the processor reports, per parameter ID.
class Gestes : public juce::AudioProcessorListener
{
public:
    explicit Gestes (QuorvaneProcessor& processeur) : p (processeur) { p.addListener (this); }
    ~Gestes() override { p.removeListener (this); }

    int debuts (const char* id) const { return compte (ouverts, id); }
    int fins (const char* id) const { return compte (fermes, id); }
    int total() const { return static_cast<int> (ouverts.size() + fermes.size()); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { ouverts.push_back (i); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { fermes.push_back (i); }

private:
    int compte (const std::vector<int>& liste, const char* id) const
    {
        const int index = p.parametres.getParameter (id)->getParameterIndex();
        return static_cast<int> (std::count (liste.begin(), liste.end(), index));
    }

    QuorvaneProcessor& p;
    std::vector<int> ouverts;
    std::vector<int> fermes;
};

} // namespace essai
