/*
 * Turns a stream of mono or stereo samples into loudness block energies, an interpolated peak and
 * mid power spectra. Preparation picks the analysis rate, designs the weighting filters, sizes
 * every buffer and then clears the state, in that order because each step uses what the one before
 * it set. Input passes through the resampler when one is needed, then is cut into segments ending
 * exactly where a 400 ms block, a 3 s block or an FFT hop completes. The segment loop fills the
 * weighted and mid rings, and the energy and FFT steps read them back from the shared write
 * positions. One running sample count decides when each of those steps is due.
 */
#include "analysis/Analyseur.h"

#include "analysis/Niveaux.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace melvorn
{

namespace
{

constexpr double PI = 3.14159265358979323846;

int arrondi (double x)
{
    return static_cast<int> (std::lround (x));
}

// Halves go towards plus infinity, so -2.5 gives -2, where arrondi sends them away from zero and
// gives -3.
std::int64_t arrondiHaut (double x)
{
    return static_cast<std::int64_t> (std::floor (x + 0.5));
}

// The first count after `compte` at which a block of `longueur` every `pas` completes.
std::int64_t prochainBloc (std::int64_t compte, std::int64_t longueur, std::int64_t pas) noexcept
{
    // The result is strictly greater than `compte`, so the feeding loop can't stall on a
    // zero-length segment. With a length of 19200 and a step of 4800, a count of 0 gives 19200,
    // and 19200 itself gives 24000.
    if (compte < longueur)
        return longueur;
    return longueur + ((compte - longueur) / pas + 1) * pas;
}

bool blocComplet (std::int64_t compte, std::int64_t longueur, std::int64_t pas) noexcept
{
    return compte >= longueur && (compte - longueur) % pas == 0;
}

// Four independent sums let the additions overlap instead of each waiting for the last one; the
// second loop takes the up to three samples left over. Squares are formed in double, so small ones
// aren't lost beside a large total.
double sommeCarres (const float* x, std::int64_t n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += static_cast<double> (x[i]) * x[i];
        s1 += static_cast<double> (x[i + 1]) * x[i + 1];
        s2 += static_cast<double> (x[i + 2]) * x[i + 2];
        s3 += static_cast<double> (x[i + 3]) * x[i + 3];
    }
    for (; i < n; ++i)
        s0 += static_cast<double> (x[i]) * x[i];
    return (s0 + s1) + (s2 + s3);
}

// Bounded list: once full, the oldest half is dropped, so appending never allocates.
void ajouterBloc (std::vector<double>& liste, double energie, size_t maximum) noexcept
{
    // At 40000 entries the first 20000 go and the new one makes 20001. The capacity reserved in
    // dimensionner must be at least `maximum` for the push below not to allocate.
    if (liste.size() >= maximum)
        liste.erase (liste.begin(), liste.begin() + static_cast<std::ptrdiff_t> (maximum / 2));
    liste.push_back (energie);
}

// Largest absolute value of the Catmull-Rom cubic between p1 and p2 at 0, 1/4, 1/2, 3/4.
double crete4x (double p0, double p1, double p2, double p3) noexcept
{
    // These are twice the cubic's coefficients, hence the 0.5 in `point`. For the points 0, 1, 1,
    // 0 they are 0, -1, 1, 2, and the value at 1/2 is 0.5 * 2.25 = 1.125: a peak above both
    // samples.
    const double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    const double b = 2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3;
    const double c = p2 - p0;
    const double d = 2.0 * p1;
    const auto point = [&] (double t) { return std::abs (0.5 * (((a * t + b) * t + c) * t + d)); };
    return std::max ({ std::abs (p1), point (0.25), point (0.5), point (0.75) });
}

// Oldest first: index 0 drops out and index 3 receives the new sample, the order crete4x expects
// for p0 to p3.
void pousser (float (&derniers)[4], float x) noexcept
{
    derniers[0] = derniers[1];
    derniers[1] = derniers[2];
    derniers[2] = derniers[3];
    derniers[3] = x;
}

template <typename T>
void liberer (std::vector<T>& v) noexcept
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<T>().swap (v);
}

} // namespace

void Analyseur::Cellule::nettoyer() noexcept
{
    // The filter feeds its own output back, so one NaN or infinity in y1 or y2 would stay in every
    // later output. Only the state is cleared; the coefficients remain.
    const bool finie = std::isfinite (x1) && std::isfinite (x2) && std::isfinite (y1) && std::isfinite (y2);
    const bool eteinte = std::abs (x1) < 1e-30 && std::abs (x2) < 1e-30 && std::abs (y1) < 1e-30 && std::abs (y2) < 1e-30;
    if (! finie || eteinte)
        effacer();
}

void Analyseur::preparer (double tauxDEntree, int nombreCanaux)
{
    try
    {
        choisirTaux (tauxDEntree, nombreCanaux);
        ponderation (taux, plateau[0], passeHaut[0]);
        // Both channels share one design, but each cell keeps its own state, so the right one is a
        // copy and not a reference.
        plateau[1] = plateau[0];
        passeHaut[1] = passeHaut[0];
        dimensionner();
        effacer();
    }
    catch (const std::bad_alloc&)
    {
        // Without its buffers the analyser stays unprepared and ignores what it is fed.
        for (auto* v : { &sortieGauche, &sortieDroite, &fenetre, &anneauMilieu, &anneauPondere[0], &anneauPondere[1] })
            liberer (*v);
        for (auto* v : { &cosinus, &sinus, &reel, &imaginaire, &sommeMilieu, &lisseMilieu, &cretes, &blocs400, &blocs3s })
            liberer (*v);
        // The emptied rings make prepare() false, and that is what turns later calls to ajouter
        // into no-ops.
        reechantillonne = false;
    }
}

void Analyseur::choisirTaux (double tauxDEntree, int nombreCanaux)
{
    // The comparisons also turn a rate that is not a number into the default.
    tauxEntree = tauxDEntree >= TAUX_MIN && tauxDEntree <= TAUX_MAX ? tauxDEntree : TAUX_DEFAUT;
    canaux = nombreCanaux >= 2 ? 2 : 1;

    // Picks the nearest of 12, 24, 48, 96 and 192 kHz on a logarithmic scale. 44100 Hz gives
    // log2(0.919) = -0.12, so k = 0 and the target is 48000.
    const int k = std::clamp (arrondi (std::log2 (tauxEntree / 48000.0)), -2, 2);
    const double cible = std::ldexp (48000.0, k);
    const long entier = std::lround (tauxEntree);

    reechantillonne = false;
    taux = tauxEntree;
    // A rate already within half a hertz of the target needs no conversion, and a fractional one
    // has no exact integer ratio here. Both are analysed at their own rate, which is why the
    // filters and lengths are computed from `taux` and not from a fixed list.
    if (std::abs (tauxEntree - cible) <= 0.5 || std::abs (tauxEntree - static_cast<double> (entier)) >= 1e-6)
        return;

    // The ratio in lowest terms: for 44100 to 48000 the divisor is 300, so 160 samples come out
    // for every 147 that go in. Factors beyond FACTEUR_MAX leave the input at its own rate.
    const long g = std::gcd (static_cast<long> (cible), entier);
    const long l = static_cast<long> (cible) / g;
    const long m = entier / g;
    if (l > Reechantillonneur::FACTEUR_MAX || m > Reechantillonneur::FACTEUR_MAX)
        return;

    // An existing design is kept when the ratio hasn't changed. The copy below gives the right
    // channel the same coefficients and the same history, so that both resamplers stay in step.
    if (reechGauche.interpolation != l || reechGauche.decimation != m || reechGauche.coefficients.empty())
        reechGauche.preparer (static_cast<int> (l), static_cast<int> (m));
    reechDroite = reechGauche;
    reechantillonne = true;
    taux = cible;
}

void Analyseur::ponderation (double tauxAnalyse, Cellule& p, Cellule& h)
{
    p = Cellule();
    h = Cellule();
    if (std::abs (tauxAnalyse - 48000.0) < 0.5)
    {
        p.b0 = 1.53512485958697;
        p.b1 = -2.69169618940638;
        p.b2 = 1.19839281085285;
        p.a1 = -1.69065929318241;
        p.a2 = 0.73248077421585;
        h.b0 = 1.0;
        h.b1 = -2.0;
        h.b2 = 1.0;
        h.a1 = -1.99004745483398;
        h.a2 = 0.99007225036621;
    }
    else
    {
        // Bilinear design of the same high shelf and high pass at this rate.
        {
            // The tangent maps the analogue corner onto this rate. Its argument must stay below
            // pi/2, which holds at TAUX_MIN: 5284 / 8000 = 0.66.
            const double k = std::tan (5284.078578647628 / tauxAnalyse);
            const double q = 0.7071752369554196;
            const double vh = 1.5848647011308556;
            const double vb = 1.2587209302325617;
            const double a0 = 1.0 + k / q + k * k;
            p.b0 = (vh + vb * k / q + k * k) / a0;
            p.b1 = 2.0 * (k * k - vh) / a0;
            p.b2 = (vh - vb * k / q + k * k) / a0;
            p.a1 = 2.0 * (k * k - 1.0) / a0;
            p.a2 = (1.0 - k / q + k * k) / a0;
        }
        {
            const double q = 0.5003270373238773;
            const auto a0 = [q] (double r)
            {
                const double k = std::tan (119.8061151453059 / r);
                return 1.0 + k / q + k * k;
            };
            const double k = std::tan (119.8061151453059 / tauxAnalyse);
            // An unscaled (1, -2, 1) numerator gives a pass-band gain of a0, which
            // depends on the rate; scaling it to the 48 kHz filter's keeps every
            // rate's loudness on the published curve.
            const double gain = a0 (48000.0) / a0 (tauxAnalyse);
            h.b0 = gain;
            h.b1 = -2.0 * gain;
            h.b2 = gain;
            h.a1 = 2.0 * (k * k - 1.0) / a0 (tauxAnalyse);
            h.a2 = (1.0 - k / q + k * k) / a0 (tauxAnalyse);
        }
    }
}

void Analyseur::dimensionner()
{
    // At 48 kHz: blocks of 19200 samples every 4800, and of 144000 every 48960. The weighted rings
    // hold exactly one 3 s block, the longest span energie ever reads.
    longueur400 = arrondiHaut (0.4 * taux);
    pas400 = arrondiHaut (0.25 * static_cast<double> (longueur400));
    longueur3s = arrondiHaut (3.0 * taux);
    pas3s = arrondiHaut (0.34 * static_cast<double> (longueur3s));
    for (auto& anneau : anneauPondere)
        anneau.assign (static_cast<size_t> (longueur3s), 0.0f);

    // The size follows the rate to keep the bin width near 12 Hz: 4096 points at 48 kHz, 8192 at
    // 96 kHz. It must be a power of two, since the mid ring wraps with a mask and fft refuses
    // other sizes.
    const int e = std::clamp (arrondi (std::log2 (taux / 48000.0)), -2, 3);
    tailleFft = static_cast<int> (std::ldexp (4096.0, e));
    moitieFft = tailleFft / 2;
    const auto n = static_cast<size_t> (tailleFft);

    fenetre.resize (n);
    for (size_t i = 0; i < n; ++i)
        fenetre[i] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * PI * static_cast<double> (i) / static_cast<double> (n - 1)));
    anneauMilieu.assign (n, 0.0f);
    reel.assign (n, 0.0);
    imaginaire.assign (n, 0.0);
    cosinus.assign (n, 0.0);
    sinus.assign (n, 0.0);
    // The stage of half-width h owns entries h - 1 to 2h - 2, so all stages lie end to end in n -
    // 1 slots: h = 4 uses 3 to 6. The layout doesn't depend on n, so shorter transforms can use
    // the same tables.
    for (size_t h = 1; h < n; h *= 2)
    {
        for (size_t j = 0; j < h; ++j)
        {
            const double angle = -PI * static_cast<double> (j) / static_cast<double> (h);
            cosinus[h - 1 + j] = std::cos (angle);
            sinus[h - 1 + j] = std::sin (angle);
        }
    }

    // Decay for one hop of half an FFT with a 3 s time constant: at 48 kHz, exp(-2048 / 48000 / 3)
    // = 0.986. The peak ring takes one entry per hop, and 70.3 hops make 3 s, so it gets 71.
    decroissance = std::exp (-moitieFft / taux / 3.0);
    cretes.assign (static_cast<size_t> (std::max (1.0, std::ceil (3.0 * taux / moitieFft))), 0.0);

    blocs400.clear();
    blocs400.reserve (MAX_BLOCS400);
    blocs3s.clear();
    blocs3s.reserve (MAX_BLOCS3S);
    sommeMilieu.assign (static_cast<size_t> (moitieFft), 0.0);
    lisseMilieu.assign (static_cast<size_t> (moitieFft), 0.0);

    if (reechantillonne)
    {
        // At most ceil(k L / M) outputs come out of k inputs.
        const auto l = static_cast<std::int64_t> (reechGauche.interpolation);
        const auto m = static_cast<std::int64_t> (reechGauche.decimation);
        // Rounded up, plus one spare: 4096 inputs at 160/147 need at most 4459 outputs, and 4460
        // are reserved. This holds only while ajouter feeds no more than MORCEAU_REECH samples per
        // pass.
        const auto place = static_cast<size_t> ((MORCEAU_REECH * l + m - 1) / m + 1);
        sortieGauche.reserve (place);
        sortieDroite.reserve (place);
    }
}

// Resets the measurement but keeps the filter designs, window, twiddles and reserved capacity.
// Clearing the vectors doesn't shrink them, so feeding can start without allocating.
void Analyseur::effacer() noexcept
{
    reechGauche.effacer();
    reechDroite.effacer();
    sortieGauche.clear();
    sortieDroite.clear();
    for (int c = 0; c < 2; ++c)
    {
        plateau[c].effacer();
        passeHaut[c].effacer();
        std::fill (anneauPondere[c].begin(), anneauPondere[c].end(), 0.0f);
        std::fill (std::begin (derniers[c]), std::end (derniers[c]), 0.0f);
    }
    posPondere = 0;
    blocs400.clear();
    blocs3s.clear();
    crete = 0.0;
    std::fill (cretes.begin(), cretes.end(), 0.0);
    posCretes = 0;
    creteMorceau = 0.0;
    std::fill (anneauMilieu.begin(), anneauMilieu.end(), 0.0f);
    posAnneau = 0;
    std::fill (sommeMilieu.begin(), sommeMilieu.end(), 0.0);
    std::fill (lisseMilieu.begin(), lisseMilieu.end(), 0.0);
    trames = 0;
    morceaux = 0;
    echantillons = 0;
}

bool Analyseur::prepare() const noexcept
{
    // Sizes are compared with the lengths they were made for, so both an analyser never prepared
    // and one whose allocation failed answer false.
    return longueur3s > 0 && anneauPondere[1].size() == static_cast<size_t> (longueur3s)
        && anneauMilieu.size() == static_cast<size_t> (tailleFft) && ! cretes.empty()
        && lisseMilieu.size() == static_cast<size_t> (moitieFft);
}

void Analyseur::ajouter (const float* gauche, const float* droite, int n)
{
    if (gauche == nullptr || n < 1 || ! prepare())
        return;
    const juce::ScopedNoDenormals sansDenormaux;
    if (! reechantillonne)
    {
        ajouterInterne (gauche, droite, n);
        return;
    }

    // A missing right channel stands for the left one: the right resampler still consumes
    // it, so both always hold the same history length and produce the same count.
    const bool stereo = canaux == 2;
    const float* const droiteLue = droite != nullptr ? droite : gauche;
    for (int debut = 0; debut < n; debut += MORCEAU_REECH)
    {
        const int k = std::min (MORCEAU_REECH, n - debut);
        // The outputs are emptied before each pass because their size afterwards is the count
        // handed on; leftovers would be measured twice.
        sortieGauche.clear();
        sortieDroite.clear();
        reechGauche.traiter (gauche + debut, k, sortieGauche);
        if (stereo)
            reechDroite.traiter (droiteLue + debut, k, sortieDroite);
        // With no right input the resampled copy is dropped and a null goes on, so ajouterInterne
        // uses the left channel for both.
        const bool avecDroite = stereo && droite != nullptr;
        ajouterInterne (sortieGauche.data(), avecDroite ? sortieDroite.data() : nullptr, static_cast<int> (sortieGauche.size()));
    }
}

void Analyseur::ajouterInterne (const float* gauche, const float* droite, int n)
{
    if (gauche == nullptr || n < 1 || ! prepare())
        return;

    const juce::ScopedNoDenormals sansDenormaux;
    const std::int64_t moitie = moitieFft;
    int fait = 0;
    while (fait < n)
    {
        // Run up to the next sample that completes a block or a hop, then do that work.
        const std::int64_t prochain = std::min ({ prochainBloc (echantillons, longueur400, pas400),
                                                  prochainBloc (echantillons, longueur3s, pas3s),
                                                  prochainBloc (echantillons, tailleFft, moitie) });
        // Ends at the input's end or at the next completion, whichever is first. At 48 kHz the
        // first stops are 4096 and 6144, both FFT hops; however the caller slices its input,
        // blocks complete at the same sample counts.
        const int k = static_cast<int> (std::min<std::int64_t> (n - fait, prochain - echantillons));
        if (canaux == 2)
            analyserSegment<true> (gauche + fait, droite != nullptr ? droite + fait : gauche + fait, k);
        else
            analyserSegment<false> (gauche + fait, nullptr, k);
        fait += k;

        // Done between segments and not per sample, which keeps the tests out of the inner loop.
        for (int c = 0; c < 2; ++c)
        {
            plateau[c].nettoyer();
            passeHaut[c].nettoyer();
        }

        // The energies must be taken now, while the write position stands exactly at the block's
        // end; one more sample would shift the window. Several of these three tests can hold at
        // the same count.
        if (blocComplet (echantillons, longueur400, pas400))
            ajouterBloc (blocs400, energie (longueur400), MAX_BLOCS400);
        if (blocComplet (echantillons, longueur3s, pas3s))
            ajouterBloc (blocs3s, energie (longueur3s), MAX_BLOCS3S);
        if (blocComplet (echantillons, tailleFft, moitie))
            finirMorceau();
    }
}

// In the mono version `droite` is never read and may be null, and the right channel's states are
// written back unchanged.
template <bool stereo>
void Analyseur::analyserSegment (const float* gauche, const float* droite, int n) noexcept
{
    // Local copies keep the states in registers: the ring writes could alias them.
    Cellule pg = plateau[0], hg = passeHaut[0], pd = plateau[1], hd = passeHaut[1];
    float dg[4], dd[4];
    std::copy (std::begin (derniers[0]), std::end (derniers[0]), dg);
    std::copy (std::begin (derniers[1]), std::end (derniers[1]), dd);
    float* const pondG = anneauPondere[0].data();
    float* const pondD = anneauPondere[1].data();
    float* const milieu = anneauMilieu.data();
    const std::int64_t tailleAnneau = longueur3s;
    const std::int64_t masque = tailleFft - 1;
    std::int64_t pos = posPondere;
    std::int64_t posM = posAnneau;
    std::int64_t compte = echantillons;
    double pic = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const float l = echantillonMesurable (gauche[i]);
        pondG[pos] = hg.traiter (pg.traiter (l));
        pousser (dg, l);
        double m = l;
        if constexpr (stereo)
        {
            const float r = echantillonMesurable (droite[i]);
            pondD[pos] = hd.traiter (pd.traiter (r));
            pousser (dd, r);
            m = (m + r) * 0.5;
        }
        // The 3 s ring's length is not a power of two in general, so it wraps by comparison, while
        // the mid ring below uses a mask.
        if (++pos == tailleAnneau)
            pos = 0;

        // The newest sample takes part two samples later, as the second of four points.
        if (compte >= 3)
        {
            // `compte` doesn't include the current sample yet, so at 3 the window holds samples 0
            // to 3, with no zeros left from the reset, and the curve is read from sample 1 towards
            // sample 2.
            pic = std::max (pic, crete4x (dg[0], dg[1], dg[2], dg[3]));
            if constexpr (stereo)
                pic = std::max (pic, crete4x (dd[0], dd[1], dd[2], dd[3]));
        }

        milieu[posM] = static_cast<float> (m);
        posM = (posM + 1) & masque;
        ++compte;
    }

    plateau[0] = pg;
    passeHaut[0] = hg;
    plateau[1] = pd;
    passeHaut[1] = hd;
    std::copy (dg, dg + 4, derniers[0]);
    std::copy (dd, dd + 4, derniers[1]);
    posPondere = pos;
    posAnneau = posM;
    echantillons = compte;
    // The same peak feeds two maxima: one since the last reset, and one for the current hop that
    // finirMorceau stores and restarts.
    crete = std::max (crete, pic);
    creteMorceau = std::max (creteMorceau, pic);
}

double Analyseur::energie (std::int64_t longueur) const noexcept
{
    // The write position is one past the newest sample. With a 144000 ring, a position of 10000
    // and a length of 19200, the start is -9200, wrapped to 134800: 9200 samples up to the ring's
    // end, then 10000 from its beginning.
    std::int64_t debut = posPondere - longueur;
    if (debut < 0)
        debut += longueur3s;
    const std::int64_t avantFin = std::min (longueur, longueur3s - debut);

    double total = 0.0;
    for (int c = 0; c < canaux; ++c)
    {
        const float* const x = anneauPondere[c].data();
        // Mean squares are added across channels, not averaged, so the same signal on two channels
        // gives twice its mono energy.
        total += (sommeCarres (x + debut, avantFin) + sommeCarres (x, longueur - avantFin)) / static_cast<double> (longueur);
    }
    return total;
}

void Analyseur::finirMorceau() noexcept
{
    const auto n = static_cast<size_t> (tailleFft);
    const size_t masque = n - 1;
    for (size_t j = 0; j < n; ++j)
    {
        // After the last write posAnneau points at the oldest sample, so reading from there puts
        // the frame in time order under the window.
        reel[j] = static_cast<double> (fenetre[j]) * anneauMilieu[(static_cast<size_t> (posAnneau) + j) & masque];
        imaginaire[j] = 0.0;
    }
    fft (reel, imaginaire);

    // The input is real, so the upper half mirrors the lower one and only bins 0 to n/2 - 1 are
    // kept.
    for (size_t j = 0; j < static_cast<size_t> (moitieFft); ++j)
    {
        const double p = reel[j] * reel[j] + imaginaire[j] * imaginaire[j];
        sommeMilieu[j] += p;
        // A leaky sum, not an average: a constant power p settles at p / (1 - decroissance), about
        // 70.8 p at 48 kHz.
        lisseMilieu[j] = lisseMilieu[j] * decroissance + p;
    }
    ++trames;
    ++morceaux;

    cretes[static_cast<size_t> (posCretes)] = creteMorceau;
    posCretes = (posCretes + 1) % static_cast<std::int64_t> (cretes.size());
    creteMorceau = 0.0;
}

void Analyseur::fft (std::vector<double>& re, std::vector<double>& im) const
{
    const size_t n = re.size();
    if (n < 2 || (n & (n - 1)) != 0 || im.size() < n || cosinus.size() < n || sinus.size() < n)
        return;

    // j runs through the bit-reversed values of i: for n = 8, i = 1 gives 4 and i = 3 gives 6.
    // Swapping only when i < j keeps a pair from being swapped back. The loop stops before i = n -
    // 1, where j has every bit set and the inner loop would never end.
    for (size_t i = 0, j = 0; i + 1 < n; ++i)
    {
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
        size_t b = n / 2;
        while (j >= b)
        {
            j -= b;
            b /= 2;
        }
        j += b;
    }

    // Group by group, so that each butterfly run reads its twiddles and samples in order.
    for (size_t h = 1; h < n; h *= 2)
    {
        const double* const c = cosinus.data() + h - 1;
        const double* const s = sinus.data() + h - 1;
        for (size_t debut = 0; debut < n; debut += 2 * h)
        {
            double* const r0 = re.data() + debut;
            double* const i0 = im.data() + debut;
            double* const r1 = r0 + h;
            double* const i1 = i0 + h;
            for (size_t k = 0; k < h; ++k)
            {
                // The rotated lower half is held in tr and ti because its slots are overwritten
                // first; r0 and i0 must be updated last, since both outputs need their old values.
                const double tr = r1[k] * c[k] - i1[k] * s[k];
                const double ti = r1[k] * s[k] + i1[k] * c[k];
                r1[k] = r0[k] - tr;
                i1[k] = i0[k] - ti;
                r0[k] += tr;
                i0[k] += ti;
            }
        }
    }
}

} // namespace melvorn
