#pragma once

#include <cstdio>
#include <string>

namespace essai
{

struct Sortie
{
    std::string texte; // standard output, and standard error when the command sends it there
    int statut = -1;   // as pclose gives it; -1 when the command could not start
};

// Runs a shell command to its end.
inline Sortie executer (const std::string& commande)
{
    Sortie s;
    if (auto* tuyau = popen (commande.c_str(), "r"))
    {
        char ligne[512];
        while (fgets (ligne, sizeof (ligne), tuyau) != nullptr)
            s.texte += ligne;
        s.statut = pclose (tuyau);
    }
    return s;
}

} // namespace essai
