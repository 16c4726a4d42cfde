#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace essai
{

// A minimal LV2 host on lilv: loads one bundle, instantiates the plug-in with the features it
// requires, runs stereo blocks, sends parameter changes as patch:Set messages, reads back the
// ones the plug-in announces, and saves and restores its state through the state extension.
// Built apart from the framework, whose own copy of the LV2 headers differs from the system's.
class HoteLv2
{
public:
    HoteLv2 (const std::string& dossierBundle, const std::string& uri, double taux, int blocMax);
    ~HoteLv2();

    bool pret() const;

    // Processes n samples of each channel in place (n <= blocMax).
    void traiter (float* gauche, float* droite, int n);

    // Queued as a patch:Set for the next block.
    void regler (const std::string& parametre, float valeur);

    float latence() const;

    // The last value that the plug-in announced for each parameter on its output port, by
    // plug-in-local ID.
    std::map<std::string, float> valeursAnnoncees() const;

    // The state with its port values, as Turtle text, the way a host keeps it in a session.
    std::string sauverEtat() const;

    // Restores a text from sauverEtat, of this instance or another; false when lilv refuses it.
    bool restaurerEtat (const std::string& texte);

    // The parameters the plug-in declares writable, as plug-in-local IDs.
    std::vector<std::string> parametresInscriptibles() const;

private:
    struct Etat;
    std::unique_ptr<Etat> etat;
};

} // namespace essai
