#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace melvorn::reseau
{

// The instance's side of the link to the mixing assistant: a thread that finds the assistant on
// the loopback address, keeps one connection to it, greets it, publishes the parameter list when
// it changes, and lends the connection to the other senders.
class Membre : private juce::Thread
{
public:
    class Connexion;

    Membre (const juce::String& plugin, const juce::String& role, const juce::String& version);
    ~Membre() override;

    // Sends one message while the link is up, drops it otherwise. Any thread; never waits long.
    void envoyer (const juce::var& message);

    // Stores the host's track name for the link thread, which announces it: the host's thread never
    // waits for a send. Only the link thread sends the name, in a greeting or a "piste", so the
    // last one the assistant receives is always the current one.
    void changerPiste (const juce::String& nom);

    using Thread::startThread;

    std::function<juce::var()> fournirParametres;
    std::function<void (const juce::String&, float)> surValeur;
    std::function<void (const juce::String&, float)> surBrut;
    std::function<void (const juce::var&)> surMessage;
    juce::String logiciel;
    const juce::String plugin;
    const juce::String role;
    const juce::String version;
    const juce::String id;

    // Guards `connexion`; every send holds it, for up to a send's time limit.
    std::mutex verrou;
    // Guards `piste`; held only to read or write it, never across a send.
    std::mutex verrouPiste;
    juce::String piste;
    std::atomic<bool> relie { false };

private:
    std::unique_ptr<Connexion> connexion;
    juce::String dernierEnvoi; // the link thread's own
    bool pisteEnAttente = false; // under `verrouPiste`: `piste` is still to be announced

    void run() override;
    void publierParametres();
    void annoncerPiste();
    std::unique_ptr<Connexion> chercher();
    void saluer (std::unique_ptr<Connexion> nouvelle);
    void oublierConnexion();
    // These two expect `verrou` held.
    void envoyerVerrouille (const juce::var& message);
    void envoyerOctets (const juce::MemoryBlock& octets);

    JUCE_DECLARE_NON_COPYABLE (Membre)
};

// A new random identifier in the form of a version-4 UUID: 32 lowercase hex digits.
juce::String nouvelIdentifiant();

// The first port that a variable's text gives: its leading integer when that is a port above
// 1024, else 47860. An absent variable is a null pointer.
int portDepuis (const char* texte);

// The first port to try, from "MELVORN_PORT_ESSAI", read once per process.
int premierPort();

} // namespace melvorn::reseau
