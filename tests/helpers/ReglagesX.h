#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace essai
{

// An xsettingsd of the test's own on its display, owning the display's XSETTINGS selection: the
// real system setting that the framework reads for dark mode ("Net/ThemeName", dark when it
// contains "dark"). It must own the selection before the framework opens the display, so the
// test main starts it (`demarrerReglagesX`); the tests that use it run one at a time.
class ReglagesX
{
public:
    explicit ReglagesX (const juce::String& theme);
    ~ReglagesX();

    // Publishes a new theme name and returns once the daemon has published it.
    void changerTheme (const juce::String& theme);

    // Makes the daemon read its unchanged settings again and publish them.
    void relire();

private:
    void ecrire (const juce::String& theme);
    void signaler();
    int numeroPublie() const;

    juce::File configuration;
    pid_t pid = -1;
    void* affichage = nullptr;
    unsigned long fenetre = 0;

    JUCE_DECLARE_NON_COPYABLE (ReglagesX)
};

// Starts the process's daemon with `theme`; a failure ends the process with a message.
void demarrerReglagesX (const juce::String& theme);

// The daemon started by the test main.
ReglagesX& reglagesX();

// Runs the message loop until the framework reports the dark (or light) appearance; false
// after 5 s.
bool attendreApparence (bool sombre);

} // namespace essai
