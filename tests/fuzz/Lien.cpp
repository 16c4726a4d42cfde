// Bytes as a peer on the link would send them: cut into frames, whatever pieces they arrive in,
// then decoded and applied to a real processor's parameters, "regler" included.
#include "helpers/PortsEssai.h"
#include "link/Branchement.h"
#include "link/Messages.h"
#include "link/Trame.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

// The initialiser is the first member, so JUCE is set up before the processor and the link member
// are built.
struct Banc
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuorvaneProcessor processeur;
    melvorn::reseau::Membre membre { "Quorvane", "plugin", "1.0.0" };
};

// Built once and shared by the whole run: values set by one input are still in the processor when
// the next one arrives.
Banc* banc = nullptr;

// Aborting is what makes the fuzzer record the current input as a failure.
[[noreturn]] void echec (const char* quoi)
{
    std::fprintf (stderr, "%s\n", quoi);
    std::abort();
}

// Every payload that the stream holds, fed in pieces of `morceau` bytes.
std::vector<juce::MemoryBlock> decouper (const std::uint8_t* donnees, size_t taille, size_t morceau)
{
    std::vector<juce::MemoryBlock> charges;
    melvorn::reseau::Decoupeur decoupeur;
    // The last piece is whatever remains: 16 bytes in pieces of 7 go in as 7, 7 and 2. When the
    // splitter refuses a piece, feeding stops and the payloads already cut are kept. A `morceau`
    // of 0 would never advance.
    for (size_t debut = 0; debut < taille; debut += morceau)
        if (! decoupeur.ajouter (donnees + debut, std::min (morceau, taille - debut), [&] (juce::MemoryBlock&& c)
                                 {
                                     charges.push_back (std::move (c));
                                     return true;
                                 }))
            break;
    return charges;
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    essai::reserverPortsEssai();
    banc = new Banc();
    auto& etat = banc->processeur.parametres;
    // The captured reference stays valid because the bench is never deleted.
    banc->membre.surBrut = [&etat] (const juce::String& id, float v) { melvorn::reseau::reglerBrut (etat, id, v); };
    banc->membre.surValeur = [&etat] (const juce::String& id, float v) { melvorn::reseau::reglerNormalise (etat, id, v); };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* donnees, size_t taille)
{
    const auto charges = decouper (donnees, taille, taille == 0 ? 1 : taille);
    // Seven bytes cannot hold an 8-byte frame header, so each header is cut across pieces.
    const auto enMorceaux = decouper (donnees, taille, 7);
    if (charges != enMorceaux)
        echec ("le decoupage depend des morceaux");

    for (const auto& charge : charges)
        melvorn::reseau::recevoir (banc->membre, charge);

    for (auto* brut : banc->processeur.getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (brut);
        const auto& plage = p.getNormalisableRange();
        // Finiteness is tested apart from the bounds, since a NaN compares false with both and
        // would pass them.
        const float v = p.convertFrom0to1 (p.getValue());
        if (! std::isfinite (p.getValue()) || ! std::isfinite (v) || v < plage.start || v > plage.end)
            echec ("parametre hors de sa plage");
    }
    return 0;
}
