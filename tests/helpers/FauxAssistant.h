#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace essai
{

// One frame received by the fake assistant, as it came off the wire.
struct TrameRecue
{
    std::uint32_t magie = 0;
    std::uint32_t taille = 0;
    std::string charge;
    int connexion = 0; // 1 for the first connection accepted, 2 for the second...
    double instant = 0.0; // when it was read, on the high-resolution millisecond counter

    juce::var json() const;
    juce::String type() const;
};

// A stand-in for the mixing assistant on 127.0.0.1: accepts the plug-in's connections (a new one
// replaces the previous), records every frame and lets the test send frames or raw bytes back.
class FauxAssistant
{
public:
    enum class Conduite
    {
        normale,
        sansLecture,    // never reads; the receive buffer is made small so that it fills fast
        fermerAussitot, // closes every connection as soon as it is accepted
    };

    explicit FauxAssistant (int port, Conduite conduite = Conduite::normale);
    ~FauxAssistant();

    bool ecoute() const { return ecouteur >= 0; }
    int connexions() const { return acceptees.load(); }
    bool clientOuvert() const;

    std::vector<TrameRecue> trames() const;
    // Every frame is checked as it arrives: magic, size, one line of UTF-8 JSON, keys in order,
    // "bonjour" first on each connection.
    // What was wrong, in words; empty when all was well.
    std::vector<std::string> erreurs() const;

    // Pumps the message thread until a frame that `accepte` takes arrives at index `depuis` or
    // later, for at most `delaiMs`.
    std::optional<TrameRecue> attendre (const std::function<bool (const TrameRecue&)>& accepte, int delaiMs, size_t depuis = 0);
    std::optional<TrameRecue> attendreType (const juce::String& type, int delaiMs, size_t depuis = 0);

    bool envoyerJson (const juce::String& json);
    bool envoyerOctets (const void* octets, size_t taille);
    void fermerClient();

private:
    void boucle();
    void lireClient();
    void decouper (int numero);

    const Conduite conduite;
    int ecouteur = -1;
    int client = -1;
    std::string tampon;
    std::vector<TrameRecue> recues;
    std::vector<std::string> fautes;
    int salue = 0; // the last connection whose first frame was seen
    mutable std::mutex verrou;
    std::atomic<int> acceptees { 0 };
    std::atomic<bool> fin { false };
    std::thread fil;
};

// A socket listening on 127.0.0.1:`port`, with the given receive buffer when it is positive;
// -1 when the port is taken.
int ecouteLocale (int port, int tailleReception = 0);

// Pumps the message thread until `condition` holds or `delaiMs` has passed; returns the condition.
bool attendreQue (const std::function<bool()>& condition, int delaiMs);

// The framing of the wire, written out by hand: magic, little-endian size, payload.
std::string enteteBrut (std::uint32_t magie, std::uint32_t taille);
std::string trameBrute (const std::string& charge, std::uint32_t magie = 0x4D454C56);

// The keys of a JSON object in the order of its text.
juce::StringArray cles (const juce::var& objet);

// The process's resident memory in MiB (Linux).
double memoireResidenteMio();

} // namespace essai
