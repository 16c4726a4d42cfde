#include "engine/Moteur.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{

void Moteur::demarrerDynamique (Section& s, Dynamique& d, double gainDepart)
{
    d.enCours = true;
    lateralesValides = false;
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

namespace
{
    // 10 log10 (2 E) of the detector energies E, one after the other and free of each other,
    // so that the processor overlaps their logarithms: for a sine at the bell frequency, its
    // peak level in dB full scale; -300 for silence.
    void niveaux (const double* energies, int n, double* sortie)
    {
        for (int i = 0; i < n; ++i)
            sortie[i] = energies[i] > 1e-30 ? 4.342944819032518 * std::log (2.0 * energies[i]) : -300.0;
    }

    // 10^(gain / 40) of gains in dB, free of each other in the same way.
    void amplitudes (const double* gainsDb, int n, double* sortie)
    {
        for (int i = 0; i < n; ++i)
            sortie[i] = interne::lineaire (gainsDb[i] / 2.0);
    }
} // namespace

bool Moteur::nouveauMorceau (Section& s, Dynamique& d, double niveau)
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

    const double x = std::clamp ((niveau - d.seuilActuel) / 10.0, 0.0, 1.0);

    d.enveloppe += (x - d.enveloppe) * (x > d.enveloppe ? attaqueMorceau : relacheMorceau);
    if (std::abs (x - d.enveloppe) < 1e-9)
        d.enveloppe = x;

    // A bell whose settings all arrived has nothing to glide until its targets move again.
    if (s.enMouvement || d.dosageActuel != d.dosageCible || d.seuilActuel != d.seuilCible)
    {
        const double coef = lissage[16];
        const bool parametresArrives = interne::glisser (s.actuel, s.cible, coef);
        const bool dosageArrive = interne::approcher (d.dosageActuel, d.dosageCible, coef, 1e-6);
        const bool seuilArrive = interne::approcher (d.seuilActuel, d.seuilCible, coef, 1e-5);
        s.enMouvement = ! (parametresArrives && dosageArrive && seuilArrive);
    }

    if (s.actuel.log2Freq != d.lateraleLog2Freq || s.actuel.log2Q != d.lateraleLog2Q)
        calculerLaterale (s, d);

    const double gain = s.actuel.gainDb;
    const double r = d.dosageActuel;
    const double e = d.enveloppe;
    d.gainApplique = dynamiqueSeule ? gain * r * e : gain * (1.0 - r * (1.0 - e));
    return true;
}

// At a chunk start, every running bell moves on: their detectors' levels first, then their
// new gains' amplitudes, each for all bells at once. A bell whose dynamic part ends hands its
// section over to the glide or the fixed coefficients from sample j on.
void Moteur::debutMorceau (int nombre, int j)
{
    int cloches[3];
    double energies[3];
    int n = 0;
    for (int q = 0; q < nombre && n < 3; ++q)
        if (programmes[q].cours == Programme::dynamique)
        {
            cloches[n] = q;
            energies[n++] = laterales.energie[2 * voiesLaterales[programmes[q].section - 3]];
        }
    if (n == 0)
        return;

    double niveauxDb[3];
    niveaux (energies, n, niveauxDb);

    int suivies[3];
    double gains[3];
    int k = 0;
    for (int i = 0; i < n; ++i)
    {
        const int q = cloches[i];
        auto& programme = programmes[q];
        auto& s = sections[programme.section];
        const int b = programme.section - 3;
        auto& d = dynamiques[b];
        const double freq = d.lateraleLog2Freq, q0 = d.lateraleLog2Q;
        if (nouveauMorceau (s, d, niveauxDb[i]))
        {
            // The bell's Q or frequency moved: its side chain follows, keeping its states.
            if (! (d.lateraleLog2Freq == freq && d.lateraleLog2Q == q0))
                laterales.poser (voiesLaterales[b], d.lateraleA1, d.lateraleA2, d.lateraleA3, d.lateraleK,
                                 d.coefDetecteur);
            suivies[k] = q;
            gains[k++] = d.gainApplique;
        }
        else if (s.enMouvement)
        {
            programme.cours = Programme::glisse;
            programme.fin = j;
            programme.arrive = false;
        }
        else
        {
            arreter (q, j);
        }
    }

    double a[3];
    amplitudes (gains, k, a);
    for (int i = 0; i < k; ++i)
    {
        const int section = programmes[suivies[i]].section;
        auto& d = dynamiques[section - 3];
        d.jeuPrecedent = d.jeuNouveau;
        // A bell's set takes its gain from the amplitude alone.
        d.jeuNouveau = interne::coefficients (3, {}, geometrie (sections[section]), a[i]);
        poserJeu (sections[section], d.jeuNouveau);
    }
}

void Moteur::ouvrirEcoute()
{
    int voies[3];
    int n = 0;
    for (int b = 0; b < 3; ++b)
        voies[b] = dynamiques[b].enCours ? n++ : -1;
    if (lateralesValides && lateralesStereo == chaine.stereo && std::equal (voies, voies + 3, voiesLaterales))
        return;

    // Lanes left over keep zeros throughout.
    auto& l = laterales;
    l = interne::Ecoute {};
    const int autre = chaine.stereo ? 1 : 0;
    n = 0;
    for (int b = 0; b < 3; ++b)
    {
        const auto& d = dynamiques[b];
        voiesLaterales[b] = voies[b];
        if (! d.enCours)
            continue;
        l.poser (n, d.lateraleA1, d.lateraleA2, d.lateraleA3, d.lateraleK, d.coefDetecteur);
        l.ic1[2 * n] = d.lateraleIc1[0];
        l.ic1[2 * n + 1] = d.lateraleIc1[autre];
        l.ic2[2 * n] = d.lateraleIc2[0];
        l.ic2[2 * n + 1] = d.lateraleIc2[autre];
        l.energie[2 * n] = l.energie[2 * n + 1] = d.energie;
        ++n;
    }
    l.nombre = n;
    lateralesStereo = chaine.stereo;
    lateralesValides = true;
}

// The lanes were cleared as the sub-block ended. A bell whose dynamic part ended during the
// sub-block has cleared its own states, and its lanes are rebuilt at the next.
void Moteur::fermerEcoute()
{
    const auto& l = laterales;
    bool voiesCloses = false;
    for (int b = 0; b < 3; ++b)
    {
        auto& d = dynamiques[b];
        const int n = voiesLaterales[b];
        if (n < 0 || ! d.enCours)
        {
            voiesCloses = voiesCloses || n >= 0;
            continue;
        }
        for (int c = 0; c < (chaine.stereo ? 2 : 1); ++c)
        {
            d.lateraleIc1[c] = l.ic1[2 * n + c];
            d.lateraleIc2[c] = l.ic2[2 * n + c];
        }
        d.energie = l.energie[2 * n];
    }
    lateralesValides = lateralesValides && ! voiesCloses;
}

// Samples [debut, fin) of the running bells: at each chunk start their update, then their
// coefficients and their side chains up to the next chunk start.
void Moteur::ecouter (int nombre, int debut, int fin)
{
    for (int j = debut; j < fin;)
    {
        const int p = (phaseMorceau + j) % 16;
        const int e = std::min (fin, j + 16 - p);
        if (p == 0)
            debutMorceau (nombre, j);

        // A chunk's announcement holds across tranches; a sub-block's lanes start on the
        // section's set, so one begun in the previous sub-block is announced again.
        if (p == 0 || j == 0)
            for (int q = 0; q < nombre; ++q)
                if (programmes[q].cours == Programme::dynamique)
                {
                    const auto& d = dynamiques[programmes[q].section - 3];
                    chaine.annoncer (q, j - p, 16, j, d.jeuPrecedent, d.jeuNouveau);
                }

        noyaux->ecouter (laterales, chaine.entreeGauche, chaine.entreeDroite, j, e, e == chaine.longueur);
        j = e;
    }
}

} // namespace quorvane
