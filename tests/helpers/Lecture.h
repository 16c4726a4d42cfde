/*
 * Plays noise through a processor on a thread that starts with the object and is stopped and
 * joined by its destructor, so the processor must outlive it.
 */
#pragma once

#include "helpers/Signaux.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace essai
{

// A host's audio thread: plays stereo noise through `processeur`, one 512-sample block every
// `pauseMs` milliseconds, while it lives.
class Lecture
{
public:
    explicit Lecture (juce::AudioProcessor& processeur, int pauseMs = 10)
        : fil ([this, &processeur, pauseMs]
        {
            juce::AudioBuffer<float> source (2, 512);
            for (int c = 0; c < 2; ++c)
                source.copyFrom (c, 0, bruit (512, 0.5, 21u + static_cast<unsigned> (c)).data(), 512);
            juce::MidiBuffer midi;
            while (! fin)
            {
                // Processing overwrites its buffer, so each block starts from a fresh copy of the
                // same noise.
                auto bloc = source;
                processeur.processBlock (bloc, midi);
                ++blocs;
                std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
            }
        })
    {
    }

    ~Lecture()
    {
        fin = true;
        fil.join();
    }

    // Both atomics are declared before `fil`, so they are initialised before the thread that uses
    // them starts.
    std::atomic<bool> fin { false };
    std::atomic<int> blocs { 0 };

private:
    std::thread fil;
};

} // namespace essai
