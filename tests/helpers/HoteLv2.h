#pragma once

#include <memory>
#include <string>
#include <vector>

namespace essai
{

// A minimal LV2 host on lilv: loads one bundle, instantiates the plug-in with the features it
// requires, runs stereo blocks and sends parameter changes as patch:Set messages.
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

    // The parameters the plug-in declares writable, as plug-in-local IDs.
    std::vector<std::string> parametresInscriptibles() const;

private:
    struct Etat;
    std::unique_ptr<Etat> etat;
};

} // namespace essai
