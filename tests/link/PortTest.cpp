/*
 * Checks how the first port is derived from a text and how far above it a member's thread looks
 * for the assistant. The expected port follows whatever the environment held when the process
 * first read it, so the tests compute their own from premierPort() instead of fixing numbers. A
 * fake assistant then listens at a chosen offset from it, inside or just outside the search.
 */
#include "helpers/FauxAssistant.h"
#include "link/Membre.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace melvorn::reseau;

TEST (ReseauPort, LeTexteDeLaVariableDonneLePremierPort)
{
    // The accepted range is 1025 to 65535, and anything else gives 47860. Leading blanks and
    // trailing letters are tolerated, so "50000ab" reads as 50000.
    const struct
    {
        const char* texte;
        int port;
    } cas[] = {
        { nullptr, 47860 },  { "", 47860 },          { "abc", 47860 },       { "1024", 47860 },
        { "1025", 1025 },    { "50000ab", 50000 },   { " 40000", 40000 },    { "-5000", 47860 },
        { "65535", 65535 },  { "65536", 47860 },     { "99999999999999999999", 47860 },
    };
    for (const auto& c : cas)
        EXPECT_EQ (portDepuis (c.texte), c.port) << (c.texte != nullptr ? c.texte : "(absente)");
}

TEST (ReseauPort, LaVariableEstLueUneFoisParProcessus)
{
    // The test main has pointed the variable at free ports.
    const auto* variable = std::getenv ("MELVORN_PORT_ESSAI");
    ASSERT_NE (variable, nullptr);
    const std::string texte (variable);
    EXPECT_EQ (premierPort(), std::stoi (texte));

    ::setenv ("MELVORN_PORT_ESSAI", "1025", 1);
    // The variable now says 1025, yet the earlier value must come back.
    EXPECT_EQ (premierPort(), std::stoi (texte));
    ::setenv ("MELVORN_PORT_ESSAI", texte.c_str(), 1);
}

TEST (ReseauPort, TrouveLAssistantSurLeSixiemePort)
{
    // The first port is offset 0, so the sixth is offset 5.
    essai::FauxAssistant assistant (premierPort() + 5);
    ASSERT_TRUE (assistant.ecoute());
    Membre membre ("Quorvane", "plugin", "1.0.0");
    membre.startThread (juce::Thread::Priority::low);

    const auto salut = assistant.attendreType ("bonjour", 5000);
    ASSERT_TRUE (salut.has_value());
    EXPECT_TRUE (membre.relie);
    EXPECT_TRUE (assistant.erreurs().empty());
}

TEST (ReseauPort, NeCherchePasAuSeptiemePort)
{
    essai::FauxAssistant assistant (premierPort() + 6);
    ASSERT_TRUE (assistant.ecoute());
    Membre membre ("Quorvane", "plugin", "1.0.0");
    membre.startThread (juce::Thread::Priority::low);

    // Two full passes over the six ports, each followed by the 2 s pause.
    EXPECT_FALSE (essai::attendreQue ([&] { return assistant.connexions() > 0; }, 4500));
    EXPECT_FALSE (membre.relie);
}
