#include "link/Connexion.h"

#include "link/Messages.h"
#include "link/Trame.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

#include <vector>

namespace melvorn::reseau
{

namespace
{

// A peer that stops reading must not hold a sender (the host's thread, the measurement
// thread) for longer than this; the connection is then given up.
constexpr double DELAI_ENVOI_MS = 500.0;

// How often the reader looks at its exit flag while the peer is silent.
constexpr int ATTENTE_LECTURE_MS = 100;

// Payloads handed to the message thread and not yet handled, in bytes: past this the reader
// stops reading, so a peer cannot fill the host's message queue.
constexpr size_t EN_ATTENTE_MAX = 4u << 20;

// The same in messages. The assistant sends a few a second; thousands waiting means a peer that
// writes faster than any host handles them, and its connection is given up rather than queued.
constexpr int MESSAGES_EN_ATTENTE_MAX = 4096;

// Bytes taken from the socket at a time.
constexpr size_t TAILLE_LECTURE = 64u << 10;

#if defined(MSG_NOSIGNAL)
constexpr int SANS_SIGNAL = MSG_NOSIGNAL;
#else
constexpr int SANS_SIGNAL = 0; // SO_NOSIGPIPE is set on the socket instead
#endif

bool reessayer()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

// Lets the message thread know whether the connection that posted a payload still exists.
struct Membre::Connexion::Jeton
{
    std::mutex verrou;
    Connexion* connexion = nullptr;
    std::atomic<size_t> enAttente { 0 };
    std::atomic<int> messagesEnAttente { 0 };
};

class Membre::Connexion::Lecteur : public juce::Thread
{
public:
    explicit Lecteur (Connexion& c) : juce::Thread ("Reseau Melvorn lecture"), connexion (c) {}

    void run() override
    {
        try
        {
            lireTout();
        }
        catch (...)
        {
        }
        connexion.connectionLost();
    }

private:
    // Returns at the end of the stream, on an error, at a frame that is not ours, or when asked
    // to exit: a frame cut short is lost.
    void lireTout()
    {
        const int descripteur = connexion.prise.getRawSocketHandle();
        std::vector<char> tampon (TAILLE_LECTURE);
        Decoupeur decoupeur;
        const auto livrer = [this] (juce::MemoryBlock&& charge) { return connexion.livrer (std::move (charge)); };
        while (! threadShouldExit())
        {
            pollfd attente { descripteur, POLLIN, 0 };
            const int pret = ::poll (&attente, 1, ATTENTE_LECTURE_MS);
            if (pret < 0 && errno != EINTR)
                return;
            if (pret <= 0)
                continue;
            const auto lu = ::recv (descripteur, tampon.data(), tampon.size(), MSG_DONTWAIT);
            if (lu == 0 || (lu < 0 && ! reessayer()))
                return;
            if (lu > 0 && ! decoupeur.ajouter (tampon.data(), static_cast<size_t> (lu), livrer))
                return;
        }
    }

    Connexion& connexion;
};

Membre::Connexion::Connexion (Membre& p)
    : proprietaire (&p), jeton (std::make_shared<Jeton>()), lecteur (std::make_unique<Lecteur> (*this))
{
    jeton->connexion = this;
}

Membre::Connexion::~Connexion()
{
    {
        const std::lock_guard<std::mutex> garde (jeton->verrou);
        jeton->connexion = nullptr;
    }
    lecteur->signalThreadShouldExit();
    couper();
    lecteur->stopThread (2000);
}

bool Membre::Connexion::connecter (const juce::String& hote, int port, int delaiMs)
{
    if (! prise.connect (hote, port, delaiMs))
        return false;
#if ! defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
    const int oui = 1;
    ::setsockopt (prise.getRawSocketHandle(), SOL_SOCKET, SO_NOSIGPIPE, &oui, sizeof (oui));
#endif
    return true;
}

void Membre::Connexion::demarrer()
{
    lecteur->startThread (juce::Thread::Priority::low);
}

bool Membre::Connexion::envoyer (const juce::MemoryBlock& octets)
{
    const int descripteur = prise.getRawSocketHandle();
    const auto limite = juce::Time::getMillisecondCounterHiRes() + DELAI_ENVOI_MS;
    auto* p = static_cast<const char*> (octets.getData());
    auto reste = octets.getSize();
    while (reste > 0)
    {
        const auto ecrit = ::send (descripteur, p, reste, SANS_SIGNAL | MSG_DONTWAIT);
        if (ecrit > 0)
        {
            p += ecrit;
            reste -= static_cast<size_t> (ecrit);
            continue;
        }
        const auto delai = static_cast<int> (limite - juce::Time::getMillisecondCounterHiRes());
        if (ecrit < 0 && reessayer() && delai > 0)
        {
            pollfd attente { descripteur, POLLOUT, 0 };
            ::poll (&attente, 1, delai);
            continue;
        }
        // Half a frame may be on the wire: the stream is no longer usable.
        couper();
        return false;
    }
    return true;
}

void Membre::Connexion::couper()
{
    ::shutdown (prise.getRawSocketHandle(), SHUT_RDWR);
}

void Membre::Connexion::connectionLost()
{
    proprietaire->relie = false;
}

void Membre::Connexion::messageReceived (const juce::MemoryBlock& charge)
{
    try
    {
        recevoir (*proprietaire, charge);
    }
    catch (...)
    {
    }
}

bool Membre::Connexion::livrer (juce::MemoryBlock&& charge)
{
    if (jeton->messagesEnAttente.load() >= MESSAGES_EN_ATTENTE_MAX)
        return false;
    while (jeton->enAttente.load() > EN_ATTENTE_MAX)
    {
        if (lecteur->threadShouldExit())
            return false;
        lecteur->wait (5);
    }

    const auto taille = charge.getSize();
    jeton->enAttente += taille;
    ++jeton->messagesEnAttente;
    const bool postee = juce::MessageManager::callAsync ([j = jeton, c = std::move (charge)]
    {
        {
            const std::lock_guard<std::mutex> garde (j->verrou);
            if (j->connexion != nullptr)
                j->connexion->messageReceived (c);
        }
        j->enAttente -= c.getSize();
        --j->messagesEnAttente;
    });
    if (! postee)
    {
        jeton->enAttente -= taille;
        --jeton->messagesEnAttente;
    }
    return true;
}

} // namespace melvorn::reseau
