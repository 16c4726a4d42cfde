#pragma once

#include "engine/Cascade.h"
#include "engine/Cibles.h"
#include "engine/Reglages.h"

#include <vector>

namespace quorvane
{

// The zero-latency equaliser: nine trapezoidal state-variable sections in cascade, three of
// them bells that can work dynamically, then the output volume. Double precision, one or two
// channels in place. Every setting glides; one thread drives an engine at a time and only
// `preparer` allocates.
class Moteur
{
public:
    using Jeu = interne::Jeu;

    struct Section
    {
        int type = 3;
        interne::Parametres actuel;
        interne::Parametres cible;
        double g = 0.0, k = 0.0, m0 = 0.0, m1 = 0.0, m2 = 0.0;
        double ic1[2] = {};
        double ic2[2] = {};
        bool enMouvement = false;
        bool enService = false;
        interne::Geometrie geometrie; // cache for `actuel`
    };

    // The dynamic part of one bell: a band-pass side chain on the engine's unprocessed input,
    // a mean-square detector and an envelope that scale the bell's gain.
    struct Dynamique
    {
        bool enCours = false;
        double dosageActuel = 0.0;
        double dosageCible = 0.0;
        double seuilActuel = -30.0;
        double seuilCible = -30.0;
        double energie = 0.0;
        double enveloppe = 0.0;
        double gainApplique = 0.0;
        Jeu jeuPrecedent;
        Jeu jeuNouveau;
        double lateraleA1 = 0.0, lateraleA2 = 0.0, lateraleA3 = 0.0;
        double lateraleK = 1.0;
        double coefDetecteur = 1.0;
        double lateraleLog2Freq = 0.0, lateraleLog2Q = 0.0;
        double lateraleIc1[2] = {};
        double lateraleIc2[2] = {};
    };

    void preparer (double tauxEchantillonnage, int tailleBloc, int nombreCanaux);

    // Processes the first one or two channels in place; further channels are left alone.
    void traiter (float* const* canauxAudio, int nombreCanaux, int nombreEchantillons, const Reglages& reglages);

    // Clears every filter and detector state; the next block snaps all glides.
    void reinitialiser();

    bool dynamiqueSeule = false;
    double taux = 48000.0;
    int blocMax = 512;
    int canaux = 2;
    double lissage[17] = {};
    double attaqueMorceau = 1.0;
    double relacheMorceau = 1.0;
    Section sections[9];
    Dynamique dynamiques[3];
    int phaseMorceau = 0;
    double volumeActuel = 0.0;
    double volumeCible = 0.0;
    double volumeLineaire = 1.0;
    bool volumeEnMouvement = false;
    bool aCaler = true;
    std::vector<double> travail[2];

    // The filters' instruction set: the processor's best, unless a test picks another.
    const interne::Noyaux* noyaux = &interne::meilleursNoyaux();

private:
    // How one section of the chain gets its coefficients through the sub-block: fixed
    // throughout, gliding chunk by chunk, following its dynamic bell, or, from some sample on,
    // fixed or switched off.
    struct Programme
    {
        enum Cours
        {
            fixe,
            glisse,
            dynamique,
            constante,
            eteinte
        };

        Cours cours = fixe;
        int section = 0;
        int fin = 0; // end of the glide's chunk in progress
        bool arrive = false;
    };

    void prendreCibles (const Reglages& reglages);
    void caler();
    void demarrerDynamique (Section& section, Dynamique& dyn, double gainDepart);
    void calculerLaterale (Section& section, Dynamique& dyn) const;
    const interne::Geometrie& geometrie (Section& section) const;
    static void poserJeu (Section& section, const Jeu& jeu)
    {
        section.g = jeu.g;
        section.k = jeu.k;
        section.m0 = jeu.m0;
        section.m1 = jeu.m1;
        section.m2 = jeu.m2;
    }
    void recalculer (Section& section) const;
    bool auRepos() const;

    // Returns how many samples it took: fewer than `longueur` when its glides settled
    // before the end.
    int traiterSousBloc (float* const* audio, int longueur, int nombreCanaux);
    // Whether a section from `avance` on still glides.
    bool glissadesRestantes (int avance) const;
    int avanceOptimale (unsigned variables, int nombre) const;
    // Announces the glides' chunks up to sample `fin`.
    void ecrire (int fin, int longueur);

    // Section q of the chain runs on its fixed set, or passes its input through, from sample j.
    void arreter (int q, int j);
    // The running bells' side chains into the lanes at a sub-block's start, and back.
    void ouvrirEcoute();
    void fermerEcoute();
    void ecouter (int nombre, int debut, int fin);
    void debutMorceau (int nombre, int j);
    // Start-of-chunk update of one running bell whose detector reads `niveau` dB, up to its
    // new gain; false once its dynamic part has ended.
    bool nouveauMorceau (Section& section, Dynamique& dyn, double niveau);
    void appliquerVolume (float* const* audio, int longueur, int nombreCanaux);

    // The sections in service during the sub-block, the coefficients they read sample by
    // sample, and the last settings translated (translating costs logarithms).
    interne::Chaine chaine;
    Programme programmes[interne::etagesMax];
    double passants[interne::etagesMax - 9][2][2] = {}; // states of the pass-through sections
    std::vector<double> annonces;
    // Between sub-blocks the lanes keep the side chains as they left them, unless a bell started
    // or stopped, or its states were cleared: rebuilt from scalars, they would hold up the
    // filters' first vector loads.
    interne::Ecoute laterales;
    int voiesLaterales[3] = { -1, -1, -1 }; // each bell's side chain in `laterales`, -1 when not running
    bool lateralesValides = false;
    bool lateralesStereo = true;
    interne::Parametres parametresMorceaux[interne::Mesures::nombreMax]; // the glides' chunks in a tranche
    Reglages reglagesTraduits;
    interne::Parametres ciblesTraduites[9];
    interne::Logarithmes logarithmes;
    double volumeTraduit = 0.0;
    bool traduitsSeuls = false;
    bool traduits = false;
};

} // namespace quorvane
