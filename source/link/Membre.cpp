#include "link/Membre.h"

#include "link/Connexion.h"
#include "link/Messages.h"
#include "link/Trame.h"

#include <algorithm>
#include <cstdlib>

namespace melvorn::reseau
{

namespace
{

constexpr int PORT_DEFAUT = 47860;
constexpr int PORT_MAX = 65535;
constexpr int NOMBRE_PORTS = 6;
constexpr int DELAI_CONNEXION_MS = 250;
constexpr int PAUSE_RELIE_MS = 250;
constexpr int PAUSE_RECHERCHE_MS = 2000;
constexpr int ARRET_MS = 3000;

} // namespace

juce::String nouvelIdentifiant()
{
    juce::Random aleatoire;
    aleatoire.setSeedRandomly();
    std::uint8_t octets[16];
    for (auto& octet : octets)
        octet = static_cast<std::uint8_t> (aleatoire.nextInt (256));
    octets[6] = static_cast<std::uint8_t> ((octets[6] & 0x0F) | 0x40);
    octets[8] = static_cast<std::uint8_t> ((octets[8] & 0x3F) | 0x80);
    return juce::String::toHexString (octets, sizeof (octets), 0);
}

int portDepuis (const char* texte)
{
    // strtol rather than atoi: a long run of digits saturates instead of overflowing.
    const long n = texte != nullptr ? std::strtol (texte, nullptr, 10) : 0;
    return n > 1024 && n <= PORT_MAX ? static_cast<int> (n) : PORT_DEFAUT;
}

int premierPort()
{
    static const int port = portDepuis (std::getenv ("MELVORN_PORT_ESSAI"));
    return port;
}

Membre::Membre (const juce::String& nomPlugin, const juce::String& nomRole, const juce::String& nomVersion)
    : juce::Thread ("Reseau Melvorn"),
      plugin (nomPlugin),
      role (nomRole),
      version (nomVersion),
      id (nouvelIdentifiant())
{
}

Membre::~Membre()
{
    signalThreadShouldExit();
    notify();
    stopThread (ARRET_MS);
    oublierConnexion();
}

void Membre::run()
{
    // A new track name wakes the thread early; the parameter list keeps its own pace.
    double prochaineListe = 0.0;
    while (! threadShouldExit())
    {
        try
        {
            if (relie)
            {
                annoncerPiste();
                if (juce::Time::getMillisecondCounterHiRes() >= prochaineListe)
                {
                    publierParametres();
                    prochaineListe = juce::Time::getMillisecondCounterHiRes() + PAUSE_RELIE_MS;
                }
                wait (std::max (1, static_cast<int> (prochaineListe - juce::Time::getMillisecondCounterHiRes())));
                continue;
            }
            oublierConnexion();
            if (auto nouvelle = chercher())
            {
                saluer (std::move (nouvelle));
                prochaineListe = juce::Time::getMillisecondCounterHiRes() + PAUSE_RELIE_MS;
            }
            wait (relie ? PAUSE_RELIE_MS : PAUSE_RECHERCHE_MS);
        }
        catch (...)
        {
            // Out of memory at worst: keep the link thread alive and try again later.
            wait (PAUSE_RECHERCHE_MS);
        }
    }
}

void Membre::publierParametres()
{
    if (! fournirParametres)
        return;
    const auto liste = fournirParametres();
    auto texte = texteJson (liste);
    if (texte == dernierEnvoi)
        return;
    dernierEnvoi = std::move (texte);
    envoyer (messageParametres (liste));
}

std::unique_ptr<Membre::Connexion> Membre::chercher()
{
    const int premier = premierPort();
    for (int port = premier; port < premier + NOMBRE_PORTS && port <= PORT_MAX && ! threadShouldExit(); ++port)
    {
        auto nouvelle = std::make_unique<Connexion> (*this);
        if (nouvelle->connecter ("127.0.0.1", port, DELAI_CONNEXION_MS))
            return nouvelle;
    }
    return nullptr;
}

void Membre::saluer (std::unique_ptr<Connexion> nouvelle)
{
    const auto liste = fournirParametres ? fournirParametres() : juce::var (juce::Array<juce::var>());
    auto texteListe = texteJson (liste);
    juce::String nom;
    {
        // The greeting carries the current name; one stored after this is announced after it.
        const std::lock_guard<std::mutex> garde (verrouPiste);
        nom = piste;
        pisteEnAttente = false;
    }

    // Installed, greeted and only then read, all under one hold of the lock: the greeting is the
    // first message on the connection, whoever else is sending.
    const std::lock_guard<std::mutex> garde (verrou);
    connexion = std::move (nouvelle);
    dernierEnvoi = std::move (texteListe);
    relie = true;
    envoyerVerrouille (bonjour (*this, nom, liste));
    // Started last: a loss that it reports always comes after `relie` was set.
    connexion->demarrer();
}

void Membre::envoyer (const juce::var& message)
{
    if (! relie)
        return;
    const auto octets = trame (texteJson (message));
    const std::lock_guard<std::mutex> garde (verrou);
    envoyerOctets (octets);
}

void Membre::changerPiste (const juce::String& nom)
{
    {
        const std::lock_guard<std::mutex> garde (verrouPiste);
        if (nom == piste)
            return;
        piste = nom;
        pisteEnAttente = true;
    }
    // Unconnected, the next greeting carries it.
    if (relie)
        notify();
}

void Membre::annoncerPiste()
{
    juce::String nom;
    {
        const std::lock_guard<std::mutex> garde (verrouPiste);
        if (! pisteEnAttente)
            return;
        pisteEnAttente = false;
        nom = piste;
    }
    envoyer (messagePiste (nom));
}

void Membre::envoyerVerrouille (const juce::var& message)
{
    if (relie)
        envoyerOctets (trame (texteJson (message)));
}

void Membre::envoyerOctets (const juce::MemoryBlock& octets)
{
    if (connexion != nullptr && relie && ! connexion->envoyer (octets))
        relie = false;
}

void Membre::oublierConnexion()
{
    std::unique_ptr<Connexion> ancienne;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        ancienne = std::move (connexion);
    }
    // Destroyed outside the lock: it waits for its reader and for a message being handled on
    // the message thread, and neither may wait for a sender.
}

} // namespace melvorn::reseau
