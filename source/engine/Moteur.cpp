#include "engine/Moteur.h"

#include "engine/Limites.h"
#include "engine/Pas.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{

using interne::lineaire;
using interne::Parametres;

namespace
{
    // A value that is not a number on either side counts as a change.
    bool differe (const Parametres& a, const Parametres& b)
    {
        return ! (a.log2Freq == b.log2Freq && a.log2Q == b.log2Q && a.gainDb == b.gainDb && a.dosage == b.dosage);
    }

    // One section of a run: its coefficients are entry 0 of `e` throughout (masque 0), or
    // entry i of the chunk for sample i (masque -1).
    struct Etage
    {
        Moteur::Section* section;
        const interne::Morceau* e;
        int masque;
    };

    // Samples [debut, fin) of both channels through `N` consecutive sections, sample by sample:
    // their recursions then overlap in the processor instead of each waiting on its own, with
    // the same result as section after section. A mono block runs its channel in both lanes.
    template <int N, bool variable, bool stereo>
    void filtrerGroupe (const Etage* etages, std::vector<double>* travail, int debut, int fin)
    {
        using interne::Paire;
        using interne::paire;

        Paire ic1[N], ic2[N], a1[N], a2[N], a3[N], m0[N], m1[N], m2[N];
        const auto charger = [&] (int n, int j)
        {
            const auto& e = *etages[n].e;
            a1[n] = paire (e.a1[j]);
            a2[n] = paire (e.a2[j]);
            a3[n] = paire (e.a3[j]);
            m0[n] = paire (e.m0[j]);
            m1[n] = paire (e.m1[j]);
            m2[n] = paire (e.m2[j]);
        };

        const int autre = stereo ? 1 : 0;
        for (int n = 0; n < N; ++n)
        {
            const auto& s = *etages[n].section;
            ic1[n] = Paire { s.ic1[0], s.ic1[autre] };
            ic2[n] = Paire { s.ic2[0], s.ic2[autre] };
            charger (n, 0);
        }

        double* const gauche = travail[0].data();
        double* const droite = stereo ? travail[1].data() : gauche;
        for (int i = debut; i < fin; ++i)
        {
            Paire v { gauche[i], droite[i] };
            for (int n = 0; n < N; ++n)
            {
                if (variable && etages[n].masque != 0)
                    charger (n, i - debut);
                const auto sortie = interne::pas (v, a1[n], a2[n], a3[n], ic1[n], ic2[n]);
                v = m0[n] * v + m1[n] * sortie.b + m2[n] * sortie.l;
            }
            gauche[i] = v[0];
            if (stereo)
                droite[i] = v[1];
        }

        for (int n = 0; n < N; ++n)
            for (int c = 0; c <= autre; ++c)
            {
                etages[n].section->ic1[c] = ic1[n][c];
                etages[n].section->ic2[c] = ic2[n][c];
            }
    }

    template <int N, bool stereo>
    void filtrerGroupe (const Etage* etages, std::vector<double>* travail, int debut, int fin)
    {
        bool variable = false;
        for (int n = 0; n < N; ++n)
            variable = variable || etages[n].masque != 0;
        if (variable)
            filtrerGroupe<N, true, stereo> (etages, travail, debut, fin);
        else
            filtrerGroupe<N, false, stereo> (etages, travail, debut, fin);
    }

    // A run of sections, three at a time: with more, their states and coefficients no longer
    // fit in the processor's registers and the gain is lost (measured).
    template <bool stereo>
    void filtrerSuite (const Etage* etages, int nombre, std::vector<double>* travail, int debut, int fin)
    {
        for (; nombre >= 3; nombre -= 3, etages += 3)
            filtrerGroupe<3, stereo> (etages, travail, debut, fin);
        if (nombre == 2)
            filtrerGroupe<2, stereo> (etages, travail, debut, fin);
        else if (nombre == 1)
            filtrerGroupe<1, stereo> (etages, travail, debut, fin);
    }

} // namespace

void Moteur::preparer (double tauxEchantillonnage, int tailleBloc, int nombreCanaux)
{
    taux = interne::tauxValide (tauxEchantillonnage);
    blocMax = std::max (1, tailleBloc);
    canaux = nombreCanaux >= 2 ? 2 : 1;

    for (int n = 1; n <= 16; ++n)
        lissage[n] = 1.0 - std::exp (-n / (0.005 * taux));
    attaqueMorceau = 1.0 - std::exp (-16.0 / (0.005 * taux));
    relacheMorceau = 1.0 - std::exp (-16.0 / (0.1 * taux));

    for (int c = 0; c < 2; ++c)
    {
        travail[c].assign (static_cast<size_t> (blocMax), 0.0);
        laterale[c].assign (static_cast<size_t> (blocMax), 0.0);
    }

    for (auto& d : dynamiques)
        d = Dynamique {};

    Parametres p[9];
    const double v = interne::cibles (Reglages {}, taux, p);
    for (int i = 0; i < 9; ++i)
    {
        auto& s = sections[i];
        s = Section {};
        s.type = interne::TYPES[i];
        s.actuel = s.cible = p[i];
        recalculer (s);
    }

    volumeActuel = volumeCible = v;
    volumeLineaire = lineaire (volumeActuel);
    volumeEnMouvement = false;
    phaseMorceau = 0;
    aCaler = true;
}

void Moteur::reinitialiser()
{
    for (auto& s : sections)
        for (int c = 0; c < 2; ++c)
            s.ic1[c] = s.ic2[c] = 0.0;

    for (auto& d : dynamiques)
    {
        d.energie = d.enveloppe = 0.0;
        for (int c = 0; c < 2; ++c)
            d.lateraleIc1[c] = d.lateraleIc2[c] = 0.0;
    }

    phaseMorceau = 0;
    aCaler = true;
}

void Moteur::traiter (float* const* canauxAudio, int nombreCanaux, int nombreEchantillons, const Reglages& reglages)
{
    if (canauxAudio == nullptr || nombreCanaux <= 0 || nombreEchantillons <= 0 || travail[0].empty())
        return;

    // The state holds two channels: any further ones are not ours to touch.
    const int nc = std::min (nombreCanaux, 2);
    for (int c = 0; c < nc; ++c)
        if (canauxAudio[c] == nullptr)
            return;

    prendreCibles (reglages);

    if (aCaler)
        caler();
    else
        for (int b = 0; b < 3; ++b)
            if (dynamiques[b].dosageCible > 0.0 && ! dynamiques[b].enCours)
            {
                auto& s = sections[3 + b];
                demarrerDynamique (s, dynamiques[b], dynamiqueSeule ? 0.0 : s.actuel.gainDb);
                dynamiques[b].jeuPrecedent = dynamiques[b].jeuNouveau = Jeu { s.g, s.k, s.m0, s.m1, s.m2 };
            }

    if (auRepos())
    {
        phaseMorceau = (phaseMorceau + nombreEchantillons % 16) % 16;
        return;
    }

    for (int fait = 0; fait < nombreEchantillons;)
    {
        const int longueur = std::min (nombreEchantillons - fait, blocMax);

        for (int c = 0; c < nc; ++c)
            std::copy (canauxAudio[c] + fait, canauxAudio[c] + fait + longueur, travail[c].begin());

        traiterSousBloc (longueur, nc);

        for (int c = 0; c < nc; ++c)
            std::transform (travail[c].begin(), travail[c].begin() + longueur, canauxAudio[c] + fait,
                            [] (double v) { return static_cast<float> (v); });

        fait += longueur;
    }
}

void Moteur::prendreCibles (const Reglages& reglages)
{
    Parametres p[9];
    double volume = interne::cibles (reglages, taux, p);

    if (dynamiqueSeule)
    {
        p[0].dosage = p[1].dosage = p[7].dosage = p[8].dosage = 0.0;
        p[2].gainDb = p[6].gainDb = 0.0;
        for (int b = 0; b < 3; ++b)
            if (! reglages.cloches[b].dynamique)
                p[3 + b].gainDb = 0.0;
        volume = 0.0;
    }

    for (int i = 0; i < 9; ++i)
    {
        auto& s = sections[i];
        if (! differe (p[i], s.cible))
            continue;

        s.cible = p[i];
        if (interne::enMarche (s.type, s.actuel) || interne::enMarche (s.type, s.cible))
        {
            s.enMouvement = s.enService = true;
        }
        else
        {
            // Off before and after: nothing to hear, so no glide.
            s.actuel = s.cible;
            s.enMouvement = false;
            recalculer (s);
        }
    }

    for (int b = 0; b < 3; ++b)
    {
        dynamiques[b].dosageCible = reglages.cloches[b].dynamique ? 1.0 : 0.0;
        dynamiques[b].seuilCible = interne::limiter (reglages.cloches[b].seuil, -60.0, 0.0, -30.0);
    }

    if (! (volume == volumeCible))
    {
        volumeCible = volume;
        volumeEnMouvement = true;
    }
}

void Moteur::caler()
{
    for (auto& s : sections)
    {
        s.actuel = s.cible;
        s.enMouvement = false;
        recalculer (s);
    }

    volumeActuel = volumeCible;
    volumeLineaire = lineaire (volumeActuel);
    volumeEnMouvement = false;

    for (int b = 0; b < 3; ++b)
    {
        auto& d = dynamiques[b];
        d.dosageActuel = d.dosageCible;
        d.enCours = false;
        if (d.dosageCible > 0.0)
        {
            auto& s = sections[3 + b];
            demarrerDynamique (s, d, 0.0);
            poserJeu (s, interne::jeuCloche (geometrie (s), 0.0));
            d.jeuPrecedent = d.jeuNouveau = Jeu { s.g, s.k, s.m0, s.m1, s.m2 };
        }
    }

    aCaler = false;
}

void Moteur::poserJeu (Section& s, const Jeu& jeu) const
{
    s.g = jeu.g;
    s.k = jeu.k;
    s.m0 = jeu.m0;
    s.m1 = jeu.m1;
    s.m2 = jeu.m2;
    const auto d = interne::deriver (jeu.g, jeu.k);
    s.a1 = d.a1;
    s.a2 = d.a2;
    s.a3 = d.a3;
}

const interne::Geometrie& Moteur::geometrie (Section& s) const
{
    if (! interne::aJour (s.geometrie, s.actuel))
        s.geometrie = interne::geometrie (s.actuel, taux);
    return s.geometrie;
}

void Moteur::recalculer (Section& s) const
{
    poserJeu (s, interne::coefficients (s.type, s.actuel, geometrie (s)));
    s.enService = interne::enMarche (s.type, s.actuel);
    if (interne::valeurMarche (s.type, s.actuel) == 0.0)
        for (int c = 0; c < 2; ++c)
            s.ic1[c] = s.ic2[c] = 0.0;
}

bool Moteur::auRepos() const
{
    if (volumeEnMouvement || volumeLineaire != 1.0)
        return false;
    for (const auto& s : sections)
        if (s.enService || s.enMouvement)
            return false;
    for (const auto& d : dynamiques)
        if (d.enCours)
            return false;
    return true;
}

void Moteur::traiterSousBloc (int longueur, int nc)
{
    const bool ecoute = dynamiques[0].enCours || dynamiques[1].enCours || dynamiques[2].enCours;
    if (ecoute)
        for (int c = 0; c < nc; ++c)
            std::copy (travail[c].begin(), travail[c].begin() + longueur, laterale[c].begin());

    // Running dynamic bells cut the cascade into runs of static and gliding sections.
    int premiere = 0;
    for (int i = 3; i <= 5; ++i)
    {
        auto& d = dynamiques[i - 3];
        if (! d.enCours)
            continue;
        appliquerSuite (premiere, i, 0, longueur, nc);
        const int reprise = cheminDynamique (sections[i], d, longueur, nc);
        appliquerSuite (i, i + 1, reprise, longueur, nc);
        premiere = i + 1;
    }
    appliquerSuite (premiere, 9, 0, longueur, nc);

    for (auto& s : sections)
        for (int c = 0; c < 2; ++c)
            interne::vider (s.ic1[c], s.ic2[c]);

    appliquerVolume (longueur, nc);
    phaseMorceau = (phaseMorceau + longueur) % 16;
}

void Moteur::appliquerSuite (int premiere, int derniere, int debut, int fin, int nc)
{
    interne::Morceau morceaux[9];
    Etage etages[9];
    bool arrives[9] = {};

    for (int i = debut; i < fin;)
    {
        // A glide moves once per chunk of 16 samples, counted from where this run starts.
        bool glisse = false;
        for (int n = premiere; n < derniere; ++n)
            glisse = glisse || sections[n].enMouvement;
        const int m = glisse ? std::min (16, fin - i) : fin - i;

        int nombre = 0;
        for (int n = premiere; n < derniere; ++n)
        {
            auto& s = sections[n];
            auto& e = morceaux[n];
            if (s.enMouvement)
            {
                const Jeu ancien { s.g, s.k, s.m0, s.m1, s.m2 };
                arrives[n] = interne::glisser (s.actuel, s.cible, lissage[m]);
                const Jeu nouveau = interne::coefficients (s.type, s.actuel, geometrie (s));
                poserJeu (s, nouveau);
                interne::interpolerMorceau (ancien, nouveau, m, e);
                etages[nombre++] = { &s, &e, -1 };
            }
            else if (s.enService)
            {
                e.a1[0] = s.a1;
                e.a2[0] = s.a2;
                e.a3[0] = s.a3;
                e.m0[0] = s.m0;
                e.m1[0] = s.m1;
                e.m2[0] = s.m2;
                etages[nombre++] = { &s, &e, 0 };
            }
        }

        if (nc == 2)
            filtrerSuite<true> (etages, nombre, travail, i, i + m);
        else
            filtrerSuite<false> (etages, nombre, travail, i, i + m);
        i += m;

        for (int n = premiere; n < derniere; ++n)
            if (arrives[n])
            {
                arrives[n] = false;
                sections[n].enMouvement = false;
                recalculer (sections[n]);
            }
    }
}

void Moteur::appliquerVolume (int longueur, int nc)
{
    int i = 0;
    for (; i < longueur && volumeEnMouvement; ++i)
    {
        volumeEnMouvement = ! interne::approcher (volumeActuel, volumeCible, lissage[1], 1e-5);
        volumeLineaire = lineaire (volumeActuel);
        for (int c = 0; c < nc; ++c)
            travail[c][static_cast<size_t> (i)] *= volumeLineaire;
    }

    if (volumeLineaire != 1.0)
        for (int c = 0; c < nc; ++c)
            for (int j = i; j < longueur; ++j)
                travail[c][static_cast<size_t> (j)] *= volumeLineaire;
}

} // namespace quorvane
