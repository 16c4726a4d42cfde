#pragma once

#include "link/Membre.h"

namespace melvorn::reseau
{

// One TCP connection to the assistant. Its reader thread checks every frame and ends the
// connection at the first error or at the end of the stream; received payloads reach
// `messageReceived` on the message thread, never after the connection is destroyed.
class Membre::Connexion
{
public:
    explicit Connexion (Membre& proprietaire);
    ~Connexion();

    // Connects, without starting to read. Blocks for at most the given time.
    bool connecter (const juce::String& hote, int port, int delaiMs);

    // Starts the reader thread; call once the owner counts the connection as its own.
    void demarrer();

    // Writes one framed message within a bounded time; on failure the connection is ended.
    bool envoyer (const juce::MemoryBlock& octets);

    Membre* const proprietaire;

private:
    class Lecteur;
    struct Jeton;

    void connectionLost();
    void messageReceived (const juce::MemoryBlock&);
    // Posts a payload to the message thread; false when the connection must be given up.
    bool livrer (juce::MemoryBlock&& charge);
    void couper();

    // Declared first, so that it is closed only once the reader has stopped.
    juce::StreamingSocket prise;
    std::shared_ptr<Jeton> jeton;
    std::unique_ptr<Lecteur> lecteur;

    JUCE_DECLARE_NON_COPYABLE (Connexion)
};

} // namespace melvorn::reseau
