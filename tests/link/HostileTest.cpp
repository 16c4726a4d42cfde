#include "helpers/FauxAssistant.h"
#include "helpers/Sanitizers.h"
#include "link/Connexion.h"
#include "link/Membre.h"
#include "link/Trame.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using essai::FauxAssistant;

namespace
{

// A memory bound in MiB; a sanitizer's shadow memory multiplies what the instances touch.
constexpr double borneMemoire (double mio)
{
    return ESSAI_SANITIZER ? mio * 4.0 : mio;
}

// Destroys a processor and returns how long it took, in ms.
double detruire (std::unique_ptr<QuorvaneProcessor>& processeur)
{
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    processeur.reset();
    return juce::Time::getMillisecondCounterHiRes() - debut;
}

struct Attaque
{
    const char* nom;
    std::string octets;
    bool puisFermer;
};

void PrintTo (const Attaque& attaque, std::ostream* sortie)
{
    *sortie << attaque.nom;
}

std::vector<Attaque> attaques()
{
    const std::string regler = R"({"type":"regler","parametre":"volume","brut":-20})";
    const auto complete = essai::trameBrute (regler);
    return {
        { "MagieFausse", essai::trameBrute (regler, 0x12345678), false },
        { "EnteteDeQuatreOctetsPuisFermeture", complete.substr (0, 4), true },
        { "LongueurDeDeuxGio", essai::enteteBrut (0x4D454C56, 0x80000000u) + std::string (4096, 'x'), false },
        { "LongueurJusteAuDessusDUnMio", essai::enteteBrut (0x4D454C56, (1u << 20) + 1) + std::string (4096, 'x'), false },
        { "TrameCoupeeAuMilieu", complete.substr (0, complete.size() / 2 + 4), true },
    };
}

} // namespace

class ReseauHostile : public ::testing::TestWithParam<Attaque>
{
};

// After the attack the connection is given up, the instance looks for the assistant again and the
// new connection works; nothing of the broken frame is applied.
TEST_P (ReseauHostile, LeLienEstAbandonneEtRepris)
{
    FauxAssistant assistant (melvorn::reseau::premierPort());
    ASSERT_TRUE (assistant.ecoute());
    auto processeur = std::make_unique<QuorvaneProcessor>();
    ASSERT_TRUE (assistant.attendreType ("bonjour", 5000).has_value());
    const auto memoire = essai::memoireResidenteMio();

    const auto& attaque = GetParam();
    ASSERT_TRUE (assistant.envoyerOctets (attaque.octets.data(), attaque.octets.size()));
    if (attaque.puisFermer)
        assistant.fermerClient();

    const auto repris = assistant.attendre ([] (const essai::TrameRecue& t) { return t.connexion == 2 && t.type() == "bonjour"; }, 5000);
    ASSERT_TRUE (repris.has_value());
    EXPECT_LT (essai::memoireResidenteMio() - memoire, borneMemoire (64.0));

    ASSERT_TRUE (assistant.envoyerJson (R"({"type":"regler","parametre":"compMix","brut":37})"));
    auto* mix = processeur->parametres.getRawParameterValue ("compMix");
    EXPECT_TRUE (essai::attendreQue ([&] { return mix->load() == 37.0f; }, 3000));
    EXPECT_EQ (processeur->parametres.getRawParameterValue ("volume")->load(), 0.0f);
    EXPECT_TRUE (assistant.erreurs().empty());
    EXPECT_LT (detruire (processeur), 3500.0);
}

INSTANTIATE_TEST_SUITE_P (Reseau, ReseauHostile, ::testing::ValuesIn (attaques()),
                          [] (const auto& info) { return std::string (info.param.nom); });

// A peer that accepts and never reads, for 30 s of changes: every send gives up after a bounded
// wait, memory stays bounded and the instance connects again. A rename on the host's thread never
// waits for those sends: the link thread makes them.
TEST (ReseauHostileLecture, UnPairQuiNeLitJamaisNeBloquePersonne)
{
    const auto memoire = essai::memoireResidenteMio();
    FauxAssistant assistant (melvorn::reseau::premierPort(), FauxAssistant::Conduite::sansLecture);
    ASSERT_TRUE (assistant.ecoute());
    auto processeur = std::make_unique<QuorvaneProcessor>();
    ASSERT_TRUE (essai::attendreQue ([&] { return assistant.connexions() > 0; }, 5000));

    auto* volume = processeur->parametres.getParameter ("volume");
    double plusLongAppel = 0.0;
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; juce::Time::getMillisecondCounterHiRes() - debut < 30000.0; ++i)
    {
        volume->setValueNotifyingHost (static_cast<float> (i % 100) / 100.0f);
        juce::AudioProcessor::TrackProperties proprietes;
        proprietes.name = juce::String (i) + juce::String::repeatedString ("piste", 20000);
        const auto avant = juce::Time::getMillisecondCounterHiRes();
        processeur->updateTrackProperties (proprietes);
        plusLongAppel = std::max (plusLongAppel, juce::Time::getMillisecondCounterHiRes() - avant);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    EXPECT_LT (plusLongAppel, 100.0);
    EXPECT_GE (assistant.connexions(), 2);
    EXPECT_LT (essai::memoireResidenteMio() - memoire, borneMemoire (64.0));
    EXPECT_LT (detruire (processeur), 3500.0);
}

// Many instances against a peer that closes every connection at once: no leak, no crash, and
// they find a working assistant afterwards.
TEST (ReseauHostileFermetures, DeuxCentsFermeturesDeSuite)
{
    const auto memoire = essai::memoireResidenteMio();
    std::vector<std::unique_ptr<QuorvaneProcessor>> processeurs;
    {
        FauxAssistant assistant (melvorn::reseau::premierPort(), FauxAssistant::Conduite::fermerAussitot);
        ASSERT_TRUE (assistant.ecoute());
        for (int i = 0; i < 20; ++i)
            processeurs.push_back (std::make_unique<QuorvaneProcessor>());
        ASSERT_TRUE (essai::attendreQue ([&] { return assistant.connexions() >= 200; }, 60000));
    }
    EXPECT_LT (essai::memoireResidenteMio() - memoire, borneMemoire (64.0));

    FauxAssistant assistant (melvorn::reseau::premierPort());
    ASSERT_TRUE (assistant.ecoute());
    EXPECT_TRUE (assistant.attendreType ("bonjour", 5000).has_value());
    EXPECT_TRUE (assistant.erreurs().empty());
    for (auto& p : processeurs)
        EXPECT_LT (detruire (p), 3500.0);
}

// Writing to a connection that the peer has closed fails, and does not raise SIGPIPE in the host.
TEST (ReseauHostileEcriture, EcrireVersUnPairFermeEchoueSansSignal)
{
    struct sigaction action {};
    ::sigaction (SIGPIPE, nullptr, &action);
    ASSERT_EQ (action.sa_handler, SIG_DFL); // else this test proves nothing

    FauxAssistant assistant (melvorn::reseau::premierPort());
    ASSERT_TRUE (assistant.ecoute());
    melvorn::reseau::Membre membre ("Quorvane", "plugin", "1.0.0");
    melvorn::reseau::Membre::Connexion connexion (membre);
    ASSERT_TRUE (connexion.connecter ("127.0.0.1", melvorn::reseau::premierPort(), 250));
    ASSERT_TRUE (essai::attendreQue ([&] { return assistant.clientOuvert(); }, 2000));
    assistant.fermerClient();

    const auto octets = melvorn::reseau::trame (R"({"type":"piste","piste":"x"})");
    // The first writes may still be taken before the peer's reset arrives; once one has failed the
    // connection is shut down and every later write meets a broken pipe.
    int echecs = 0;
    for (int i = 0; i < 50; ++i)
    {
        echecs += connexion.envoyer (octets) ? 0 : 1;
        juce::Thread::sleep (2);
    }
    EXPECT_GE (echecs, 2);
    EXPECT_FALSE (connexion.envoyer (octets));
}

// A peer that floods while the host's message thread is busy: the instance stops reading instead
// of queueing every payload for the message thread.
TEST (ReseauHostileFlot, UnFlotNeRemplitPasLaFileDuFilDesMessages)
{
    FauxAssistant assistant (melvorn::reseau::premierPort());
    ASSERT_TRUE (assistant.ecoute());
    auto processeur = std::make_unique<QuorvaneProcessor>();
    ASSERT_TRUE (assistant.attendreType ("bonjour", 5000).has_value());

    std::string charge = R"({"type":"bienvenue","x":")";
    charge += std::string ((1u << 20) - charge.size() - 2, 'a') + "\"}";
    const auto trame = essai::trameBrute (charge);
    const auto memoire = essai::memoireResidenteMio();

    std::atomic<bool> fini { false };
    std::thread flot ([&]
    {
        for (int i = 0; i < 64; ++i)
            assistant.envoyerOctets (trame.data(), trame.size());
        fini = true;
    });
    juce::Thread::sleep (1500);
    EXPECT_FALSE (fini);
    EXPECT_LT (essai::memoireResidenteMio() - memoire, borneMemoire (32.0));

    // Once the message thread works again, the rest goes through.
    EXPECT_TRUE (essai::attendreQue ([&] { return fini.load(); }, 30000));
    flot.join();
    ASSERT_TRUE (assistant.envoyerJson (R"({"type":"regler","parametre":"compMix","brut":37})"));
    auto* mix = processeur->parametres.getRawParameterValue ("compMix");
    EXPECT_TRUE (essai::attendreQue ([&] { return mix->load() == 37.0f; }, 10000));
    EXPECT_EQ (assistant.connexions(), 1);
    EXPECT_LT (detruire (processeur), 3500.0);
}

// Three million empty frames, while the host's message thread is busy: they weigh nothing in
// bytes, but each would be one more message queued for that thread. The connection is given up
// instead, memory stays bounded, and the next connection works at once.
TEST (ReseauHostileFlot, DesMillionsDeTramesVidesNeSEmpilentPas)
{
    FauxAssistant assistant (melvorn::reseau::premierPort());
    ASSERT_TRUE (assistant.ecoute());
    auto processeur = std::make_unique<QuorvaneProcessor>();
    ASSERT_TRUE (assistant.attendreType ("bonjour", 5000).has_value());

    std::string paquet;
    for (int i = 0; i < 1000; ++i)
        paquet += essai::trameBrute ("{}");
    const auto memoire = essai::memoireResidenteMio();
    std::thread flot ([&]
    {
        for (int i = 0; i < 3000 && assistant.envoyerOctets (paquet.data(), paquet.size()); ++i)
        {
        }
    });
    juce::Thread::sleep (2000);
    EXPECT_LT (essai::memoireResidenteMio() - memoire, borneMemoire (16.0));
    flot.join();

    const auto repris = assistant.attendre ([] (const essai::TrameRecue& t) { return t.connexion == 2 && t.type() == "bonjour"; }, 10000);
    ASSERT_TRUE (repris.has_value());
    ASSERT_TRUE (assistant.envoyerJson (R"({"type":"regler","parametre":"compMix","brut":37})"));
    auto* mix = processeur->parametres.getRawParameterValue ("compMix");
    EXPECT_TRUE (essai::attendreQue ([&] { return mix->load() == 37.0f; }, 2000));
    EXPECT_TRUE (assistant.erreurs().empty());
    EXPECT_LT (detruire (processeur), 3500.0);
}
