/*
 * Runs an `xsettingsd` child process and changes its theme by rewriting its configuration file and
 * sending it SIGHUP. The constructor returns only once the child owns the display's settings
 * selection, and each later change returns only once the published serial number has moved. A
 * separate X connection, `affichage`, serves to observe both. One instance, held by `leDemon`, is
 * shared by the process and must be started before `reglagesX` is called.
 */
#include "helpers/ReglagesX.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After every framework header: Xlib defines macros (None, Bool, Status) that the framework uses
// as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace essai
{

namespace
{

Display* x (void* affichage)
{
    return static_cast<Display*> (affichage);
}

// The pid that a window announces, or -1.
long pidDeFenetre (Display* d, Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* donnees = nullptr;
    long pid = -1;

    // Xlib returns format 32 data as an array of `long`, even where `long` has 64 bits, hence the
    // cast.
    if (XGetWindowProperty (d, w, XInternAtom (d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                            &reste, &donnees) == Success
        && donnees != nullptr && format == 32 && n == 1)
        pid = *reinterpret_cast<long*> (donnees);

    if (donnees != nullptr)
        XFree (donnees);

    return pid;
}

// Polls up to 500 times, 10 ms apart, so for about 5 s, then checks one last time. It does not run
// the message loop.
template <typename Condition>
bool attendre (Condition fini)
{
    for (int i = 0; i < 500; ++i)
    {
        if (fini())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return fini();
}

std::unique_ptr<ReglagesX>& leDemon()
{
    static std::unique_ptr<ReglagesX> demon;
    return demon;
}

} // namespace

ReglagesX::ReglagesX (const juce::String& theme)
    : configuration (juce::File::createTempFile (".xsettingsd"))
{
    // The file must have its content before the child starts and reads it.
    ecrire (theme);

    affichage = XOpenDisplay (nullptr);
    if (affichage == nullptr)
        throw std::runtime_error ("no X display: DISPLAY must name the test's server");

    const std::string chemin = configuration.getFullPathName().toStdString();
    // Taken before the fork so that the child can compare it with its current parent.
    const pid_t parent = getpid();
    pid = fork();

    if (pid == 0)
    {
        // The daemon dies with the test, even when the test crashes.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        // Had the parent died before `prctl` took effect, no death signal would ever come; a
        // changed parent pid reveals that case.
        if (getppid() != parent)
            _exit (1);

        const int nul = open ("/dev/null", O_WRONLY);
        dup2 (nul, STDOUT_FILENO);
        dup2 (nul, STDERR_FILENO);
        execlp ("xsettingsd", "xsettingsd", "-c", chemin.c_str(), static_cast<char*> (nullptr));
        // Reached only when `execlp` fails. `_exit` skips the exit handlers and buffers inherited
        // from the test.
        _exit (127);
    }

    if (pid < 0)
        throw std::runtime_error ("cannot start xsettingsd");

    auto* d = x (affichage);
    const Atom selection = XInternAtom (d, "_XSETTINGS_S0", False);
    std::string erreur;

    const bool pret = attendre ([&]
    {
        // Also reaps the child if it has ended; `pid` is then reset so that it is not used again.
        // Returning true only ends the wait, and `erreur` tells failure from success.
        if (waitpid (pid, nullptr, WNOHANG) == pid)
        {
            pid = -1;
            erreur = "xsettingsd ended at once (is it installed?)";
            return true;
        }

        const Window proprietaire = XGetSelectionOwner (d, selection);
        if (proprietaire == None)
            return false;

        if (pidDeFenetre (d, proprietaire) != pid)
        {
            erreur = "another settings daemon owns this display's XSETTINGS";
            return true;
        }

        fenetre = proprietaire;
        return true;
    });

    if (! pret)
        erreur = "xsettingsd did not take the display's XSETTINGS";

    if (! erreur.empty())
        throw std::runtime_error (erreur);
}

ReglagesX::~ReglagesX()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }

    if (affichage != nullptr)
        XCloseDisplay (x (affichage));

    configuration.deleteFile();
}

// Also used by the constructor, before the daemon exists. A theme of `Adwaita` gives the single
// line `Net/ThemeName "Adwaita"`.
void ReglagesX::ecrire (const juce::String& theme)
{
    // Written aside and renamed, so the daemon never reads half a file.
    const auto provisoire = configuration.getSiblingFile (configuration.getFileName() + ".nouveau");
    if (! provisoire.replaceWithText ("Net/ThemeName \"" + theme + "\"\n") || ! provisoire.moveFileTo (configuration))
        throw std::runtime_error ("cannot write the xsettingsd configuration");
}

// Reads the serial number of the published settings, or -1 when it cannot be read. The length 2
// counts 32-bit units, so 8 bytes: the byte order in byte 0, the serial in bytes 4 to 7.
int ReglagesX::numeroPublie() const
{
    auto* d = x (affichage);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, reste = 0;
    unsigned char* donnees = nullptr;
    int numero = -1;
    const Atom reglages = XInternAtom (d, "_XSETTINGS_SETTINGS", False);

    if (XGetWindowProperty (d, fenetre, reglages, 0, 2, False, reglages, &type, &format, &n, &reste, &donnees) == Success
        && donnees != nullptr && format == 8 && n >= 8)
    {
        const bool grandBoutiste = donnees[0] == MSBFirst;
        numero = 0;
        // Takes the most significant byte first. In little-endian data with bytes 4 to 7 equal to
        // 5, 1, 0, 0, it reads bytes 7, 6, 5, 4 and gives 256 + 5 = 261.
        for (int i = 0; i < 4; ++i)
            numero |= donnees[grandBoutiste ? 4 + i : 7 - i] << (8 * (3 - i));
    }

    if (donnees != nullptr)
        XFree (donnees);

    return numero;
}

void ReglagesX::signaler()
{
    // Read before the signal; read after it, the number could already be the new one and the wait
    // would miss the change.
    const int avant = numeroPublie();
    kill (pid, SIGHUP);

    if (! attendre ([&] { return numeroPublie() != avant; }))
        throw std::runtime_error ("xsettingsd did not publish its settings again");
}

void ReglagesX::changerTheme (const juce::String& theme)
{
    ecrire (theme);
    signaler();
}

// Works with unchanged content because the wait looks at the serial number, not at the theme.
void ReglagesX::relire()
{
    signaler();
}

void demarrerReglagesX (const juce::String& theme)
{
    try
    {
        leDemon() = std::make_unique<ReglagesX> (theme);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "Cannot run the display's settings daemon: %s\n", e.what());
        std::exit (1);
    }
}

ReglagesX& reglagesX()
{
    if (leDemon() == nullptr)
        throw std::logic_error ("the test main starts the settings daemon");

    return *leDemon();
}

bool attendreApparence (bool sombre)
{
    for (int i = 0; i < 500; ++i)
    {
        if (juce::Desktop::getInstance().isDarkModeActive() == sombre)
            return true;

        // The framework learns of the change through its message loop, so this wait runs the loop
        // where `attendre` would only sleep.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return juce::Desktop::getInstance().isDarkModeActive() == sombre;
}

} // namespace essai
