/*
 * Proposes settings for one track from a captured stretch of its audio. calculer renders the
 * capture without the volume and the bands to be set, measures it, decides the instrument family,
 * runs the mix rules, limits the gains, looks for dynamic bells and sets the compressor. The
 * result r collects the pairs while appliques mirrors them as a Reglages for the compressor step,
 * so the two must agree. Refusals and cancellation, tested between the long steps, return a result
 * with an error text instead.
 */
#include "analysis/ReglageAuto.h"

#include "analysis/Analyseur.h"
#include "analysis/CompAuto.h"
#include "analysis/Explication.h"
#include "analysis/Familles.h"
#include "analysis/ModelePiste.h"
#include "analysis/Niveaux.h"
#include "analysis/Resonances.h"
#include "engine/Moteur.h"

#include <algorithm>
#include <cmath>

namespace quorvane::reglageAuto
{

namespace
{

using melvorn::autoreglage::Resultat;
using melvorn::mixauto::Famille;

Resultat echec (const char* texte)
{
    Resultat r;
    r.erreur = juce::String::fromUTF8 (texte);
    return r;
}

const char* const PAS_ASSEZ = "je n'ai pas assez entendu ta piste";

Resultat abandon()
{
    return echec ("le calcul a \xc3\xa9t\xc3\xa9 annul\xc3\xa9");
}

// The track without the volume and without the bands that the result will set.
Reglages neutres (const Reglages& actuels)
{
    auto r = actuels;
    r.volume = 0.0f;
    r.coupeBas = 20.0f;
    for (int b = 0; b < 2; ++b)
    {
        r.cloches[b].gain = 0.0f;
        r.cloches[b].dynamique = false;
    }
    r.aiguGain = 0.0f;
    return r;
}

melvorn::Mesures mesurer (const juce::AudioBuffer<float>& rendu, double taux)
{
    melvorn::Analyseur analyseur;
    analyseur.preparer (taux, rendu.getNumChannels());
    analyseur.ajouter (rendu.getReadPointer (0),
                       rendu.getNumChannels() > 1 ? rendu.getReadPointer (1) : nullptr,
                       rendu.getNumSamples());

    melvorn::Mesures m;
    // Gated over the whole capture, where the measuring thread takes its latest block.
    m.lufs = melvorn::Analyseur::gating (analyseur.blocs400, -10.0);
    m.valide = ! analyseur.blocs400.empty() && std::isfinite (m.lufs);
    m.crete = 20.0 * std::log10 (std::max (1e-20, analyseur.crete));
    // Without a frame, spectreValide keeps its false default and calculer gives up.
    if (analyseur.trames >= 1)
        analyseur.remplirSpectre (m, analyseur.sommeMilieu);
    return m;
}

// duNom is true when the name agrees with the family kept, or when an instrument choice imposed
// it.
struct Decision
{
    Famille famille = Famille::Inconnue;
    bool duNom = false;
    std::string nom; // the working name, UTF-8
};

Decision deciderFamille (const juce::String& piste, const melvorn::Mesures& m, int instrument)
{
    using namespace melvorn::mixauto;

    Decision d;
    d.nom = piste.trim().toStdString();
    d.famille = familleDuNom (d.nom);

    if (d.famille == Famille::Bus)
    {
        // "Bus Kick" is a kick: the bus words say where the track goes, not what it holds.
        auto nom = piste.toLowerCase();
        for (const char* mot : { "bus", "aux", "somme", "sum", "stack", "group", "grp", "/" })
            nom = nom.replace (mot, " ");
        d.nom = nom.trim().toStdString();
        d.famille = familleDeLaPiste (d.nom, m);
        // Still a bus by name: the sound alone decides. Its bands are valid, as calculer has
        // checked them.
        if (d.famille == Famille::Bus)
            d.famille = familleDuSon (m);
    }
    else
    {
        d.famille = familleDeLaPiste (d.nom, m);
    }

    // Asked again after the fact, as the sound may have overruled the name.
    d.duNom = d.famille != Famille::Inconnue && familleDuNom (d.nom) == d.famille;

    // Choice 0 keeps the automatic family, and calculer has already refused 12. Choice 5 reads
    // entry 4, Basse. The name stays as it is, and regleCoupeBas still uses it to tell cymbals
    // from other percussion.
    if (instrument >= 1 && instrument <= 11)
    {
        d.famille = CHOIX_FAMILLE[instrument - 1];
        d.duNom = true;
    }
    return d;
}

// Appends the pairs of one bell and gives the applied bell the same values.
void poserCloche (Resultat& r, int numero, const PropositionCloche& p, Reglages::Cloche& appliquee)
{
    const juce::String id = "cloche" + juce::String (numero);
    if (std::abs (p.gain) < 0.05f)
    {
        // Both zeros are sent so that a bell set earlier is switched off; its frequency and Q
        // stay.
        ajouterReglage (r, id + "Gain", 0.0f);
        ajouterReglage (r, id + "Dyn", 0.0f);
        appliquee.gain = 0.0f;
        appliquee.dynamique = false;
        return;
    }

    ajouterReglage (r, id + "Freq", p.freq);
    ajouterReglage (r, id + "Q", p.q);
    ajouterReglage (r, id + "Gain", p.gain);
    ajouterReglage (r, id + "Dyn", p.dynamique ? 1.0f : 0.0f);
    if (p.dynamique)
        ajouterReglage (r, id + "Seuil", p.seuil);

    appliquee.freq = p.freq;
    appliquee.q = p.q;
    appliquee.gain = p.gain;
    appliquee.dynamique = p.dynamique;
    if (p.dynamique)
        appliquee.seuil = p.seuil;
}

} // namespace

void ajouterReglage (Resultat& resultat, const juce::String& id, float valeur)
{
    resultat.valeurs.emplace_back (id, valeur);
}

bool nomDeSortie (const juce::String& piste)
{
    const auto nom = piste.toLowerCase().trim();
    // A bare "out" counts only as the whole name or at its start before a space or a 1, so "Shout"
    // and "Outro" are not taken for the output.
    return nom.contains ("master") || nom.contains ("st out") || nom.contains ("stereo out") || nom.contains ("output")
           || nom == "out" || nom.startsWith ("out ") || nom.startsWith ("out1");
}

juce::AudioBuffer<float> egaliser (const juce::AudioBuffer<float>& source, int canaux, double taux, const Reglages& reglages)
{
    const int n = source.getNumSamples();
    const int canauxSource = source.getNumChannels();
    juce::AudioBuffer<float> sortie (canaux, n);

    if (source.hasBeenCleared() || canauxSource < 1)
    {
        sortie.clear();
    }
    else
    {
        for (int c = 0; c < canaux; ++c)
        {
            // Asking for more channels than the source has repeats its last one, so mono feeds
            // both sides.
            sortie.copyFrom (c, 0, source, std::min (c, canauxSource - 1), 0, n);
            // A sample that is not audio counts as silence, as in the measurement: kept, it would
            // stay in the band-pass states and the summed spectrum for the rest of the track.
            auto* x = sortie.getWritePointer (c);
            std::transform (x, x + n, x, melvorn::echantillonMesurable);
        }
    }

    // A new engine for each render, so no filter state carries over from one to the next.
    Moteur moteur;
    moteur.preparer (taux, 1024, canaux);
    moteur.traiter (sortie.getArrayOfWritePointers(), canaux, n, reglages);
    return sortie;
}

Resultat calculer (const juce::AudioBuffer<float>& capture,
                   double taux,
                   const juce::String& piste,
                   const Reglages& actuels,
                   int instrument,
                   const std::atomic<bool>* annule)
{
    // Step 1. A rate below 1 Hz or beyond any number would make "one second" meaningless.
    if (! (taux >= 1.0) || ! std::isfinite (taux) || capture.getNumChannels() < 1)
        return echec (PAS_ASSEZ);
    if (static_cast<double> (capture.getNumSamples()) < std::trunc (taux))
        return echec (PAS_ASSEZ);
    if (instrument == 12)
        return echec ("l'instrument est r\xc3\xa9gl\xc3\xa9 sur \xc2\xab Ne pas toucher \xc2\xbb");
    // An explicit instrument choice gets past this test, so a track with an output-like name can
    // still be set.
    if (instrument == 0 && nomDeSortie (piste))
        return echec ("il r\xc3\xa8gle une piste (kick, basse, voix\xe2\x80\xa6) ; sur la sortie, c'est le mix automatique "
                      "d'Keltrova qui r\xc3\xa8gle Quorvane");

    // Step 2.
    const int canaux = capture.getNumChannels() >= 2 ? 2 : 1;
    const auto neutre = egaliser (capture, canaux, taux, neutres (actuels));
    if (annuleDemande (annule))
        return abandon();

    // Step 3.
    const auto mesures = mesurer (neutre, taux);
    // This must come before the family decision, which reads the band shares.
    if (! mesures.valide || ! mesures.spectreValide || ! std::isfinite (mesures.lufs) || mesures.lufs < -60.0)
        return echec ("ta piste est trop faible : je n'ai rien pu mesurer");
    if (annuleDemande (annule))
        return abandon();

    // Steps 4 and 5.
    const auto decision = deciderFamille (piste, mesures, instrument);
    // Starts from a zero equaliser, as the three stages expect.
    melvorn::mixauto::Piste modele;
    modele.nom = decision.nom;
    modele.mesures = mesures;
    modele.famille = decision.famille;
    melvorn::mixauto::reglerEq (modele);

    // Steps 6 and 7.
    auto propositions = limiter (modele.eq, Spectre::mesurer (neutre, taux), mesures);
    if (annuleDemande (annule))
        return abandon();
    detecterDynamiques (propositions, decision.famille, neutre, taux);
    if (annuleDemande (annule))
        return abandon();

    // Step 8.
    Resultat r;
    auto appliques = actuels;
    appliques.volume = 0.0f;

    const bool coupe = modele.eq.coupeBas > 20.5f;
    // Propositions has no low cut, so it comes straight from the rules; 20 Hz is also the value
    // neutres gives it.
    appliques.coupeBas = coupe ? modele.eq.coupeBas : 20.0f;
    ajouterReglage (r, "coupeBas", appliques.coupeBas);
    if (coupe)
    {
        // The list holds 1 where Reglages holds 24 for the same slope.
        ajouterReglage (r, "penteBas", 1.0f);
        appliques.penteBas = 24;
    }

    for (int b = 0; b < 2; ++b)
        poserCloche (r, b + 1, propositions.cloches[b], appliques.cloches[b]);

    // Same threshold as for the bells. The gain goes out even at zero, to clear an earlier shelf;
    // the frequency goes out only with a gain.
    const bool air = std::abs (propositions.air) >= 0.05f;
    if (air)
    {
        ajouterReglage (r, "aiguFreq", 10000.0f);
        appliques.aiguFreq = 10000.0f;
    }
    appliques.aiguGain = air ? propositions.air : 0.0f;
    ajouterReglage (r, "aiguGain", appliques.aiguGain);

    // Step 9.
    const auto comp = reglerCompresseur (capture, canaux, taux, appliques, mesures, decision.famille, r, annule);
    // r may already hold pairs; abandon returns a fresh result, so the caller never gets part of a
    // setting.
    if (annuleDemande (annule))
        return abandon();

    // Step 10.
    ElementsExplication elements;
    elements.famille = decision.famille;
    elements.duNom = decision.duNom;
    elements.coupeBas = modele.eq.coupeBas;
    // The explanation gets the gains after limiting and the search for dynamics, not those of the
    // rules.
    elements.propositions = propositions;
    elements.comp = comp;
    r.texte = explication (elements);
    return r;
}

} // namespace quorvane::reglageAuto
