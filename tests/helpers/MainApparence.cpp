#include "helpers/PortsEssai.h"
#include "helpers/ReglagesX.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Tests that drive the display's appearance. The settings daemon takes the display's XSETTINGS
// before the framework opens the display, which reads them only then; it starts light.
int main (int argc, char** argv)
{
    essai::reserverPortsEssai();
    ::testing::InitGoogleTest (&argc, argv);

    if (! ::testing::GTEST_FLAG (list_tests))
        essai::demarrerReglagesX ("Adwaita");

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
