#include "engine/Convolution.h"

#include <algorithm>

namespace quorvane
{

namespace
{

// The two loops that carry the cost get a second build for the wider vectors of recent
// x86 processors, chosen when the library loads. Not under ThreadSanitizer: the loader runs
// the chooser before the sanitizer's runtime is up, and its instrumented code crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
 #define QUORVANE_VECTORISE __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define QUORVANE_VECTORISE
#endif

int ordreDe (int n)
{
    int ordre = 0;
    while ((1 << ordre) < n)
        ++ordre;
    return ordre;
}

// A spectrum of 2B points is kept as B real parts then B imaginary parts, the real
// Nyquist bin in the place of the (zero) imaginary part of bin 0: the products below
// then run over plain arrays.
void ranger (const float* bins, int bloc, float echelle, float* spectre)
{
    float* re = spectre;
    float* im = spectre + bloc;
    re[0] = bins[0] * echelle;
    im[0] = bins[2 * bloc] * echelle;
    for (int i = 1; i < bloc; ++i)
    {
        re[i] = bins[2 * i] * echelle;
        im[i] = bins[2 * i + 1] * echelle;
    }
}

void deranger (const float* spectre, int bloc, float* bins)
{
    const float* re = spectre;
    const float* im = spectre + bloc;
    bins[0] = re[0];
    bins[1] = 0.0f;
    bins[2 * bloc] = im[0];
    bins[2 * bloc + 1] = 0.0f;
    for (int i = 1; i < bloc; ++i)
    {
        bins[2 * i] = re[i];
        bins[2 * i + 1] = im[i];
    }
}

QUORVANE_VECTORISE void accumuler (float* somme, const float* entree, const float* filtre, int bloc) noexcept
{
    float* __restrict sr = somme;
    float* __restrict si = somme + bloc;
    const float* __restrict xr = entree;
    const float* __restrict xi = entree + bloc;
    const float* __restrict hr = filtre;
    const float* __restrict hi = filtre + bloc;

    sr[0] += xr[0] * hr[0];
    si[0] += xi[0] * hi[0];
    for (int i = 1; i < bloc; ++i)
    {
        const float a = xr[i], b = xi[i], c = hr[i], d = hi[i];
        sr[i] += a * c - b * d;
        si[i] += a * d + b * c;
    }
}

// y[i] = sum over m < taps of h[m] · x[i - m], for i < n.
QUORVANE_VECTORISE void direct (float* y, const float* x, const float* h, int taps, int n) noexcept
{
    std::fill (y, y + n, 0.0f);
    for (int m = 0; m < taps; ++m)
    {
        const float hm = h[m];
        const float* __restrict xm = x - m;
        float* __restrict ym = y;
        for (int i = 0; i < n; ++i)
            ym[i] += hm * xm[i];
    }
}

} // namespace

void Convolution::preparer (int taille, int canaux, int duree)
{
    longueur = std::max (1, taille);
    nombreCanaux = canaux >= 2 ? 2 : 1;
    fondu = std::max (1, duree);
    tailleTete = std::min (longueur, blocTete);

    // Each level stops where the next, four times coarser, may start (twice its block),
    // as long as that stays within the first eighth of the filter: the coarsest block
    // bounds how long a new filter waits before its cross-fade.
    niveaux.clear();
    tailleSpectres = 0;
    for (int bloc = blocTete, debut = blocTete; debut < longueur; bloc *= 4)
    {
        const int suivant = 4 * bloc;
        const int fin = 2 * suivant <= longueur / 8 ? 2 * suivant : longueur;

        auto& niveau = niveaux.emplace_back();
        niveau.bloc = bloc;
        niveau.debut = debut;
        niveau.partitions = (fin - debut + bloc - 1) / bloc;
        niveau.periode = debut == blocTete ? 1 : bloc / blocTete;
        niveau.decalage = tailleSpectres;
        niveau.transformee = std::make_unique<TransformeeReelle> (ordreDe (2 * bloc));
        tailleSpectres += static_cast<size_t> (niveau.partitions) * 2 * static_cast<size_t> (bloc);

        for (int c = 0; c < nombreCanaux; ++c)
        {
            niveau.entrees[c].assign (static_cast<size_t> (niveau.partitions * 2 * bloc), 0.0f);
            for (int s = 0; s < 2; ++s)
            {
                niveau.sommes[s][c].assign (static_cast<size_t> (2 * bloc), 0.0f);
                for (auto& parite : niveau.sorties[s])
                    parite[c].assign (static_cast<size_t> (bloc), 0.0f);
            }
        }
        debut = fin;
    }

    const int plusGrand = niveaux.empty() ? blocTete : niveaux.back().bloc;
    tailleAnneau = 4 * plusGrand;
    for (int c = 0; c < nombreCanaux; ++c)
    {
        anneaux[c].assign (static_cast<size_t> (2 * tailleAnneau), 0.0f);
        for (auto& parCanal : segments)
            parCanal[c].assign (blocTete, 0.0f);
    }
    reel.assign (static_cast<size_t> (2 * plusGrand), 0.0f);
    complexe.assign (static_cast<size_t> (4 * plusGrand), 0.0f);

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

    TamponAligne signal (reel.size()), spectre (complexe.size());
    for (const auto& niveau : niveaux)
    {
        const int bloc = niveau.bloc;
        for (int p = 0; p < niveau.partitions; ++p)
        {
            const int debut = niveau.debut + p * bloc;
            const int fin = std::min (debut + bloc, disponibles);
            if (fin <= debut)
                break;

            std::fill (signal.begin(), signal.begin() + 2 * bloc, 0.0f);
            std::copy (taps + debut, taps + fin, signal.data());
            niveau.transformee->directe (signal.data(), spectre.data());
            // The inverse transform is unscaled: the filter carries its 1 / 2B.
            ranger (spectre.data(), bloc, 0.5f / static_cast<float> (bloc),
                    filtre.spectres.data() + niveau.decalage + static_cast<size_t> (p * 2 * bloc));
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
        for (int c = 0; c < nombreCanaux; ++c)
        {
            std::fill (niveau.entrees[c].begin(), niveau.entrees[c].end(), 0.0f);
            for (int s = 0; s < 2; ++s)
            {
                std::fill (niveau.sommes[s][c].begin(), niveau.sommes[s][c].end(), 0.0f);
                for (auto& parite : niveau.sorties[s])
                    std::fill (parite[c].begin(), parite[c].end(), 0.0f);
            }
        }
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
    for (int c = 0; c < nombreCanaux; ++c)
    {
        float* anneau = anneaux[c].data();
        const int premiers = std::min (n, tailleAnneau - ecriture);
        for (int i = 0; i < n; ++i)
        {
            const float x = c < actifs ? canaux[c][depart + i] : 0.0f;
            const int j = i < premiers ? ecriture + i : i - premiers;
            anneau[j] = x;
            anneau[j + tailleAnneau] = x;
        }
    }
    ecriture = (ecriture + n) & (tailleAnneau - 1);

    int cibles[2];
    int nombreCibles = 0;
    if (! enTransition || temps >= debutFondu)
        cibles[nombreCibles++] = courant;
    if (enTransition && temps < finFondu)
        cibles[nombreCibles++] = 1 - courant;

    for (int k = 0; k < nombreCibles; ++k)
    {
        const int cible = cibles[k];
        const float* tete = filtres[cible]->tete.data();
        for (int c = 0; c < actifs; ++c)
        {
            float* __restrict y = segments[cible][c].data();
            direct (y, historique (c, n), tete, tailleTete, n);
            for (const auto& niveau : niveaux)
            {
                const int parite = niveau.periode == 1 ? 0 : static_cast<int> ((temps / niveau.bloc) & 1);
                const float* __restrict s = niveau.sorties[cible][parite][c].data() + temps % niveau.bloc;
                for (int i = 0; i < n; ++i)
                    y[i] += s[i];
            }
        }
    }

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
    niveau.pasTotal = nombreCanaux + niveau.partitions + niveau.nombreCibles * nombreCanaux;
}

// The work of one block, step by step: one forward transform per channel, then one
// partition at a time for every channel and filter, then one inverse per channel and filter.
void Convolution::avancer (Niveau& niveau, int jusqua) noexcept
{
    const int bloc = niveau.bloc;
    const size_t taillePartition = static_cast<size_t> (2 * bloc);
    const int recente = static_cast<int> ((niveau.fin / bloc) % niveau.partitions);

    for (; niveau.pas < jusqua; ++niveau.pas)
    {
        const int pas = niveau.pas;
        if (pas < nombreCanaux)
        {
            const float* x = historique (pas, temps - niveau.fin + 2 * bloc);
            std::copy (x, x + 2 * bloc, reel.data());
            niveau.transformee->directe (reel.data(), complexe.data());
            ranger (complexe.data(), bloc, 1.0f, niveau.entrees[pas].data() + static_cast<size_t> (recente) * taillePartition);
        }
        else if (pas < nombreCanaux + niveau.partitions)
        {
            const int p = pas - nombreCanaux;
            const int entree = (recente - p + niveau.partitions) % niveau.partitions;
            for (int k = 0; k < niveau.nombreCibles; ++k)
            {
                const int cible = niveau.cibles[k];
                const float* h = filtres[cible]->spectres.data() + niveau.decalage + static_cast<size_t> (p) * taillePartition;
                for (int c = 0; c < nombreCanaux; ++c)
                {
                    auto& somme = niveau.sommes[cible][c];
                    if (p == 0)
                        std::fill (somme.begin(), somme.end(), 0.0f);
                    accumuler (somme.data(), niveau.entrees[c].data() + static_cast<size_t> (entree) * taillePartition, h, bloc);
                }
            }
        }
        else
        {
            const int q = pas - nombreCanaux - niveau.partitions;
            const int cible = niveau.cibles[q / nombreCanaux];
            const int c = q % nombreCanaux;
            const int parite = niveau.periode == 1 ? 0 : static_cast<int> ((niveau.fin / bloc + 1) & 1);
            deranger (niveau.sommes[cible][c].data(), bloc, complexe.data());
            niveau.transformee->inverse (complexe.data(), reel.data());
            std::copy (reel.data() + bloc, reel.data() + 2 * bloc, niveau.sorties[cible][parite][c].data());
        }
    }
}

} // namespace quorvane
