#include "helpers/BibliothequesX.h"
#include "helpers/PortsEssai.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The tests run on the message thread, as a host's UI thread would.
int main (int argc, char** argv)
{
    essai::reserverPortsEssai();
    essai::garderBibliothequesX();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
