/*
 * Plays the assistant's end of the link on a loopback port, so that tests can see what the plug-in
 * sends and answer it with well-formed or broken bytes. A background thread accepts connections,
 * keeps the latest one as the client, cuts its bytes into frames and checks each payload; frames
 * and faults pile up for the test to read. One mutex guards the client, the buffer and both lists.
 * The waiting functions run the message loop between checks, so they belong on the message thread.
 */
#include "helpers/FauxAssistant.h"

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>

namespace essai
{

namespace
{

// Goes through unsigned char so that bytes from 0x80 up are not sign-extended. Bytes 01 02 00 00
// give 513.
std::uint32_t lireLE32 (const char* p)
{
    const auto* o = reinterpret_cast<const unsigned char*> (p);
    return static_cast<std::uint32_t> (o[0]) | (static_cast<std::uint32_t> (o[1]) << 8)
           | (static_cast<std::uint32_t> (o[2]) << 16) | (static_cast<std::uint32_t> (o[3]) << 24);
}

void ecrireLE32 (std::string& s, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        s.push_back (static_cast<char> ((x >> (8 * i)) & 0xFF));
}

// What the plug-in may send, keys in order. Empty when the payload is as it should be; the
// header was checked by the framing (a wrong size shows as a wrong magic in the next header).
std::string fauteDeForme (const TrameRecue& t)
{
    if (! juce::CharPointer_UTF8::isValidString (t.charge.data(), static_cast<int> (t.charge.size())))
        return "utf-8";
    if (t.charge.find_first_of ("\r\n") != std::string::npos || t.charge.find ('\0') != std::string::npos)
        return "plus d'une ligne";
    const auto json = t.json();
    if (! json.isObject())
        return "pas un objet JSON: " + t.charge.substr (0, 80);

    // The keys are compared as ordered lists, so a missing, extra or displaced key is a fault.
    const std::map<juce::String, juce::StringArray> ordres = {
        { "bonjour", { "type", "id", "plugin", "role", "version", "piste", "logiciel", "parametres" } },
        { "parametres", { "type", "parametres" } },
        { "piste", { "type", "piste" } },
        { "mesures", { "type", "lufs", "crete", "bandes", "secondes", "reduction", "reductionCrete", "clochesAppliquees" } },
    };
    const auto type = json["type"].toString();
    const auto ordre = ordres.find (type);
    if (ordre == ordres.end())
        return "type inconnu " + type.toStdString();
    if (cles (json) != ordre->second)
        return "cles de " + type.toStdString() + ": " + cles (json).joinIntoString (",").toStdString();
    // A message without this key gives no array here, and the check is skipped.
    if (auto* liste = json["parametres"].getArray())
        for (const auto& entree : *liste)
            if (cles (entree) != juce::StringArray ({ "id", "nom", "valeur", "brut", "texte", "pas" }))
                return "cles d'un parametre: " + cles (entree).joinIntoString (",").toStdString();
    return {};
}

} // namespace

// Parses the payload again at each call. Text that is not JSON gives a void value, for which
// type() returns an empty string.
juce::var TrameRecue::json() const
{
    return juce::JSON::parse (juce::String::fromUTF8 (charge.data(), static_cast<int> (charge.size())));
}

juce::String TrameRecue::type() const
{
    return json()["type"].toString();
}

// Returns the listening socket, which the caller must close, or -1 when the port cannot be taken.
// A `tailleReception` of 0 keeps the system's buffer size.
int ecouteLocale (int port, int tailleReception)
{
    const int prise = ::socket (AF_INET, SOCK_STREAM, 0);
    const int oui = 1;
    ::setsockopt (prise, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof (oui));
    // Set before listen, so that the connections accepted later inherit it.
    if (tailleReception > 0)
        ::setsockopt (prise, SOL_SOCKET, SO_RCVBUF, &tailleReception, sizeof (tailleReception));
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons (static_cast<std::uint16_t> (port));
    adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (::bind (prise, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)) != 0 || ::listen (prise, 64) != 0)
    {
        ::close (prise);
        return -1;
    }
    return prise;
}

FauxAssistant::FauxAssistant (int port, Conduite c) : conduite (c)
{
    // Accepted sockets inherit the small buffer: the plug-in's sends back up after a few KiB.
    ecouteur = ecouteLocale (port, conduite == Conduite::sansLecture ? 4096 : 0);
    if (ecouteur >= 0)
        fil = std::thread ([this] { boucle(); });
}

// The thread is joined before the sockets are closed, since it polls and reads them until it sees
// `fin`. It is not joinable if listening failed, as it was never started.
FauxAssistant::~FauxAssistant()
{
    fin = true;
    if (fil.joinable())
        fil.join();
    fermerClient();
    if (ecouteur >= 0)
        ::close (ecouteur);
}

void FauxAssistant::boucle()
{
    while (! fin)
    {
        // poll ignores a negative descriptor, so the second entry stays silent while there is no
        // client, or when the client must not be read.
        pollfd attentes[2] = { { ecouteur, POLLIN, 0 }, { -1, POLLIN, 0 } };
        {
            const std::lock_guard<std::mutex> garde (verrou);
            if (conduite != Conduite::sansLecture)
                attentes[1].fd = client;
        }
        // The 10 ms timeout bounds how long the destructor waits for the thread to notice `fin`.
        if (::poll (attentes, 2, 10) <= 0)
            continue;

        if ((attentes[0].revents & POLLIN) != 0)
        {
            const int nouveau = ::accept (ecouteur, nullptr, nullptr);
            if (nouveau >= 0)
            {
                // Counted even when closed at once. The count also serves as the number of the
                // current connection, starting at 1.
                ++acceptees;
                if (conduite == Conduite::fermerAussitot)
                {
                    ::close (nouveau);
                    continue;
                }
                // A new connection replaces the previous one. The buffer is emptied with it, or
                // half a frame from the old client would be joined to the new one's first bytes.
                const std::lock_guard<std::mutex> garde (verrou);
                if (client >= 0)
                    ::close (client);
                client = nouveau;
                tampon.clear();
                continue;
            }
        }
        // Any event counts, not just POLLIN: a hang-up or an error must reach recv, which then
        // closes the client.
        if (attentes[1].fd >= 0 && attentes[1].revents != 0)
            lireClient();
    }
}

void FauxAssistant::lireClient()
{
    char bloc[65536];
    const std::lock_guard<std::mutex> garde (verrou);
    // The test may have closed the client since poll returned, so it is checked again under the
    // lock.
    if (client < 0)
        return;
    // Must not block: the lock is held, and the test's thread would wait behind it.
    const auto lu = ::recv (client, bloc, sizeof (bloc), MSG_DONTWAIT);
    if (lu > 0)
    {
        tampon.append (bloc, static_cast<size_t> (lu));
        decouper (acceptees.load());
    }
    else if (lu == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
    {
        ::close (client);
        client = -1;
    }
}

// Called with the lock held. Takes every complete frame off the front of the buffer and leaves an
// unfinished one for the next read.
void FauxAssistant::decouper (int numero)
{
    while (tampon.size() >= 8)
    {
        TrameRecue t;
        t.magie = lireLE32 (tampon.data());
        t.taille = lireLE32 (tampon.data() + 4);
        t.connexion = numero;
        t.instant = juce::Time::getMillisecondCounterHiRes();
        // After a bad header or a size above 1 MiB, the next frame's start is unknown, so
        // everything buffered is dropped.
        if (t.magie != 0x4D454C56 || t.taille > (1u << 20))
        {
            fautes.push_back ("entete " + std::to_string (t.magie) + " " + std::to_string (t.taille));
            tampon.clear();
            return;
        }
        if (tampon.size() < 8 + static_cast<size_t> (t.taille))
            return;
        t.charge = tampon.substr (8, t.taille);
        tampon.erase (0, 8 + static_cast<size_t> (t.taille));
        if (const auto faute = fauteDeForme (t); ! faute.empty())
            fautes.push_back (faute);
        else if (salue != numero && t.type() != "bonjour")
            fautes.push_back ("premier message " + t.type().toStdString() + " avant le bonjour");
        // Set after the first frame whatever its type, so a missing "bonjour" is reported at most
        // once per connection. Faulty payloads are kept in `recues` as well.
        salue = numero;
        recues.push_back (std::move (t));
    }
}

bool FauxAssistant::clientOuvert() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return client >= 0;
}

std::vector<TrameRecue> FauxAssistant::trames() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return recues;
}

std::vector<std::string> FauxAssistant::erreurs() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return fautes;
}

// Looks from index `depuis` on, so passing the number of frames already received skips the old
// ones. `accepte` runs with the lock held and must not call back into this object's locking
// methods. The lock is released between checks, which lets the thread add frames.
std::optional<TrameRecue> FauxAssistant::attendre (const std::function<bool (const TrameRecue&)>& accepte, int delaiMs, size_t depuis)
{
    std::optional<TrameRecue> trouvee;
    attendreQue ([&]
    {
        const std::lock_guard<std::mutex> garde (verrou);
        for (size_t i = depuis; i < recues.size(); ++i)
            if (accepte (recues[i]))
            {
                trouvee = recues[i];
                return true;
            }
        return false;
    }, delaiMs);
    return trouvee;
}

std::optional<TrameRecue> FauxAssistant::attendreType (const juce::String& type, int delaiMs, size_t depuis)
{
    return attendre ([&type] (const TrameRecue& t) { return t.type() == type; }, delaiMs, depuis);
}

bool FauxAssistant::envoyerJson (const juce::String& json)
{
    const auto brute = trameBrute (json.toStdString());
    return envoyerOctets (brute.data(), brute.size());
}

bool FauxAssistant::envoyerOctets (const void* octets, size_t taille)
{
    const std::lock_guard<std::mutex> garde (verrou);
    if (client < 0)
        return false;
    const auto* p = static_cast<const char*> (octets);
    // send may take only part of the bytes, so the rest is sent again from where it stopped.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process.
    while (taille > 0)
    {
        const auto ecrit = ::send (client, p, taille, MSG_NOSIGNAL);
        if (ecrit <= 0)
            return false;
        p += ecrit;
        taille -= static_cast<size_t> (ecrit);
    }
    return true;
}

void FauxAssistant::fermerClient()
{
    const std::lock_guard<std::mutex> garde (verrou);
    if (client >= 0)
        ::close (client);
    client = -1;
}

// The condition is tested before the deadline, so it is checked at least once even with a delay of
// 0.
bool attendreQue (const std::function<bool()>& condition, int delaiMs)
{
    const auto limite = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > limite)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

std::string enteteBrut (std::uint32_t magie, std::uint32_t taille)
{
    std::string s;
    ecrireLE32 (s, magie);
    ecrireLE32 (s, taille);
    return s;
}

// The size is taken from the payload: "{}" gives 10 bytes, the magic, then 2 0 0 0, then the two
// characters.
std::string trameBrute (const std::string& charge, std::uint32_t magie)
{
    return enteteBrut (magie, static_cast<std::uint32_t> (charge.size())) + charge;
}

// Keeps the object's own key order, on which the form check relies; empty for anything but an
// object.
juce::StringArray cles (const juce::var& objet)
{
    juce::StringArray noms;
    if (auto* o = objet.getDynamicObject())
        for (const auto& propriete : o->getProperties())
            noms.add (propriete.name.toString());
    return noms;
}

double memoireResidenteMio()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, residentes = 0;
    statm >> pages >> residentes;
    // The second field of statm counts resident pages: 25600 pages of 4096 bytes give 100 MiB.
    return static_cast<double> (residentes) * static_cast<double> (::sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace essai
