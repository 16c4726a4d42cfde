#include "engine/Moteur.h"

#include "engine/Pas.h"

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

void Moteur::calculerLaterale (Section& s, Dynamique& d) const
{
    // The side chain keeps the bell's own Q, whatever its gain.
    const auto& geo = geometrie (s);
    const double f = geo.f;
    const double k = 1.0 / geo.q;
    const auto derives = interne::deriver (geo.g0, k);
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

    // 10 log10 (2 E): for a sine at the bell frequency, its peak level in dB full scale.
    const double niveau = d.energie > 1e-30 ? 4.342944819032518 * std::log (2.0 * d.energie) : -300.0;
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

    d.jeuNouveau = interne::jeuCloche (geometrie (s), d.gainApplique);
    poserJeu (s, d.jeuNouveau);
    return true;
}

namespace
{
    double plancher (double y)
    {
        return std::abs (y) < 1e-30 ? 0.0 : y;
    }

    // Samples [debut, fin) of one chunk through a running bell, from chunk position `p`, and its
    // side chain through the detector; returns the detector's mean square. A mono block runs
    // its channel in both lanes.
    template <bool stereo>
    double ecouter (Moteur::Section& s, Moteur::Dynamique& d, const interne::Morceau& e, int p,
                    std::vector<double>* travail, std::vector<double>* laterale, int debut, int fin, double energie)
    {
        using interne::Paire;
        using interne::paire;

        const int autre = stereo ? 1 : 0;
        Paire ic1 { s.ic1[0], s.ic1[autre] };
        Paire ic2 { s.ic2[0], s.ic2[autre] };
        Paire lic1 { d.lateraleIc1[0], d.lateraleIc1[autre] };
        Paire lic2 { d.lateraleIc2[0], d.lateraleIc2[autre] };
        const Paire la1 = paire (d.lateraleA1), la2 = paire (d.lateraleA2), la3 = paire (d.lateraleA3);
        const Paire k = paire (d.lateraleK);
        const double coef = d.coefDetecteur;

        double* const gauche = travail[0].data();
        double* const droite = stereo ? travail[1].data() : gauche;
        const double* const ecouteGauche = laterale[0].data();
        const double* const ecouteDroite = stereo ? laterale[1].data() : ecouteGauche;

        for (int i = debut; i < fin; ++i, ++p)
        {
            const Paire x { gauche[i], droite[i] };
            const auto sortie = interne::pas (x, paire (e.a1[p]), paire (e.a2[p]), paire (e.a3[p]), ic1, ic2);
            const Paire y = paire (e.m0[p]) * x + paire (e.m1[p]) * sortie.b + paire (e.m2[p]) * sortie.l;
            gauche[i] = plancher (y[0]);
            if (stereo)
                droite[i] = plancher (y[1]);

            // The bells are stereo-linked: the louder channel's band drives both. A square that
            // is not a number counts as silence.
            const auto bande = interne::pas (Paire { ecouteGauche[i], ecouteDroite[i] }, la1, la2, la3, lic1, lic2);
            const Paire sortieBande = k * bande.b;
            const Paire carre = sortieBande * sortieBande;
            double detecteur = carre[0] > 0.0 ? carre[0] : 0.0;
            if (carre[1] > detecteur)
                detecteur = carre[1];
            energie += (detecteur - energie) * coef;
        }

        for (int c = 0; c <= autre; ++c)
        {
            s.ic1[c] = ic1[c];
            s.ic2[c] = ic2[c];
            d.lateraleIc1[c] = lic1[c];
            d.lateraleIc2[c] = lic2[c];
        }
        return energie;
    }
} // namespace

int Moteur::cheminDynamique (Section& s, Dynamique& d, int longueur, int nc)
{
    double energie = d.energie;
    interne::Morceau e;
    interne::interpolerMorceau (d.jeuPrecedent, d.jeuNouveau, 16, e);

    for (int i = 0; i < longueur;)
    {
        const int p = (phaseMorceau + i) % 16;
        if (p == 0)
        {
            d.energie = energie;
            if (! nouveauMorceau (s, d))
                return i;
            interne::interpolerMorceau (d.jeuPrecedent, d.jeuNouveau, 16, e);
        }

        const int fin = std::min (longueur, i + 16 - p);
        energie = nc == 2 ? ecouter<true> (s, d, e, p, travail, laterale, i, fin, energie)
                          : ecouter<false> (s, d, e, p, travail, laterale, i, fin, energie);
        i = fin;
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
