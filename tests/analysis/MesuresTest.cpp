/*
 * Pins the values a fresh measurement snapshot holds, and the bounds and names of the six
 * frequency bands.
 */
#include "analysis/Mesures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST (Mesures, UnInstantaneParDefautNEstPasUtilisable)
{
    const melvorn::Mesures m;
    EXPECT_FALSE (m.valide);
    EXPECT_FALSE (m.spectreValide);
    EXPECT_TRUE (std::isinf (m.lufs) && m.lufs < 0);
    EXPECT_TRUE (std::isinf (m.crete) && m.crete < 0);
    EXPECT_EQ (m.secondes, 0.0);
    for (double b : m.bandes)
        EXPECT_EQ (b, 0.0);
}

TEST (Mesures, LesSixBandesSeSuiventSansTrou)
{
    ASSERT_EQ (std::size (melvorn::BANDES), 6u);
    EXPECT_EQ (melvorn::BANDES[0].bas, 20.0);
    EXPECT_EQ (melvorn::BANDES[5].haut, 14000.0);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ (melvorn::BANDES[i].bas, melvorn::BANDES[i - 1].haut);
    // The literal is split after \xa9 because a hex escape takes in every hex digit that follows,
    // and the d of "dium" is one; the s of "sence" is not.
    EXPECT_EQ (std::string (melvorn::BANDES[2].nom), "Bas-m\xc3\xa9" "dium");
    EXPECT_EQ (std::string (melvorn::BANDES[3].nom), "M\xc3\xa9" "dium");
    EXPECT_EQ (std::string (melvorn::BANDES[4].nom), "Pr\xc3\xa9sence");
}
