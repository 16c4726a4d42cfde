/*
 * Measures the processor's audio on a thread of its own and publishes the figures about every 300
 * ms. The loop drains fifoMesure in chunks into a local analyser, and publier turns the analyser's
 * state into a Mesures snapshot, stored under verrouMesures and sent over the link while sound is
 * flowing. A change in the preparations counter means a new stream: the loop prepares the analyser
 * again, if the rate is positive, and drops what is queued. An exception resets the remembered
 * counter, which forces the same restart.
 */
#include "analysis/Analyseur.h"
#include "analysis/Niveaux.h"
#include "link/Messages.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{

constexpr int tailleMorceau = 4096;
// Bounds the samples read in one pass, so that a long backlog cannot hold back publication. The
// test comes before each chunk: with full chunks the loop stops after 47, at 192512 samples.
constexpr int maximumParPassage = 192000;
constexpr double periodePublication = 300.0;
constexpr double delaiSilence = 1000.0;

// Digital silence has no loudness, as the loudness standard reads it, rather than a finite
// figure at the floor of the logarithm.
double sonieOuSilence (double energie)
{
    // Written as a negation so that a value that is not a number also reads as silence. Without
    // this test, sonie would give -200.691 for zero energy, a finite figure that would pass for a
    // measurement.
    if (! (energie > 1e-20))
        return -std::numeric_limits<double>::infinity();
    return melvorn::sonie (energie);
}

double maintenant()
{
    return juce::Time::getMillisecondCounterHiRes();
}

} // namespace

QuorvaneProcessor::FilMesure::FilMesure (QuorvaneProcessor& proprietaire)
    : juce::Thread ("Quorvane mesure"), processeur (proprietaire)
{
}

void QuorvaneProcessor::FilMesure::run()
{
    auto& p = processeur;
    melvorn::Analyseur analyseur;
    std::vector<float> morceaux[2] = { std::vector<float> (tailleMorceau), std::vector<float> (tailleMorceau) };
    int dernierePreparation = -1;
    bool pret = false;
    // Far enough in the past that no message goes out before a first chunk has been read.
    double dernierSon = -1e9;
    double dernierePublication = 0.0;

    const auto publier = [&]
    {
        melvorn::Mesures m;
        m.secondes = analyseur.taux > 0.0 ? static_cast<double> (analyseur.echantillons) / analyseur.taux : 0.0;

        // The last blocs3s entry wins; while there is none yet, or it is silent, the last blocs400
        // entry stands in. With neither, lufs stays at minus infinity and the snapshot is invalid.
        const double courte = analyseur.blocs3s.empty() ? -std::numeric_limits<double>::infinity()
                                                          : sonieOuSilence (analyseur.blocs3s.back());
        if (std::isfinite (courte))
            m.lufs = courte;
        else if (! analyseur.blocs400.empty())
            m.lufs = sonieOuSilence (analyseur.blocs400.back());

        double crete = analyseur.creteMorceau;
        for (const double v : analyseur.cretes)
            if (v > crete)
                crete = v;
        m.crete = 20.0 * std::log10 (melvorn::plancher (crete, 1e-20));

        if (analyseur.morceaux > 0)
            analyseur.remplirSpectre (m, analyseur.lisseMilieu);
        m.valide = ! analyseur.blocs400.empty() && std::isfinite (m.lufs);

        auto& comp = p.compresseur;
        // Read and zeroed on each publication, even when no message follows, so that a later
        // message does not carry reduction from earlier intervals.
        const double somme = comp.sommeReduction.exchange (0.0);
        const double nombre = comp.nombreReduction.exchange (0.0);
        const float plusGrande = comp.maxReduction.exchange (0.0f);

        {
            const juce::SpinLock::ScopedLockType verrou (p.verrouMesures);
            p.dernieresMesures = m;
        }

        if (m.valide && maintenant() - dernierSon < delaiSilence && p.membre.relie.load())
        {
            const float moyenne = nombre > 0.0 ? static_cast<float> (somme / nombre) : 0.0f;
            p.membre.envoyer (melvorn::reseau::messageMesures (
                m, moyenne, plusGrande, { p.gainsCloches[0].load(), p.gainsCloches[1].load(), p.gainsCloches[2].load() }));
        }
    };

    while (! threadShouldExit())
    {
        try
        {
            const int preparation = p.preparations.load();
            if (preparation != dernierePreparation)
            {
                dernierePreparation = preparation;
                const double taux = p.tauxMesure.load();
                if (taux > 0.0)
                {
                    pret = true;
                    analyseur.preparer (taux, p.canauxMesure.load());
                }
                // Audio queued before the preparation belongs to the previous stream.
                p.fifoMesure.finishedRead (p.fifoMesure.getNumReady());
            }

            if (pret)
            {
                for (int lus = 0; p.fifoMesure.getNumReady() > 0 && lus < maximumParPassage;)
                {
                    const int k = std::min (p.fifoMesure.getNumReady(), tailleMorceau);
                    // A read that wraps round the ring comes in two pieces: with 1000 samples left
                    // before the end, 4096 become 1000 at offset 0 and 3096 at offset 1000. The
                    // queue gets the space back when lecture goes out of scope, after the copies.
                    const auto lecture = p.fifoMesure.read (k);
                    const auto copier = [&] (int debut, int taille, int decalage)
                    {
                        for (int canal = 0; canal < 2; ++canal)
                            std::copy_n (p.tamponsMesure[canal].begin() + debut, taille, morceaux[canal].begin() + decalage);
                    };
                    copier (lecture.startIndex1, lecture.blockSize1, 0);
                    copier (lecture.startIndex2, lecture.blockSize2, lecture.blockSize1);
                    analyseur.ajouter (morceaux[0].data(), morceaux[1].data(), k);
                    dernierSon = maintenant();
                    lus += k;
                }

                const double instant = maintenant();
                if (instant - dernierePublication > periodePublication)
                {
                    dernierePublication = instant;
                    publier();
                }
            }
        }
        catch (...)
        {
            // Measurement must go on: start again from a fresh preparation.
            dernierePreparation = -1;
        }

        // Unprepared, queued audio waits for the next preparation, which drops it.
        if (! pret || p.fifoMesure.getNumReady() == 0)
            wait (40);
    }
}
