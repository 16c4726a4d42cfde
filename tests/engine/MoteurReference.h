#pragma once

#include "engine/Cibles.h"
#include "engine/Reglages.h"

#include <vector>

namespace essai
{

// The zero-latency engine written the plain way: one section after the other over each
// sub-block, one sample at a time, in scalar double precision, every formula in the order the
// engine's definition gives it. The optimised engine is checked against it.
class MoteurReference
{
public:
    void preparer (double taux, int tailleBloc, int nombreCanaux);
    void reinitialiser();
    void traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons, const quorvane::Reglages& reglages);

    bool dynamiqueSeule = false;

    // Gain in dB that bell `i` applied at the end of the last block.
    double gainApplique (int i) const { return dynamiques[i].gainApplique; }

private:
    using Jeu = quorvane::interne::Jeu;
    using Parametres = quorvane::interne::Parametres;

    // The coefficients a sample runs with.
    struct Coefficients
    {
        double a1, a2, a3, m0, m1, m2;
    };

    struct Section
    {
        int type = 3;
        Parametres actuel, cible;
        Jeu jeu;
        double ic1[2] = {}, ic2[2] = {};
        bool enMouvement = false;
        bool enService = false;
    };

    struct Dynamique
    {
        bool enCours = false;
        double dosageActuel = 0.0, dosageCible = 0.0;
        double seuilActuel = -30.0, seuilCible = -30.0;
        double energie = 0.0, enveloppe = 0.0, gainApplique = 0.0;
        Jeu precedent, nouveau;
        double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0, coefDetecteur = 1.0;
        double log2Freq = 0.0, log2Q = 0.0;
        double ic1[2] = {}, ic2[2] = {};
    };

    static Coefficients deriver (const Jeu& j);
    static Coefficients interpoler (const Jeu& de, const Jeu& vers, int position, int longueur);
    static double echantillon (double x, const Coefficients& c, double& ic1, double& ic2);

    void recalculer (Section& s);
    void demarrer (Section& s, Dynamique& d, double gainDepart);
    void lateraleDe (const Section& s, Dynamique& d);
    Jeu cloche (const Section& s, double gainDb) const;
    bool morceau (Section& s, Dynamique& d);
    void sousBloc (int longueur, int canaux);
    void glisserOuFixe (Section& s, int debut, int fin, int canaux);
    int dynamique (Section& s, Dynamique& d, int longueur, int canaux);

    double taux = 48000.0;
    int blocMax = 512;
    double lissage[17] = {};
    double attaque = 1.0, relache = 1.0;
    Section sections[9];
    Dynamique dynamiques[3];
    int phase = 0;
    double volumeActuel = 0.0, volumeCible = 0.0, volumeLineaire = 1.0;
    bool volumeEnMouvement = false;
    bool aCaler = true;
    std::vector<double> travail[2], laterale[2];
};

} // namespace essai
