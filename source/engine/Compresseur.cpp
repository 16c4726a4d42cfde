/*
 * Compresses one or two channels in place, with a reduction shared by both. Each block goes
 * through in stretches of up to 256 samples: a vector kernel measures levels in dB, a scalar loop
 * turns them into a smoothed reduction, and a second kernel applies the gain. Settings are
 * translated only when they or the sample rate change, then glided to avoid jumps. The smoothing
 * state carries over between blocks until preparer resets it. Meter values leave through atomics,
 * so that another thread can read them while audio runs.
 */
#include "engine/Compresseur.h"

#include "engine/Limites.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{

namespace
{
    // This is 20 / ln 10, which turns a natural logarithm of an amplitude into decibels.
    constexpr double dbParNeper = 8.685889638065037;

    // The audio thread adds without ever waiting; readers take and reset by exchange.
    void ajouter (std::atomic<double>& total, double valeur)
    {
        double ancien = total.load (std::memory_order_relaxed);
        // A failed exchange reloads `ancien`, so the sum is formed again from the current total
        // and no addition is lost.
        while (! total.compare_exchange_weak (ancien, ancien + valeur, std::memory_order_relaxed))
        {
        }
    }

    void elever (std::atomic<float>& maximum, float valeur)
    {
        float ancien = maximum.load (std::memory_order_relaxed);
        // The loop also ends when another thread has stored a value at least as large, since there
        // is nothing left to raise.
        while (ancien < valeur && ! maximum.compare_exchange_weak (ancien, valeur, std::memory_order_relaxed))
        {
        }
    }

    // The static curve: reduction in dB for an overshoot in dB, with a 6 dB soft knee.
    double reduction (double depassement, double pente)
    {
        // The knee meets both straight parts without a step. With a slope of 0.75 it gives 0 dB at
        // -3, 0.5625 dB at 0 and 2.25 dB at +3, which is also 3 * 0.75.
        const double genou = pente * (depassement + 3.0) * (depassement + 3.0) / 12.0;
        const double haut = depassement >= 3.0 ? depassement * pente : genou;
        return depassement <= -3.0 ? 0.0 : haut;
    }

    namespace simd = interne::simd;
    using simd::choisir;
    using simd::negatif;

    // W samples (or the first `n` of them, the others read as silence) as doubles.
    template <int W>
    QUORVANE_EN_LIGNE typename simd::Voie<W>::V lire (const float* x, int n)
    {
        using F = typename simd::Voie<W>::F;
        // Starting from zeros gives the lanes past `n` their silence in a short last group.
        F f {};
        if (n == W)
            std::memcpy (&f, x, sizeof (F));
        else
            for (int i = 0; i < n; ++i)
                f[i] = x[i];
        return __builtin_convertvector (f, typename simd::Voie<W>::V);
    }

    template <int W>
    QUORVANE_EN_LIGNE void ecrire (float* x, typename simd::Voie<W>::V v, int n)
    {
        using F = typename simd::Voie<W>::F;
        const F f = __builtin_convertvector (v, F);
        if (n == W)
            std::memcpy (x, &f, sizeof (F));
        else
            for (int i = 0; i < n; ++i)
                x[i] = f[i];
    }

    template <int W>
    QUORVANE_EN_LIGNE typename simd::Voie<W>::V lire (const double* x, int n, double defaut)
    {
        // Subtracting a zero vector from the scalar spreads it over all lanes, so those past `n`
        // hold `defaut`.
        typename simd::Voie<W>::V v = defaut - typename simd::Voie<W>::V {};
        if (n == W)
            std::memcpy (&v, x, sizeof (v));
        else
            for (int i = 0; i < n; ++i)
                v[i] = x[i];
        return v;
    }

    // A sample's magnitude, 0 for one that is not a number (its bits above those of infinity).
    template <typename V, typename M>
    QUORVANE_EN_LIGNE V crete (V x)
    {
        const M a = (M) x & 0x7fffffffffffffffLL;
        return choisir (negatif<M> ((M) (V {} + INFINITY) - a), V {}, (V) a);
    }

    // Writes one level in dB per sample, taken from the louder channel, so that both later receive
    // the same gain and the stereo image holds. Results stop at 60 dB, even for an infinite
    // sample, and silence reads as -200 dB.
    template <int W>
    QUORVANE_EN_LIGNE void niveaux (const float* gauche, const float* droite, int n, double* niveau)
    {
        using V = typename simd::Voie<W>::V;
        using M = typename simd::Voie<W>::M;
        for (int i = 0; i < n; i += W)
        {
            const int m = std::min (W, n - i);
            V p = crete<V, M> (lire<W> (gauche + i, m));
            if (droite != nullptr)
            {
                const V d = crete<V, M> (lire<W> (droite + i, m));
                p = choisir (negatif<M> ((M) p - (M) d), d, p); // the larger: their bits compare alike
            }
            V l = dbParNeper * simd::logarithme<V, M> (p);
            l = choisir (negatif<M> (l - 60.0), l, V {} + 60.0);
            // This must follow the cap: it replaces whatever the logarithm made of a zero, for
            // which no finite answer exists.
            l = choisir (negatif<M> (-(M) p), l, V {} - 200.0); // silence has all bits clear
            if (m == W)
                std::memcpy (niveau + i, &l, sizeof (l));
            else
                for (int j = 0; j < m; ++j)
                    niveau[i + j] = l[j];
        }
    }

    // Multiplies each sample by a blend of dry and wet gain. For a reduction of 6 dB the
    // exponential gives about 0.501; with a make-up gain of 2 and an amount of 0.5, the result is
    // 1 + 0.5 * (1.002 - 1), or about 1.001. An amount of 0 gives exactly 1 for finite inputs.
    template <int W>
    QUORVANE_EN_LIGNE void appliquer (float* gauche, float* droite, int n, const double* reduction, const double* dosage,
                                      const double* gain, bool fixes)
    {
        using V = typename simd::Voie<W>::V;
        using M = typename simd::Voie<W>::M;
        for (int i = 0; i < n; i += W)
        {
            const int m = std::min (W, n - i);
            const V e = lire<W> (reduction + i, m, 0.0);
            // With `fixes` set, only element 0 of `dosage` and `gain` is read, as the caller fills
            // no more than that.
            const V d = fixes ? dosage[0] - V {} : lire<W> (dosage + i, m, 0.0);
            const V k = fixes ? gain[0] - V {} : lire<W> (gain + i, m, 1.0);
            // The make-up gain belongs to the wet part only.
            const V g = 1.0 + d * (simd::exponentielle<V, M> (e * -0.11512925464970228) * k - 1.0);
            ecrire<W> (gauche + i, lire<W> (gauche + i, m) * g, m);
            if (droite != nullptr)
                ecrire<W> (droite + i, lire<W> (droite + i, m) * g, m);
        }
    }

// Builds the two kernels for one instruction set and the table that names them. `W` is the number
// of doubles handled at once, so 2, 4 and 8 match vectors of 128, 256 and 512 bits.
#define QUORVANE_NOYAUX_COMPRESSEUR(nom, cible, W)                                                                  \
    cible void nom##Niveaux (const float* gauche, const float* droite, int n, double* niveau)                      \
    {                                                                                                              \
        niveaux<W> (gauche, droite, n, niveau);                                                                    \
    }                                                                                                              \
    cible void nom##Appliquer (float* gauche, float* droite, int n, const double* reduction, const double* dosage, \
                               const double* gain, bool fixes)                                                     \
    {                                                                                                              \
        appliquer<W> (gauche, droite, n, reduction, dosage, gain, fixes);                                          \
    }                                                                                                              \
    const interne::NoyauxCompresseur nom { #nom, nom##Niveaux, nom##Appliquer };

    QUORVANE_NOYAUX_COMPRESSEUR (portable, , 2)
#ifdef QUORVANE_X86
    QUORVANE_NOYAUX_COMPRESSEUR (avx2, QUORVANE_CIBLE_AVX2, 4)
    QUORVANE_NOYAUX_COMPRESSEUR (avx512, QUORVANE_CIBLE_AVX512, 8)
#endif

    // Chosen by the first compressor built, on the thread that builds it, never by an audio thread.
    const simd::Disponibles<interne::NoyauxCompresseur>& disponibles()
    {
#ifdef QUORVANE_X86
        // A local static is built once, even if several threads arrive together, and lives until
        // the program ends.
        static const simd::Disponibles<interne::NoyauxCompresseur> liste (&portable, &avx2, &avx512);
#else
        static const simd::Disponibles<interne::NoyauxCompresseur> liste (&portable, nullptr, nullptr);
#endif
        return liste;
    }

} // namespace

const interne::NoyauxCompresseur& interne::meilleursNoyauxCompresseur()
{
    // Takes the last entry, so the list has to run from the least to the most preferred set.
    return *disponibles().liste[disponibles().nombre - 1];
}

const interne::NoyauxCompresseur* const* interne::noyauxCompresseurDisponibles (int& nombre)
{
    // The returned array belongs to the static list: callers may keep the pointer but must not
    // free it.
    nombre = disponibles().nombre;
    return disponibles().liste;
}

void Compresseur::preparer (double tauxEchantillonnage)
{
    taux = interne::tauxValide (tauxEchantillonnage);
    // A time constant of 5 ms: at 48000 Hz the coefficient is about 0.00416 per sample.
    lissage = 1.0 - std::exp (-1.0 / (0.005 * taux));
    etage1 = etage2 = 0.0;
    // Makes the next block start directly on its settings instead of gliding from old ones.
    premier = true;
    reductionActuelle.store (0.0f, std::memory_order_relaxed);
    sommeReduction.store (0.0);
    nombreReduction.store (0.0);
    maxReduction.store (0.0f);
}

// Channels past the second are left as they are, and a null second channel is handled as mono.
// `volumeDb` shifts the level that the threshold is compared with; it is not applied to the signal
// here.
void Compresseur::traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons, const ReglagesComp& r,
                           float volumeDb)
{
    if (canaux == nullptr || nombreCanaux <= 0 || nombreEchantillons <= 0 || canaux[0] == nullptr)
        return;

    float* const gauche = canaux[0];
    float* const droite = nombreCanaux >= 2 ? canaux[1] : nullptr;

    // Written as a negation so that a coefficient that is not a number is computed again too, not
    // just zero or a negative one.
    if (! (lissage > 0.0))
        lissage = 1.0 - std::exp (-1.0 / (0.005 * interne::tauxValide (taux)));

    // The same settings as the last block's need no new exponentials.
    const auto meme = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    // The rate is part of the key because both time coefficients depend on it. The bitwise
    // comparison lets a setting that is not a number match itself, which == would refuse at every
    // block.
    if (! (traduction.connue && traduction.taux == taux && traduction.reglages.actif == r.actif
           && meme (traduction.reglages.seuil, r.seuil) && meme (traduction.reglages.ratio, r.ratio)
           && meme (traduction.reglages.attaque, r.attaque) && meme (traduction.reglages.relache, r.relache)
           && meme (traduction.reglages.gain, r.gain) && meme (traduction.reglages.mix, r.mix)))
    {
        auto& t = traduction;
        t.seuil = interne::limiter (r.seuil, -40.0, 0.0, 0.0);
        t.gain = interne::lineaire (interne::limiter (r.gain, 0.0, 24.0, 0.0));
        t.mix = interne::limiter (r.mix, 0.0, 100.0, 0.0) * 0.01;
        t.actif = r.actif ? 1.0 : 0.0;
        t.montee = 1.0 - std::exp (-1.0 / (interne::limiter (r.attaque, 0.1, 100.0, 10.0) * 0.001 * taux));
        t.descente = 1.0 - std::exp (-1.0 / (interne::limiter (r.relache, 10.0, 1000.0, 120.0) * 0.001 * taux));
        // A ratio of 4 gives 0.75: 8 dB above the threshold are reduced by 6 dB, leaving 2. A
        // ratio of 1 gives 0, hence no reduction.
        t.pente = 1.0 - 1.0 / interne::limiter (r.ratio, 1.0, 20.0, 1.0);
        t.reglages = r;
        t.taux = taux;
        t.connue = true;
    }
    const double seuil = traduction.seuil;
    const double gain = traduction.gain;
    const double mix = traduction.mix;
    const double actif = traduction.actif;
    const double volume = std::isfinite (volumeDb) ? static_cast<double> (volumeDb) : 0.0;
    const double montee = traduction.montee;
    const double descente = traduction.descente;
    const double pente = traduction.pente;
    const double resteMontee = 1.0 - montee;
    const double resteDescente = 1.0 - descente;

    if (premier)
    {
        actifLisse = actif;
        gainLisse = gain;
        mixLisse = mix;
        volumeDbLisse = volume;
        premier = false;
    }

    // Applies only once the fade-out has finished; until then the block is still processed. The
    // signal passes unchanged, and the glides can jump to their targets unheard because the amount
    // is zero. Clearing both stages makes a later switch-on start from no reduction.
    if (actifLisse <= 0.0 && actif <= 0.0)
    {
        etage1 = etage2 = 0.0;
        actifLisse = 0.0;
        gainLisse = gain;
        mixLisse = mix;
        volumeDbLisse = volume;
        reductionActuelle.store (0.0f, std::memory_order_relaxed);
        return;
    }

    double somme = 0.0;
    double nombre = 0.0;
    double maximum = 0.0;
    bool enPlace = actifLisse == actif && gainLisse == gain && mixLisse == mix && volumeDbLisse == volume;

    // The levels and the gains need no sample before them: they run on whole stretches, and
    // only the two smoothing stages go sample by sample, in locals, without branches on the
    // signal: the release is never below the target, nor the attack above the first stage.
    constexpr int morceau = 256;
    double niveau[morceau], reduit[morceau], dosage[morceau], gainMorceau[morceau];
    double e1 = etage1, e2 = etage2;
    for (int debut = 0; debut < nombreEchantillons; debut += morceau)
    {
        const int n = std::min (morceau, nombreEchantillons - debut);
        // The levels have to be read before appliquer overwrites the same samples.
        noyaux->niveaux (gauche + debut, droite != nullptr ? droite + debut : nullptr, n, niveau);

        // Frozen for the whole stretch, because `enPlace` can turn true midway. If the glides land
        // at sample 100, the kernel still reads elements 101 to 255, so the loop must go on
        // filling them.
        const bool fixes = enPlace;
        dosage[0] = actifLisse * mixLisse;
        gainMorceau[0] = gainLisse;
        for (int i = 0; i < n; ++i)
        {
            if (! enPlace)
            {
                // Four separate calls, since chaining them with && would skip the later glides
                // while an earlier one was still moving.
                const bool a = interne::approcher (actifLisse, actif, lissage, 1e-7);
                const bool b = interne::approcher (gainLisse, gain, lissage, 1e-7);
                const bool c = interne::approcher (mixLisse, mix, lissage, 1e-7);
                const bool d = interne::approcher (volumeDbLisse, volume, lissage, 1e-5);
                enPlace = a && b && c && d;
            }
            if (! fixes)
            {
                dosage[i] = actifLisse * mixLisse;
                gainMorceau[i] = gainLisse;
            }

            // The threshold follows the output volume: with a level of -25 dB, a volume of -10 and
            // a threshold of -20, `relatif` is -15 and the overshoot 5 dB.
            const double relatif = niveau[i] - volumeDbLisse;
            const double visee = reduction (relatif - seuil, pente);
            // Kept and taken parts apart, so that each stage waits on one multiply-add.
            e1 = std::max (visee, e1 * resteDescente + visee * descente);
            // The first stage jumps up to the target and falls at the release rate; this one
            // climbs after it at the attack rate and never exceeds it. With a coefficient of 0.25,
            // a target stepping from 0 to 8 dB gives 2, 3.5, then 4.625.
            e2 = std::min (e1, e2 * resteMontee + e1 * montee);
            // Ends the exponential tail at true zero, before it could sink into very slow denormal
            // numbers.
            e1 = e1 < 1e-9 ? 0.0 : e1;
            e2 = e2 < 1e-9 ? 0.0 : e2;
            reduit[i] = e2;

            // Samples 60 dB or more below the volume stay out of the average, so pauses don't
            // dilute it. The maximum still takes in every sample.
            const double compte = relatif > -60.0 ? 1.0 : 0.0;
            somme += e2 * compte;
            nombre += compte;
            maximum = std::max (maximum, e2);
        }

        noyaux->appliquer (gauche + debut, droite != nullptr ? droite + debut : nullptr, n, reduit, dosage, gainMorceau,
                           fixes);
    }
    etage1 = e1;
    etage2 = e2;

    // The live meter shows the reduction at the block's last sample, whereas the sums and the
    // maximum cover the whole block.
    reductionActuelle.store (static_cast<float> (etage2), std::memory_order_relaxed);
    if (nombre > 0.0)
    {
        ajouter (sommeReduction, somme);
        ajouter (nombreReduction, nombre);
    }
    // Rounded to float only here, after the maximum was tracked in double.
    elever (maxReduction, static_cast<float> (maximum));
}

} // namespace quorvane
