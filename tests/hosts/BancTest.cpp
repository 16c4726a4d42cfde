// The built benchmark program, run as a developer runs it: whatever its processors do, they never
// reach an assistant listening on the link's default port.
#include "helpers/Commande.h"
#include "helpers/FauxAssistant.h"

#include <gtest/gtest.h>

#include <string>

TEST (Banc, LesProcesseursDuBancNeSaluentJamaisLAssistantDeLaMachine)
{
#if ! defined(QUORVANE_BENCH)
    GTEST_SKIP() << "built without the benchmarks";
#else
    essai::FauxAssistant assistant (47860);
    if (! assistant.ecoute())
        GTEST_SKIP() << "the default port is taken on this machine";

    // Without the test ports of this process, as the program starts from a shell.
    const std::string commande = std::string ("env -u MELVORN_PORT_ESSAI '") + QUORVANE_BENCH
                                 + "' --benchmark_filter=Processeur --benchmark_min_time=0.01 2>&1";
    const auto sortie = essai::executer (commande);
    EXPECT_EQ (sortie.statut, 0) << sortie.texte;
    EXPECT_NE (sortie.texte.find ("Processeur"), std::string::npos) << sortie.texte;
    EXPECT_EQ (assistant.connexions(), 0);
#endif
}
