#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Parametres, SontAuNombreDe34)
{
    QuorvaneProcessor p;
    EXPECT_EQ (p.getParameters().size(), 34);
}
