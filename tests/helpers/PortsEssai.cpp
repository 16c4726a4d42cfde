/*
 * Picks a random run of seven consecutive ports that can be bound on the loopback address and
 * publishes the first in the environment, trying at most 100 runs.
 */
#include "helpers/PortsEssai.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

namespace essai
{

namespace
{

// Tests a port by binding it and closing the socket at once; failing to get a socket counts as not
// free.
bool libre (int port)
{
    const int s = ::socket (AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons (static_cast<std::uint16_t> (port));
    adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const bool ok = ::bind (s, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)) == 0;
    ::close (s);
    return ok;
}

} // namespace

void reserverPortsEssai()
{
    // A value already set from outside is kept.
    if (std::getenv ("MELVORN_PORT_ESSAI") != nullptr)
        return;

    // Below the usual ephemeral range, so that outgoing connections do not take them meanwhile.
    std::mt19937 aleatoire (std::random_device {}());
    std::uniform_int_distribution<int> tirage (20000, 30000);
    for (int tentative = 0; tentative < 100; ++tentative)
    {
        const int premier = tirage (aleatoire);
        bool tousLibres = true;
        // A first port of 20000 tests 20000 to 20006, stopping at the first one taken.
        for (int p = premier; p < premier + 7 && tousLibres; ++p)
            tousLibres = libre (p);
        if (tousLibres)
        {
            ::setenv ("MELVORN_PORT_ESSAI", std::to_string (premier).c_str(), 1);
            return;
        }
    }
}

} // namespace essai
