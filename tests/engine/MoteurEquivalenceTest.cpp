#include "engine/Moteur.h"
#include "engine/MoteurReference.h"
#include "engine/OutilsMoteur.h"
#include "engine/Tirage.h"
#include "helpers/Signaux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using quorvane::Moteur;
using quorvane::Reglages;

namespace
{

// A random draw of every setting, now and then out of range or not a number.
struct TirageReglages : essai::Tirage
{
    using essai::Tirage::Tirage;

    float frequence (float bas, float haut)
    {
        const float f = valeur (std::log2 (bas), std::log2 (haut));
        return std::isfinite (f) && f < 30.0f ? std::exp2 (f) : f;
    }

    Reglages reglages()
    {
        Reglages r;
        r.volume = pile (0.5) ? 0.0f : valeur (-20.0f, 10.0f);
        r.coupeBas = pile (0.4) ? 20.0f : frequence (20.0f, 1000.0f);
        r.penteBas = pile (0.5) ? 12 : 24;
        r.coupeHaut = pile (0.4) ? 20000.0f : frequence (1000.0f, 20000.0f);
        r.penteHaut = pile (0.5) ? 12 : 24;
        r.graveFreq = frequence (30.0f, 500.0f);
        r.graveGain = pile (0.3) ? 0.0f : valeur (-15.0f, 15.0f);
        for (auto& c : r.cloches)
        {
            c.freq = frequence (30.0f, 18000.0f);
            c.gain = pile (0.3) ? 0.0f : valeur (-15.0f, 15.0f);
            c.q = valeur (0.3f, 8.0f);
            c.dynamique = pile (0.4);
            c.seuil = valeur (-60.0f, 0.0f);
        }
        r.aiguFreq = frequence (1500.0f, 18000.0f);
        r.aiguGain = pile (0.3) ? 0.0f : valeur (-15.0f, 15.0f);
        return r;
    }

    // A setting a little off `r`: a few fields move, as under automation.
    Reglages voisin (Reglages r)
    {
        for (int n = entier (1, 3); n > 0; --n)
        {
            const auto autre = reglages();
            switch (entier (0, 6))
            {
                case 0: r.volume = autre.volume; break;
                case 1: r.coupeBas = autre.coupeBas; r.penteBas = autre.penteBas; break;
                case 2: r.coupeHaut = autre.coupeHaut; r.penteHaut = autre.penteHaut; break;
                case 3: r.graveGain = autre.graveGain; r.graveFreq = autre.graveFreq; break;
                case 4: r.aiguGain = autre.aiguGain; r.aiguFreq = autre.aiguFreq; break;
                default: r.cloches[entier (0, 2)] = autre.cloches[entier (0, 2)]; break;
            }
        }
        return r;
    }
};

struct Ecart
{
    double plusGrand = 0.0;
    double crete = 0.0;
};

// Takes the largest difference between the engine's output and the reference's, and the
// reference's peak, into `ecart`; outputs that are both not numbers count as equal.
void comparer (const essai::Canaux& obtenu, const essai::Canaux& attendu, Ecart& ecart)
{
    for (size_t c = 0; c < attendu.size(); ++c)
        for (size_t i = 0; i < attendu[c].size(); ++i)
        {
            const double a = obtenu[c][i];
            const double b = attendu[c][i];
            ecart.crete = std::max (ecart.crete, std::abs (b));
            const bool memes = a == b || (std::isnan (a) && std::isnan (b));
            ecart.plusGrand = std::max (ecart.plusGrand, memes ? 0.0 : std::abs (a - b));
        }
}

// The engine on one instruction set and the reference, prepared alike.
struct Paire
{
    Paire (const quorvane::interne::Noyaux& noyaux, double taux, int blocMax, int canaux)
    {
        moteur.noyaux = &noyaux;
        moteur.preparer (taux, blocMax, canaux);
        reference.preparer (taux, blocMax, canaux);
    }

    Moteur moteur;
    essai::MoteurReference reference;
};

// Runs one random scenario through the engine and the reference: host blocks of random
// lengths, settings that jump, glide and switch bells between static and dynamic, a reset now
// and then. Returns the largest difference and the output's peak.
Ecart scenario (unsigned graine, const quorvane::interne::Noyaux& noyaux)
{
    TirageReglages tirage (graine);
    const double taux = std::array<double, 4> { 44100.0, 48000.0, 96000.0, 32000.0 }[static_cast<size_t> (tirage.entier (0, 3))];
    const int blocMax = tirage.pile (0.3) ? tirage.entier (1, 40) : tirage.entier (32, 1024);
    const int canaux = tirage.entier (1, 2);

    Paire paire (noyaux, taux, blocMax, canaux);
    auto& moteur = paire.moteur;
    auto& reference = paire.reference;
    moteur.dynamiqueSeule = reference.dynamiqueSeule = tirage.pile (0.2);

    Ecart ecart;
    auto reglages = tirage.reglages();
    for (int bloc = 0; bloc < 60; ++bloc)
    {
        if (tirage.pile (0.15))
            reglages = tirage.reglages();
        else if (tirage.pile (0.4))
            reglages = tirage.voisin (reglages);
        if (tirage.pile (0.03))
        {
            moteur.reinitialiser();
            reference.reinitialiser();
        }

        const int n = tirage.pile (0.1) ? tirage.entier (1, 3 * blocMax) : tirage.entier (1, 300);
        const double amplitude = tirage.pile (0.1) ? 1e-3 : 0.5;
        essai::Canaux audio;
        for (int c = 0; c < canaux; ++c)
            audio.push_back (essai::bruit (n, amplitude, graine * 1000 + static_cast<unsigned> (bloc * 2 + c)));
        auto attendu = audio;

        essai::passer (moteur, audio, reglages, n);
        essai::passer (reference, attendu, reglages, n);

        comparer (audio, attendu, ecart);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (moteur.dynamiques[i].gainApplique, reference.gainApplique (i), 1e-9)
                << noyaux.nom << ", graine " << graine << ", bloc " << bloc;
    }
    return ecart;
}

} // namespace

// Every instruction set this processor runs, the portable one included.
TEST (MoteurEquivalence, LaCascadeSonneCommeSaReferenceScalaire)
{
    int nombre = 0;
    const auto* const noyaux = quorvane::interne::noyauxDisponibles (nombre);
    for (int n = 0; n < nombre; ++n)
        for (unsigned graine = 1; graine <= 60; ++graine)
        {
            const auto ecart = scenario (graine, *noyaux[n]);
            EXPECT_LE (ecart.plusGrand, 1e-6 * ecart.crete) << noyaux[n]->nom << ", graine " << graine;
        }
}

// A glide that settles early in a long host block hands the rest of the block over to the
// fixed coefficients: the block still sounds as the reference's, on every instruction set,
// and ends with nothing moving.
TEST (MoteurEquivalence, UneGlissadeQuiSAcheveDansUnLongBlocSonneCommeLaReference)
{
    const auto depart = essai::toutEnMarche();
    auto arrivee = depart;
    arrivee.coupeBas = 70.0f;
    arrivee.cloches[1].gain = -2.0f;
    arrivee.aiguFreq = 9000.0f;
    const essai::Canaux entree { essai::bruit (8192, 0.5, 51), essai::bruit (8192, 0.5, 52) };

    int nombre = 0;
    const auto* const noyaux = quorvane::interne::noyauxDisponibles (nombre);
    for (int n = 0; n < nombre; ++n)
    {
        Paire paire (*noyaux[n], 48000.0, 8192, 2);
        auto& moteur = paire.moteur;
        auto x = entree;
        auto y = entree;
        essai::passer (moteur, x, depart, 8192);
        essai::passer (paire.reference, y, depart, 8192);
        x = y = entree;
        essai::passer (moteur, x, arrivee, 8192);
        essai::passer (paire.reference, y, arrivee, 8192);

        Ecart ecart;
        comparer (x, y, ecart);
        EXPECT_GT (ecart.crete, 0.1);
        EXPECT_LE (ecart.plusGrand, 1e-6 * ecart.crete) << noyaux[n]->nom;
        for (const auto& s : moteur.sections)
            EXPECT_FALSE (s.enMouvement) << noyaux[n]->nom;
    }
}

// Fixed sections sound the same, bit for bit, whether their sub-blocks run with a dynamic
// bell (which makes the engine read coefficients sample by sample) or without: here a bell
// at 0 dB, dynamic or not, on every instruction set.
TEST (MoteurEquivalence, UneClocheDynamiqueNeutreNeChangeRienAuxSectionsFixes)
{
    auto sans = essai::toutEnMarche();
    sans.cloches[0].gain = 0.0f;
    auto avec = sans;
    avec.cloches[0].dynamique = true;
    const essai::Canaux entree { essai::bruit (3000, 0.5, 31), essai::bruit (3000, 0.5, 32) };

    int nombre = 0;
    const auto* const noyaux = quorvane::interne::noyauxDisponibles (nombre);
    for (int n = 0; n < nombre; ++n)
        for (int bloc : { 7, 100, 512 })
        {
            Moteur a, b;
            a.noyaux = b.noyaux = noyaux[n];
            a.preparer (48000.0, 512, 2);
            b.preparer (48000.0, 512, 2);
            auto x = entree;
            auto y = entree;
            essai::passer (a, x, sans, bloc);
            essai::passer (b, y, avec, bloc);
            EXPECT_TRUE (b.dynamiques[0].enCours);
            EXPECT_EQ (x, y) << noyaux[n]->nom << ", blocs de " << bloc;
        }
}

// A host may hand over one channel in some blocks and two in others: the dynamic bells' side
// chains follow the channels they are given, as the reference's do.
TEST (MoteurEquivalence, DesBlocsTantotMonoTantotStereoSonnentCommeLaReference)
{
    auto reglages = essai::toutEnMarche();
    const float seuils[3] = { -40.0f, -30.0f, -20.0f };
    for (int b = 0; b < 3; ++b)
    {
        reglages.cloches[b].dynamique = true;
        reglages.cloches[b].seuil = seuils[b];
    }
    const essai::Canaux entree { essai::bruit (4000, 0.5, 41), essai::bruit (4000, 0.3, 42) };

    int nombre = 0;
    const auto* const noyaux = quorvane::interne::noyauxDisponibles (nombre);
    for (int n = 0; n < nombre; ++n)
    {
        Paire paire (*noyaux[n], 48000.0, 256, 2);
        auto& moteur = paire.moteur;
        auto& reference = paire.reference;
        auto x = entree;
        auto y = entree;
        for (int debut = 0, bloc = 0; debut < 4000; debut += 100, ++bloc)
        {
            const int canaux = bloc % 3 == 2 ? 1 : 2;
            float* a[2] = { x[0].data() + debut, x[1].data() + debut };
            float* b[2] = { y[0].data() + debut, y[1].data() + debut };
            moteur.traiter (a, canaux, 100, reglages);
            reference.traiter (b, canaux, 100, reglages);
        }
        Ecart ecart;
        comparer (x, y, ecart);
        EXPECT_GT (ecart.crete, 0.1);
        EXPECT_LE (ecart.plusGrand, 1e-6 * ecart.crete) << noyaux[n]->nom;
        for (int b = 0; b < 3; ++b)
            EXPECT_TRUE (moteur.dynamiques[b].enCours);
    }
}
