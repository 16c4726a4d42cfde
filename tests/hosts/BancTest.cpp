// The built benchmark program, run as a developer runs it: whatever its processors do, they never
// reach an assistant listening on the link's default port.
#include "helpers/Commande.h"
#include "helpers/FauxAssistant.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The executable of the local process whose loopback TCP socket has `port` as its own port, or
// nothing: other programs on the machine may greet the default port too, and only the benchmark's
// greetings count here.
std::string proprietaire (int port)
{
    std::ifstream tcp ("/proc/net/tcp");
    std::string ligne;
    std::getline (tcp, ligne);
    unsigned long inode = 0;
    while (inode == 0 && std::getline (tcp, ligne))
    {
        unsigned adresse = 0, local = 0;
        unsigned long i = 0;
        if (std::sscanf (ligne.c_str(), " %*d: %X:%X %*X:%*X %*X %*X:%*X %*X:%*X %*X %*d %*d %lu", &adresse, &local, &i) == 3
            && static_cast<int> (local) == port)
            inode = i;
    }
    const auto cible = "socket:[" + std::to_string (inode) + "]";
    std::error_code erreur;
    for (const auto& processus : fs::directory_iterator ("/proc", erreur))
        for (const auto& fd : fs::directory_iterator (processus.path() / "fd", erreur))
            if (fs::read_symlink (fd.path(), erreur).string() == cible)
                return fs::read_symlink (processus.path() / "exe", erreur).string();
    return {};
}

// Listens on 127.0.0.1:`port` and notes, for each connection, the program that made it.
class Ecoute
{
public:
    explicit Ecoute (int port) : prise (essai::ecouteLocale (port))
    {
        if (ouverte())
            fil = std::thread ([this] { boucle(); });
    }

    ~Ecoute()
    {
        fin = true;
        if (fil.joinable())
            fil.join();
        if (ouverte())
            ::close (prise);
    }

    bool ouverte() const { return prise >= 0; }

    std::vector<std::string> programmes() const
    {
        const std::lock_guard<std::mutex> garde (verrou);
        return vus;
    }

private:
    void boucle()
    {
        while (! fin)
        {
            pollfd attente { prise, POLLIN, 0 };
            if (::poll (&attente, 1, 50) <= 0)
                continue;
            sockaddr_in pair {};
            socklen_t taille = sizeof (pair);
            const int client = ::accept (prise, reinterpret_cast<sockaddr*> (&pair), &taille);
            if (client < 0)
                continue;
            const auto programme = proprietaire (ntohs (pair.sin_port));
            ::close (client);
            const std::lock_guard<std::mutex> garde (verrou);
            vus.push_back (programme);
        }
    }

    const int prise;
    std::atomic<bool> fin { false };
    std::thread fil;
    mutable std::mutex verrou;
    std::vector<std::string> vus;
};

} // namespace

TEST (Banc, LesProcesseursDuBancNeSaluentJamaisLAssistantDeLaMachine)
{
#if ! defined(QUORVANE_BENCH)
    GTEST_SKIP() << "built without the benchmarks";
#else
    Ecoute ecoute (47860);
    if (! ecoute.ouverte())
        GTEST_SKIP() << "the default port is taken on this machine";

    // Without the test ports of this process, as the program starts from a shell.
    const auto sortie = essai::executer (std::string ("env -u MELVORN_PORT_ESSAI '") + QUORVANE_BENCH
                                         + "' --benchmark_filter=Processeur --benchmark_min_time=0.01 2>&1");
    EXPECT_EQ (sortie.statut, 0) << sortie.texte;
    EXPECT_NE (sortie.texte.find ("Processeur"), std::string::npos) << sortie.texte;

    const auto banc = fs::canonical (QUORVANE_BENCH).string();
    for (const auto& programme : ecoute.programmes())
        EXPECT_NE (programme, banc);
#endif
}
