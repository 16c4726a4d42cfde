#include "editor/Theme.h"
#include "helpers/ReglagesX.h"

#include <gtest/gtest.h>

#include <vector>

using melvorn::theme::Suivi;

namespace
{

// Every state a follower passed to its callback, in order.
struct Appels
{
    std::vector<bool> etats;

    Suivi suivre()
    {
        return Suivi ([this] (bool sombre) { etats.push_back (sombre); });
    }
};

// The display's theme, published and seen by the framework.
void passerA (const char* theme, bool sombre)
{
    essai::reglagesX().changerTheme (theme);
    ASSERT_TRUE (essai::attendreApparence (sombre)) << theme;
}

class SuiviTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        passerA ("Adwaita", false);
    }
};

} // namespace

TEST_F (SuiviTest, CalledOncePerRealChangeOfTheSystemAppearanceAndNeverAtConstruction)
{
    Appels appels;
    auto suivi = appels.suivre();
    EXPECT_FALSE (suivi.sombre);

    passerA ("Adwaita-dark", true);
    EXPECT_EQ (appels.etats, std::vector<bool> ({ true }));
    EXPECT_TRUE (suivi.sombre);

    // Another dark theme, then the same settings published again: the appearance stays dark.
    // Settings reach the framework in order, so once the light theme is seen the two before it
    // have been handled.
    essai::reglagesX().changerTheme ("HighContrast-dark");
    essai::reglagesX().relire();
    passerA ("Adwaita", false);
    EXPECT_EQ (appels.etats, std::vector<bool> ({ true, false }));
    EXPECT_FALSE (suivi.sombre);

    Appels sousLeSombre;
    passerA ("Adwaita-dark", true);
    auto deuxieme = sousLeSombre.suivre();
    EXPECT_TRUE (deuxieme.sombre);
    passerA ("Adwaita", false);
    EXPECT_EQ (sousLeSombre.etats, std::vector<bool> ({ false }));
    EXPECT_EQ (appels.etats, std::vector<bool> ({ true, false, true, false }));
}

TEST_F (SuiviTest, AStateTheEditorsPollAlreadySawIsNotReportedAgain)
{
    Appels appels;
    auto suivi = appels.suivre();

    // The editor's poll found the dark appearance first and took it over.
    suivi.sombre = true;
    passerA ("Adwaita-dark", true);
    EXPECT_TRUE (appels.etats.empty());

    passerA ("Adwaita", false);
    EXPECT_EQ (appels.etats, std::vector<bool> ({ false }));
}

TEST_F (SuiviTest, AFollowerWithoutCallbackOnlyKeepsTheState)
{
    Suivi suivi { nullptr };
    passerA ("Adwaita-dark", true);
    EXPECT_TRUE (suivi.sombre);
}

TEST_F (SuiviTest, ADestroyedFollowerIsNoLongerCalled)
{
    Appels restant, parti;
    auto garde = restant.suivre();
    {
        auto suivi = parti.suivre();
    }

    passerA ("Adwaita-dark", true);
    EXPECT_EQ (restant.etats, std::vector<bool> ({ true }));
    EXPECT_TRUE (parti.etats.empty());
}
