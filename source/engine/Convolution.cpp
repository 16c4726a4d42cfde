#include "engine/Convolution.h"

#include "engine/NoyauxConvolution.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{

namespace
{

int ordreDe (int n)
{
    int ordre = 0;
    while ((1 << ordre) < n)
        ++ordre;
    return ordre;
}

// The cost model behind the choice of levels, in nanoseconds per stereo sample, as measured
// with FFTW on a recent x86 processor: a level's four transforms of B complex points every B
// samples, with their preparation and bookkeeping, cost about the same whatever B up to 2048,
// and more beyond, where they no longer fit the first-level cache; a partition's products
// cost twice as much once the level's spectra no longer fit it either.
double coutNiveau (int bloc, int partitions)
{
    const double transformees = 4.5 + (bloc > 2048 ? 1.6 * std::log2 (bloc / 2048.0) : 0.0);
    const double octets = 24.0 * partitions * bloc;
    return transformees + partitions * (octets <= 32768.0 ? 0.13 : 0.25);
}

} // namespace

// The first level has blocks of `blocTete` and starts at tap `blocTete`. Each later level
// of block B starts at tap 2B, where the previous one stops, and the last runs to the end.
// No block exceeds a sixteenth of the filter (beyond the first level): the coarsest block
// bounds how long a new filter waits before its cross-fade. Among those layouts, the one
// the cost model finds cheapest.
std::vector<int> Convolution::blocsNiveaux (int longueur)
{
    if (longueur <= blocTete)
        return {};

    std::vector<int> candidats;
    for (int bloc = 2 * blocTete; bloc <= longueur / 16; bloc *= 2)
        candidats.push_back (bloc);

    std::vector<int> meilleurs { blocTete };
    double moindre = 0.0;
    for (unsigned masque = 0; masque < (1u << candidats.size()); ++masque)
    {
        std::vector<int> blocs { blocTete };
        for (size_t i = 0; i < candidats.size(); ++i)
            if ((masque >> i) & 1u)
                blocs.push_back (candidats[i]);

        double cout = 0.0;
        for (size_t j = 0; j < blocs.size(); ++j)
        {
            const int debut = j == 0 ? blocTete : 2 * blocs[j];
            const int fin = j + 1 < blocs.size() ? 2 * blocs[j + 1] : longueur;
            cout += coutNiveau (blocs[j], (fin - debut + blocs[j] - 1) / blocs[j]);
        }
        if (masque == 0 || cout < moindre)
        {
            moindre = cout;
            meilleurs = blocs;
        }
    }
    return meilleurs;
}

void Convolution::preparer (int taille, int canaux, int duree)
{
    longueur = std::max (1, taille);
    nombreCanaux = canaux >= 2 ? 2 : 1;
    fondu = std::max (1, duree);
    tailleTete = std::min (longueur, blocTete);

    const auto blocs = blocsNiveaux (longueur);
    niveaux.clear();
    niveaux.resize (blocs.size());
    tailleSpectres = 0;
    for (size_t j = 0; j < blocs.size(); ++j)
    {
        auto& niveau = niveaux[j];
        const int bloc = blocs[j];
        const int fin = j + 1 < blocs.size() ? 2 * blocs[j + 1] : longueur;
        niveau.bloc = bloc;
        niveau.debut = j == 0 ? blocTete : 2 * bloc;
        niveau.partitions = (fin - niveau.debut + bloc - 1) / bloc;
        niveau.periode = bloc / blocTete;
        // About one step of products per tick, in whole bands.
        niveau.tranches = std::min (niveau.periode, bloc / noyaux::bande);
        niveau.decalage = tailleSpectres;
        niveau.transformee = std::make_unique<TransformeeComplexe> (ordreDe (bloc));
        tailleSpectres += static_cast<size_t> (niveau.partitions) * 2 * static_cast<size_t> (bloc);

        niveau.cosinus.resize (static_cast<size_t> (bloc));
        niveau.sinus.resize (static_cast<size_t> (bloc));
        for (int k = 0; k < bloc; ++k)
        {
            const double angle = std::acos (-1.0) * k / bloc;
            niveau.cosinus[static_cast<size_t> (k)] = static_cast<float> (std::cos (angle));
            niveau.sinus[static_cast<size_t> (k)] = static_cast<float> (-std::sin (angle));
        }

        niveau.entrees.assign (static_cast<size_t> (niveau.partitions * 2 * bloc * nombreCanaux), 0.0f);
        for (int s = 0; s < 2; ++s)
        {
            // One float more: the inverse's preparation reads one past the last spectrum.
            niveau.sommes[s].assign (static_cast<size_t> (2 * bloc * nombreCanaux + 16), 0.0f);
            niveau.avance.assign (niveau.sommes[s].size(), 0.0f);
            // The direct form reads up to 63 samples past a segment.
            for (auto& parite : niveau.sorties[s])
                for (int c = 0; c < nombreCanaux; ++c)
                    parite[c].assign (static_cast<size_t> (bloc + blocTete), 0.0f);
        }
    }
    sortiesNiveaux.assign (4 * niveaux.size(), nullptr);

    const int plusGrand = niveaux.empty() ? blocTete : niveaux.back().bloc;
    tailleAnneau = 4 * plusGrand;
    for (int c = 0; c < nombreCanaux; ++c)
    {
        // The direct form reads up to 63 samples past the newest one.
        anneaux[c].assign (static_cast<size_t> (2 * tailleAnneau + blocTete), 0.0f);
        for (auto& parCanal : segments)
            parCanal[c].assign (2 * blocTete, 0.0f);
    }
    signal.assign (static_cast<size_t> (2 * plusGrand + 32), 0.0f);
    spectre.assign (static_cast<size_t> (2 * plusGrand + 32), 0.0f);

    filtres[0].reset();
    filtres[1].reset();
    courant = 0;
    reinitialiser();
}

std::unique_ptr<Convolution::Filtre> Convolution::creerFiltre() const
{
    auto filtre = std::make_unique<Filtre>();
    filtre->tete.assign (blocTete, 0.0f);
    filtre->spectres.assign (tailleSpectres, 0.0f);
    return filtre;
}

void Convolution::transformer (const float* taps, int nombre, Filtre& filtre) const
{
    filtre.tete.assign (blocTete, 0.0f);
    filtre.spectres.assign (tailleSpectres, 0.0f);
    const int disponibles = taps == nullptr ? 0 : std::clamp (nombre, 0, longueur);

    std::copy (taps, taps + std::min (disponibles, tailleTete), filtre.tete.data());

    TamponAligne reel (signal.size()), bins (spectre.size());
    for (const auto& niveau : niveaux)
    {
        const int bloc = niveau.bloc;
        const size_t pas = static_cast<size_t> (niveau.partitions * 2 * noyaux::bande);
        for (int p = 0; p < niveau.partitions; ++p)
        {
            const int debut = niveau.debut + p * bloc;
            const int fin = std::min (debut + bloc, disponibles);
            if (fin <= debut)
                break;

            std::fill (reel.begin(), reel.begin() + 2 * bloc, 0.0f);
            std::copy (taps + debut, taps + fin, reel.data());
            niveau.transformee->directe (reel.data(), bins.data());
            float* partition = filtre.spectres.data() + niveau.decalage + static_cast<size_t> (p * 2 * noyaux::bande);
            noyaux::versReel (bins.data(), niveau.cosinus.data(), niveau.sinus.data(), bloc, partition, pas);

            // The inverse transform is unscaled: the filter carries its 1 / 2B.
            const float echelle = 0.5f / static_cast<float> (bloc);
            for (int b = 0; b < bloc / noyaux::bande; ++b)
                for (int i = 0; i < 2 * noyaux::bande; ++i)
                    partition[static_cast<size_t> (b) * pas + static_cast<size_t> (i)] *= echelle;
        }
    }
}

bool Convolution::peutCharger() const noexcept
{
    return filtres[courant] == nullptr || ! enTransition;
}

bool Convolution::charger (std::unique_ptr<Filtre>& filtre) noexcept
{
    if (filtre == nullptr || filtre->spectres.size() != tailleSpectres || filtre->tete.size() != blocTete
        || ! peutCharger())
        return false;

    courant = 1 - courant;
    filtres[courant].swap (filtre);

    // Before any input both outputs are silence: the first filter, or the first after a
    // reset, needs no fade. Otherwise the coarsest level computes a block ahead: the new
    // filter reaches every level by the second of its block boundaries from now.
    if (temps > 0 && filtres[1 - courant] != nullptr)
    {
        const int plusGrand = niveaux.empty() ? blocTete : niveaux.back().bloc;
        enTransition = true;
        debutFondu = (temps / plusGrand + 2) * plusGrand;
        finFondu = debutFondu + fondu;
    }
    return true;
}

void Convolution::reinitialiser() noexcept
{
    for (auto& niveau : niveaux)
    {
        std::fill (niveau.entrees.begin(), niveau.entrees.end(), 0.0f);
        for (int s = 0; s < 2; ++s)
        {
            std::fill (niveau.sommes[s].begin(), niveau.sommes[s].end(), 0.0f);
            for (auto& parite : niveau.sorties[s])
                for (auto& sortie : parite)
                    std::fill (sortie.begin(), sortie.end(), 0.0f);
        }
        niveau.slotAvance = -1;
        // The block that ends at time 0 is silence: its work is done.
        niveau.fin = 0;
        niveau.nombreCibles = 0;
        niveau.pas = 0;
        niveau.pasTotal = 0;
    }
    for (auto& anneau : anneaux)
        std::fill (anneau.begin(), anneau.end(), 0.0f);
    ecriture = 0;
    temps = 0;
    enTransition = false;
}

void Convolution::traiter (float* const* canaux, int nombre, int n) noexcept
{
    if (canaux == nullptr || n <= 0 || filtres[courant] == nullptr)
        return;

    const int actifs = std::clamp (nombre, 0, nombreCanaux);
    for (int fait = 0; fait < n;)
    {
        const int longueurSegment = std::min (n - fait, blocTete - static_cast<int> (temps % blocTete));
        segment (canaux, actifs, fait, longueurSegment);
        fait += longueurSegment;
        temps += longueurSegment;

        if (temps % blocTete == 0)
            tic();
        if (enTransition && temps >= finFondu)
            enTransition = false;
    }
}

const float* Convolution::historique (int canal, std::int64_t recul) const noexcept
{
    return anneaux[canal].data() + ecriture + tailleAnneau - recul;
}

void Convolution::segment (float* const* canaux, int actifs, int depart, int n) noexcept
{
    const int premiers = std::min (n, tailleAnneau - ecriture);
    for (int c = 0; c < nombreCanaux; ++c)
    {
        float* anneau = anneaux[c].data();
        for (float* copie : { anneau, anneau + tailleAnneau })
        {
            if (c < actifs)
            {
                const float* x = canaux[c] + depart;
                std::copy (x, x + premiers, copie + ecriture);
                std::copy (x + premiers, x + n, copie);
            }
            else
            {
                std::fill (copie + ecriture, copie + ecriture + premiers, 0.0f);
                std::fill (copie, copie + n - premiers, 0.0f);
            }
        }
    }
    ecriture = (ecriture + n) & (tailleAnneau - 1);

    if (actifs == 0)
        return;

    int cibles[2];
    int nombreCibles = 0;
    if (! enTransition || temps >= debutFondu)
        cibles[nombreCibles++] = courant;
    if (enTransition && temps < finFondu)
        cibles[nombreCibles++] = 1 - courant;

    const float* x[] = { historique (0, n), historique (actifs - 1, n) };
    const float* tetes[2];
    float* y[4];
    for (int k = 0; k < nombreCibles; ++k)
    {
        tetes[k] = filtres[cibles[k]]->tete.data();
        y[2 * k] = segments[cibles[k]][0].data();
        y[2 * k + 1] = segments[cibles[k]][actifs - 1].data();
    }
    // The levels' outputs for this segment join the direct form's.
    const int nombreNiveaux = static_cast<int> (niveaux.size());
    for (int k = 0; k < nombreCibles; ++k)
        for (int c = 0; c < actifs; ++c)
            for (int j = 0; j < nombreNiveaux; ++j)
            {
                const auto& niveau = niveaux[static_cast<size_t> (j)];
                const int parite = niveau.periode == 1 ? 0 : static_cast<int> ((temps / niveau.bloc) & 1);
                sortiesNiveaux[static_cast<size_t> ((2 * k + c) * nombreNiveaux + j)]
                    = niveau.sorties[cibles[k]][parite][c].data() + temps % niveau.bloc;
            }
    noyaux::direct (y, x, actifs, tetes, nombreCibles, sortiesNiveaux.data(), nombreNiveaux, n);

    for (int c = 0; c < actifs; ++c)
    {
        float* sortie = canaux[c] + depart;
        const float* nouveau = segments[cibles[0]][c].data();
        if (nombreCibles == 1)
        {
            std::copy (nouveau, nouveau + n, sortie);
            continue;
        }
        const float* ancien = segments[cibles[1]][c].data();
        for (int i = 0; i < n; ++i)
        {
            const double g = std::clamp ((static_cast<double> (temps + i - debutFondu) + 0.5) / fondu, 0.0, 1.0);
            sortie[i] = ancien[i] + static_cast<float> (g) * (nouveau[i] - ancien[i]);
        }
    }
}

void Convolution::tic() noexcept
{
    for (auto& niveau : niveaux)
    {
        const int rang = static_cast<int> ((temps / blocTete) % niveau.periode);
        if (rang == 0)
            commencer (niveau);
        avancer (niveau, (rang + 1) * niveau.pasTotal / niveau.periode);
    }
}

void Convolution::commencer (Niveau& niveau) noexcept
{
    // A level of period 1 fills the block starting now; the others the block after it.
    const std::int64_t debutSortie = niveau.periode == 1 ? temps : temps + niveau.bloc;
    niveau.fin = temps;
    niveau.nombreCibles = 0;
    if (! enTransition || debutSortie + niveau.bloc > debutFondu)
        niveau.cibles[niveau.nombreCibles++] = courant;
    if (enTransition && debutSortie < finFondu)
        niveau.cibles[niveau.nombreCibles++] = 1 - courant;
    niveau.pas = 0;
    niveau.pasTotal = nombreCanaux + niveau.tranches + niveau.nombreCibles * nombreCanaux;

    const bool seul = niveau.nombreCibles == 1 && niveau.partitions > 1;
    niveau.etape = ! seul ? 0 : (niveau.slotAvance == niveau.cibles[0] ? 2 : 1);
    niveau.slotAvance = niveau.etape == 1 ? niveau.cibles[0] : -1;
}

// The work of one block, step by step: one forward transform per channel, then the
// products band by band for every filter, then one inverse per filter and channel.
void Convolution::avancer (Niveau& niveau, int jusqua) noexcept
{
    const int bloc = niveau.bloc;
    const int recente = static_cast<int> ((niveau.fin / bloc) % niveau.partitions);
    const size_t fiche = static_cast<size_t> (2 * noyaux::bande * nombreCanaux);

    for (; niveau.pas < jusqua; ++niveau.pas)
    {
        const int pas = niveau.pas;
        if (pas < nombreCanaux)
        {
            // The history is aligned at block boundaries: the transform reads it in place.
            niveau.transformee->directe (historique (pas, temps - niveau.fin + 2 * bloc), spectre.data());
            noyaux::versReel (spectre.data(), niveau.cosinus.data(), niveau.sinus.data(), bloc,
                              niveau.entrees.data() + static_cast<size_t> (recente) * fiche + static_cast<size_t> (pas * 2 * noyaux::bande),
                              static_cast<size_t> (niveau.partitions) * fiche);
        }
        else if (pas < nombreCanaux + niveau.tranches)
        {
            const int tranche = pas - nombreCanaux;
            const int bandes = bloc / noyaux::bande;
            float* sommes[2];
            const float* spectres[2];
            for (int k = 0; k < niveau.nombreCibles; ++k)
            {
                sommes[k] = niveau.sommes[niveau.cibles[k]].data();
                spectres[k] = filtres[niveau.cibles[k]]->spectres.data() + niveau.decalage;
            }
            const float* avance = niveau.avance.data();
            noyaux::produits (sommes, spectres, niveau.nombreCibles, niveau.etape == 2 ? &avance : nullptr,
                              niveau.etape == 1 ? niveau.avance.data() : nullptr, niveau.entrees.data(), recente,
                              niveau.partitions, niveau.etape == 2 ? 1 : niveau.partitions, bloc, nombreCanaux,
                              tranche * bandes / niveau.tranches, (tranche + 1) * bandes / niveau.tranches);
        }
        else
        {
            const int q = pas - nombreCanaux - niveau.tranches;
            const int cible = niveau.cibles[q / nombreCanaux];
            const int c = q % nombreCanaux;
            const int parite = niveau.periode == 1 ? 0 : static_cast<int> ((niveau.fin / bloc + 1) & 1);
            const float* somme = niveau.sommes[cible].data() + static_cast<size_t> (2 * c * bloc);
            noyaux::depuisReel (somme, somme + bloc, niveau.cosinus.data(), niveau.sinus.data(), bloc, signal.data());
            niveau.transformee->inverse (signal.data(), spectre.data());
            // Overlap-save: the second half holds the block's output.
            std::copy (spectre.data() + bloc, spectre.data() + 2 * bloc, niveau.sorties[cible][parite][c].data());
        }
    }
}

} // namespace quorvane
