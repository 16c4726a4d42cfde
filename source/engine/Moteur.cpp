#include "engine/Moteur.h"

#include "engine/Limites.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    }
    // Whole cache lines, so that the filters' loads never straddle two.
    annonces.assign (interne::Chaine::tailleAnnonces + 8, 0.0);
    const auto adresse = reinterpret_cast<std::uintptr_t> (annonces.data());
    chaine.annonces = annonces.data() + (64 - adresse % 64) % 64 / sizeof (double);
    traduits = false;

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
    lateralesValides = false;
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
    lateralesValides = false;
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
        float* const audio[2] = { canauxAudio[0] + fait, nc == 2 ? canauxAudio[1] + fait : nullptr };
        fait += traiterSousBloc (audio, longueur, nc);
    }
}

void Moteur::prendreCibles (const Reglages& reglages)
{
    // The same settings as the last block's leave every target where it is.
    if (traduits && interne::identiques (reglages, reglagesTraduits) && dynamiqueSeule == traduitsSeuls)
        return;
    volumeTraduit = interne::cibles (reglages, taux, ciblesTraduites, logarithmes);
    reglagesTraduits = reglages;
    traduitsSeuls = dynamiqueSeule;
    traduits = true;

    // With the dynamic part alone, the cuts, shelves, static bells and volume are left out.
    const double volume = dynamiqueSeule ? 0.0 : volumeTraduit;
    for (int i = 0; i < 9; ++i)
    {
        Parametres p = ciblesTraduites[i];
        if (dynamiqueSeule)
        {
            if (i == 0 || i == 1 || i == 7 || i == 8)
                p.dosage = 0.0;
            else if (i == 2 || i == 6 || ! reglages.cloches[i - 3].dynamique)
                p.gainDb = 0.0;
        }

        auto& s = sections[i];
        if (! differe (p, s.cible))
            continue;

        s.cible = p;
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

// A glide of the frequency alone (a cut's, a shelf's) needs no new Q, and the other way round.
const interne::Geometrie& Moteur::geometrie (Section& s) const
{
    auto& geo = s.geometrie;
    if (! (geo.log2Q == s.actuel.log2Q))
    {
        geo.q = std::exp2 (s.actuel.log2Q);
        geo.log2Q = s.actuel.log2Q;
    }
    if (! (geo.log2Freq == s.actuel.log2Freq))
    {
        geo.f = std::exp2 (s.actuel.log2Freq);
        geo.g0 = std::tan (interne::pi * geo.f / taux);
        geo.log2Freq = s.actuel.log2Freq;
    }
    return geo;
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

// The filters and the dynamic bells' side chains read the host's samples. While the volume
// holds still the filters write the cascade's output back into them, scaled; while it glides
// they write it into `travail`, and the volume scales it on the way back.
int Moteur::traiterSousBloc (float* const* audio, int longueur, int nc)
{
    const bool ecoute = dynamiques[0].enCours || dynamiques[1].enCours || dynamiques[2].enCours;

    auto& ch = chaine;
    ch.nombre = 0;
    ch.entreeGauche = audio[0];
    ch.entreeDroite = nc == 2 ? audio[1] : audio[0];
    ch.gauche = travail[0].data();
    ch.droite = nc == 2 ? travail[1].data() : ch.gauche;
    ch.longueur = longueur;
    ch.stereo = nc == 2;
    ch.parVecteur = noyaux->sections;

    int enService[9];
    int nombre = 0;
    unsigned variables = 0; // bit n: the n-th section in service is variable
    for (int i = 0; i < 9; ++i)
    {
        const auto& s = sections[i];
        const bool dynamique = i >= 3 && i <= 5 && dynamiques[i - 3].enCours;
        if (dynamique || s.enMouvement || s.enService)
        {
            variables |= (dynamique || s.enMouvement ? 1u : 0u) << nombre;
            enService[nombre++] = i;
        }
    }
    const bool variable = variables != 0;

    // Pass-through sections ahead of the others shift them in the vectors, so that as few
    // vectors as possible hold a section read sample by sample.
    const int avance = variable ? avanceOptimale (variables, nombre) : 0;
    for (int q = 0; q < avance; ++q)
    {
        for (int c = 0; c < 2; ++c)
            passants[q][0][c] = passants[q][1][c] = 0.0;
        auto& e = ch.etages[q];
        e.ic1 = passants[q][0];
        e.ic2 = passants[q][1];
        e.jeu = Jeu {};
        e.plancher = e.variable = e.complement = false;
        programmes[q].cours = Programme::fixe;
    }
    ch.nombre = avance + nombre;
    for (int n = 0; n < nombre; ++n)
    {
        const int i = enService[n];
        auto& s = sections[i];
        const bool dynamique = i >= 3 && i <= 5 && dynamiques[i - 3].enCours;
        auto& e = ch.etages[avance + n];
        e.ic1 = s.ic1;
        e.ic2 = s.ic2;
        e.jeu = Jeu { s.g, s.k, s.m0, s.m1, s.m2 };
        e.plancher = dynamique;
        e.complement = s.type == 1 || s.type == 4;
        e.variable = dynamique || s.enMouvement;

        auto& p = programmes[avance + n];
        p.cours = dynamique ? Programme::dynamique : s.enMouvement ? Programme::glisse : Programme::fixe;
        p.section = i;
        p.fin = 0;
        p.arrive = false;
    }

    // The filters read each sample before they write the output of an earlier one, so they can
    // work in place on the host's samples.
    const bool enPlace = ! volumeEnMouvement && ch.nombre > 0;
    ch.sortieGauche = enPlace ? audio[0] : nullptr;
    ch.sortieDroite = enPlace ? audio[nc == 2 ? 1 : 0] : nullptr;
    ch.volume = volumeLineaire;

    if (ch.nombre == 0)
    {
        for (int c = 0; c < nc; ++c)
            std::copy (audio[c], audio[c] + longueur, travail[c].begin());
    }
    else if (! variable)
    {
        noyaux->fixe (ch);
    }
    else
    {
        if (ecoute)
            ouvrirEcoute();
        ch.ouvrir();
        // Each tranche's chunks are announced before the filters reach its samples.
        for (int debut = 0; debut < longueur; debut += interne::tranche)
        {
            const int fin = std::min (debut + interne::tranche, longueur);
            if (ecoute)
                ecouter (ch.nombre, debut, fin);
            ecrire (fin, longueur);
            // Once every glide has settled, the sub-block ends with this tranche: the rest
            // of the block runs on fixed coefficients, at a fraction of the cost.
            if (! ecoute && fin < longueur && ! glissadesRestantes (avance))
                longueur = ch.longueur = fin;
            noyaux->variable (ch, debut, fin == longueur ? longueur + ch.nombre - 1 : fin);
        }
        ch.fermer();
    }

    for (int q = avance; q < ch.nombre && variable; ++q)
    {
        auto& p = programmes[q];
        auto& s = sections[p.section];
        // A glide that reached its target with the sub-block's last chunk ends here, as it
        // would have at the next chunk.
        if (p.cours == Programme::glisse && p.arrive && p.fin == longueur)
        {
            s.enMouvement = false;
            recalculer (s);
        }
        // A section that switched off during the sub-block starts again from silence.
        else if (p.cours == Programme::eteinte)
        {
            for (int c = 0; c < 2; ++c)
                s.ic1[c] = s.ic2[c] = 0.0;
        }
    }

    if (ecoute)
        fermerEcoute();

    if (! enPlace)
        appliquerVolume (audio, longueur, nc);
    phaseMorceau = (phaseMorceau + longueur) % 16;
    return longueur;
}

bool Moteur::glissadesRestantes (int avance) const
{
    for (int q = avance; q < chaine.nombre; ++q)
        if (programmes[q].cours == Programme::glisse)
            return true;
    return false;
}

int Moteur::avanceOptimale (unsigned variables, int nombre) const
{
    // Sections per vector: 1, 2 or 4, so shifts stand for divisions.
    const int p = noyaux->sections;
    const int decalage = p >> 1;
    const unsigned vecteur = (1u << p) - 1;
    const int places = ((nombre + p - 1) >> decalage) << decalage; // lanes of the vectors needed
    int meilleure = 0, moins = nombre + 1;
    for (int avance = 0; avance < p && avance + nombre <= places; ++avance)
    {
        int vecteurs = 0;
        for (unsigned lanes = variables << avance; lanes != 0; lanes >>= p)
            vecteurs += (lanes & vecteur) != 0 ? 1 : 0;
        if (vecteurs < moins)
        {
            moins = vecteurs;
            meilleure = avance;
        }
    }
    return meilleure;
}

// The parameters move once per chunk, the coefficients glide across it. The tranche's glides
// move first, section after section, and their coefficients then come out side by side.
void Moteur::ecrire (int fin, int longueur)
{
    struct Morceau
    {
        int q, j, diviseur; // diviseur 0: the glide arrived at sample j
    };
    Morceau morceaux[interne::Mesures::nombreMax];
    int nombre = 0, mesures = 0;

    for (int q = 0; q < chaine.nombre; ++q)
    {
        auto& p = programmes[q];
        if (p.cours != Programme::glisse)
            continue;
        auto& s = sections[p.section];
        // Moved in registers through the section's chunks, each stored for the measures: copied
        // from the section after each move, the set would be read back in wider pieces than
        // the glide stored it in, and wait for the stores to land.
        Parametres actuel = s.actuel;
        for (int j = p.fin; j < fin; j = p.fin)
        {
            if (p.arrive)
            {
                // `arreter` settles how it runs on.
                morceaux[nombre++] = { q, j, 0 };
                p.cours = Programme::constante;
                break;
            }
            const int diviseur = std::min (16, longueur - j);
            p.arrive = interne::glisser (actuel, s.cible, lissage[diviseur]);
            parametresMorceaux[mesures++] = actuel;
            p.fin = j + diviseur;
            morceaux[nombre++] = { q, j, diviseur };
        }
        s.actuel = actuel;
    }
    if (nombre == 0)
        return;

    interne::Mesures m;
    noyaux->mesurer (parametresMorceaux, mesures, taux, m);

    for (int i = 0, k = 0; i < nombre; ++i)
    {
        const auto& morceau = morceaux[i];
        auto& s = sections[programmes[morceau.q].section];
        if (morceau.diviseur == 0)
        {
            // The glide reached its target with the previous chunk.
            s.enMouvement = false;
            recalculer (s);
            arreter (morceau.q, morceau.j);
            continue;
        }

        const auto& actuel = parametresMorceaux[k];
        auto& geo = s.geometrie;
        geo.log2Freq = actuel.log2Freq;
        geo.log2Q = actuel.log2Q;
        geo.f = m.f[k];
        geo.g0 = m.g0[k];
        geo.q = m.q[k];
        const Jeu de { s.g, s.k, s.m0, s.m1, s.m2 };
        const Jeu vers = interne::coefficients (s.type, actuel, geo, m.a[k]);
        ++k;
        poserJeu (s, vers);
        // The chunk's announcement holds until the next.
        chaine.annoncer (morceau.q, morceau.j, morceau.diviseur, morceau.j, de, vers);
    }
}

void Moteur::arreter (int q, int j)
{
    auto& p = programmes[q];
    const auto& s = sections[p.section];
    p.cours = s.enService ? Programme::constante : Programme::eteinte;
    const Jeu jeu = s.enService ? Jeu { s.g, s.k, s.m0, s.m1, s.m2 } : Jeu {};
    chaine.annoncer (q, j, 1, j, jeu, jeu);
}

void Moteur::appliquerVolume (float* const* audio, int longueur, int nc)
{
    int i = 0;
    for (; i < longueur && volumeEnMouvement; ++i)
    {
        volumeEnMouvement = ! interne::approcher (volumeActuel, volumeCible, lissage[1], 1e-5);
        volumeLineaire = lineaire (volumeActuel);
        for (int c = 0; c < nc; ++c)
            audio[c][i] = static_cast<float> (travail[c][static_cast<size_t> (i)] * volumeLineaire);
    }

    const double v = volumeLineaire;
    for (int c = 0; c < nc; ++c)
    {
        const double* const x = travail[c].data();
        float* const y = audio[c];
        if (v != 1.0)
            for (int j = i; j < longueur; ++j)
                y[j] = static_cast<float> (x[j] * v);
        else
            for (int j = i; j < longueur; ++j)
                y[j] = static_cast<float> (x[j]);
    }
}

} // namespace quorvane
