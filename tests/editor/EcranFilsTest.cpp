#include "editor/OutilsEcran.h"
#include "helpers/Souris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using essai::regler;
using essai::Scene;
using essai::souris;

// The screen reads, without waiting, what the audio thread writes: the output ring and its
// index, the applied bell gains and the parameter values. Run under ThreadSanitizer too.
TEST (EcranFils, TheScreenAnalysesPaintsAndDragsWhileTheAudioThreadPlays)
{
    Scene s;
    for (const juce::String cloche : { "cloche1", "cloche2" })
    {
        regler (s.p, cloche + "Dyn", 1.0f);
        regler (s.p, cloche + "Gain", -9.0f);
        regler (s.p, cloche + "Seuil", -30.0f);
    }
    regler (s.p, "cloche1Freq", 200.0f);

    std::atomic<bool> fin { false };
    std::atomic<int> blocs { 0 };
    std::thread audio ([&]
    {
        const auto signal = essai::sinus (1000.0, 48000.0, 48000, 0.5);
        const auto grave = essai::sinus (200.0, 48000.0, 48000, 0.3);
        juce::AudioBuffer<float> bloc (2, 480);
        juce::MidiBuffer midi;
        for (size_t debut = 0; ! fin.load(); debut = (debut + 480) % signal.size())
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 480; ++k)
                    bloc.setSample (c, k, signal[debut + static_cast<size_t> (k)] + grave[debut + static_cast<size_t> (k)]);
            s.p.processBlock (bloc, midi);
            blocs.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    juce::Image image (juce::Image::ARGB, essai::largeurEcran, essai::hauteurEcran, true, juce::SoftwareImageType());
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    int tours = 0;
    while (juce::Time::getMillisecondCounterHiRes() - debut < 1500.0 || blocs.load() < 50 || tours < 20)
    {
        s.ecran.majSpectre();
        {
            juce::Graphics g (image);
            s.ecran.paintEntireComponent (g, false);
        }

        // Bell 3 goes up and down under the mouse while the audio thread reads its settings.
        const auto depart = s.ecran.position (4);
        s.ecran.mouseDown (souris (s.ecran, depart));
        s.ecran.mouseDrag (souris (s.ecran, { 700.0f + static_cast<float> (tours % 50), 120.0f + static_cast<float> (tours % 90) },
                                   juce::ModifierKeys::leftButtonModifier, 1, depart));
        s.ecran.mouseUp (souris (s.ecran, depart));
        ++tours;
    }
    fin = true;
    audio.join();

    ASSERT_EQ (s.ecran.spectre.size(), static_cast<size_t> (essai::largeurEcran));
    for (const float v : s.ecran.spectre)
        ASSERT_TRUE (std::isfinite (v) && v >= -96.0f);
    // The two tones stand out of the floor.
    EXPECT_GT (*std::max_element (s.ecran.spectre.begin(), s.ecran.spectre.end()), -20.0f);
    EXPECT_LT (s.p.gainsCloches[1].load(), -1.0f);
}
