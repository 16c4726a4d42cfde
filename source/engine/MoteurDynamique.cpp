#include "engine/Moteur.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{

void Moteur::demarrerDynamique (Section& s, Dynamique& d, double gainDepart)
{
    d.enCours = true;
    d.gainApplique = gainDepart;
    d.seuilActuel = d.seuilCible;
    d.energie = d.enveloppe = 0.0;
    for (int c = 0; c < 2; ++c)
        d.lateraleIc1[c] = d.lateraleIc2[c] = 0.0;
    calculerLaterale (s, d);
    s.enService = true;
}

void Moteur::calculerLaterale (const Section& s, Dynamique& d) const
{
    const double f = std::exp2 (s.actuel.log2Freq);
    const double g = std::tan (interne::pi * f / taux);
    const double k = 1.0 / std::exp2 (s.actuel.log2Q);
    const auto derives = interne::deriver (g, k);
    d.lateraleA1 = derives.a1;
    d.lateraleA2 = derives.a2;
    d.lateraleA3 = derives.a3;
    d.lateraleK = k;

    // Two periods of the bell frequency smooth the detector, at most 10 ms.
    const double tau = std::min (0.01, 2.0 / f);
    d.coefDetecteur = 1.0 - std::exp (-1.0 / (tau * taux));
    d.lateraleLog2Freq = s.actuel.log2Freq;
    d.lateraleLog2Q = s.actuel.log2Q;
}

bool Moteur::nouveauMorceau (Section& s, Dynamique& d)
{
    if (d.dosageActuel == 0.0 && d.dosageCible == 0.0)
    {
        d.enCours = false;
        poserJeu (s, d.jeuNouveau);
        s.actuel.gainDb = d.gainApplique;

        const bool ailleurs = ! (s.actuel.log2Freq == s.cible.log2Freq && s.actuel.log2Q == s.cible.log2Q
                                 && s.actuel.gainDb == s.cible.gainDb);
        if (ailleurs || s.actuel.dosage != s.cible.dosage)
            s.enMouvement = s.enService = true;
        else
            recalculer (s);

        d.energie = d.enveloppe = 0.0;
        for (int c = 0; c < 2; ++c)
            d.lateraleIc1[c] = d.lateraleIc2[c] = 0.0;
        return false;
    }

    // For a sine at the bell frequency this reads its peak level in dB full scale.
    const double niveau = d.energie > 1e-30 ? 10.0 * std::log10 (2.0 * d.energie) : -300.0;
    const double x = std::clamp ((niveau - d.seuilActuel) / 10.0, 0.0, 1.0);

    d.enveloppe += (x - d.enveloppe) * (x > d.enveloppe ? attaqueMorceau : relacheMorceau);
    if (std::abs (x - d.enveloppe) < 1e-9)
        d.enveloppe = x;

    const double coef = lissage[16];
    const bool parametresArrives = interne::glisser (s.actuel, s.cible, coef);
    const bool dosageArrive = interne::approcher (d.dosageActuel, d.dosageCible, coef, 1e-6);
    const bool seuilArrive = interne::approcher (d.seuilActuel, d.seuilCible, coef, 1e-5);
    s.enMouvement = ! (parametresArrives && dosageArrive && seuilArrive);

    if (s.actuel.log2Freq != d.lateraleLog2Freq || s.actuel.log2Q != d.lateraleLog2Q)
        calculerLaterale (s, d);

    d.jeuPrecedent = d.jeuNouveau;

    const double gain = s.actuel.gainDb;
    const double r = d.dosageActuel;
    const double e = d.enveloppe;
    d.gainApplique = dynamiqueSeule ? gain * r * e : gain * (1.0 - r * (1.0 - e));

    d.jeuNouveau = interne::jeuCloche (s.actuel, d.gainApplique, taux);
    poserJeu (s, d.jeuNouveau);
    return true;
}

int Moteur::cheminDynamique (Section& s, Dynamique& d, int longueur, int nc)
{
    double energie = d.energie;

    for (int i = 0; i < longueur; ++i)
    {
        const int position = (phaseMorceau + i) % 16;
        if (position == 0)
        {
            d.energie = energie;
            if (! nouveauMorceau (s, d))
                return i;
            energie = d.energie;
        }

        const Jeu jeu = position == 15 ? d.jeuNouveau
                                       : interne::interpoler (d.jeuPrecedent, d.jeuNouveau, (position + 1) / 16.0);
        const auto coefs = interne::deriver (jeu.g, jeu.k);
        const interne::Derives laterales { d.lateraleA1, d.lateraleA2, d.lateraleA3 };

        double detecteur = 0.0;
        for (int c = 0; c < nc; ++c)
        {
            double& x = travail[c][static_cast<size_t> (i)];
            const auto sortie = interne::pas (x, coefs, s.ic1[c], s.ic2[c]);
            const double y = jeu.m0 * x + jeu.m1 * sortie.b + jeu.m2 * sortie.l;
            x = std::abs (y) < 1e-30 ? 0.0 : y;

            // The bells are stereo-linked: the louder channel's band drives both.
            const auto bande = interne::pas (laterale[c][static_cast<size_t> (i)], laterales,
                                             d.lateraleIc1[c], d.lateraleIc2[c]);
            const double carre = d.lateraleK * bande.b * (d.lateraleK * bande.b);
            if (carre > detecteur)
                detecteur = carre;
        }

        energie += (detecteur - energie) * d.coefDetecteur;
    }

    for (int c = 0; c < 2; ++c)
    {
        interne::vider (s.ic1[c], s.ic2[c]);
        interne::vider (d.lateraleIc1[c], d.lateraleIc2[c]);
    }
    d.energie = std::isfinite (energie) && energie > 1e-30 ? energie : 0.0;
    return longueur;
}

} // namespace quorvane
