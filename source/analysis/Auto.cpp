/*
 * Runs one automatic adjustment as a small state machine driven by a 100 ms timer. Starting arms
 * the capture, the audio thread fills it, and the timer ends listening when it is full or time
 * runs out, copies it, starts the worker and later applies the result. Two handshakes carry the
 * data across threads: `enregistre` with `ecriture` for the capture buffer, and `calculFini` for
 * `resultat`. The worker must be joined before `copie`, `resultat` or the thread object is reused.
 */
#include "analysis/Auto.h"

#include "analysis/Niveaux.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace melvorn::autoreglage
{

namespace
{

juce::String texteUtf8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

const char* const RIEN_ENTENDU =
    "je n'ai rien entendu : lance la lecture d'un passage o\xc3\xb9 ta piste joue, puis clique sur Auto";
// The literal is split because a hex escape swallows every hex digit after it, and the following
// `c` is one.
const char* const CALCUL_ECHOUE = "le calcul a \xc3\xa9" "chou\xc3\xa9";
const char* const NON_APPLIQUE = "les r\xc3\xa9glages n'ont pas pu \xc3\xaatre appliqu\xc3\xa9s";

double maintenant()
{
    return juce::Time::getMillisecondCounterHiRes();
}

} // namespace

// The worker reads and writes members through `this`, so it has to end before they are destroyed.
// Raising `annule` before the join lets a long computation stop early.
Auto::~Auto()
{
    stopTimer();
    annule = true;
    attendreCalcul();
}

void Auto::attendreCalcul()
{
    if (filCalcul.joinable())
        filCalcul.join();
}

void Auto::preparer (double f, int entrees)
{
    const int c = entrees >= 2 ? 2 : 1;
    // Beyond this the six seconds would not fit an int count of samples.
    const bool utilisable = std::isfinite (f) && f > 0.0
                            && secondesCapture * f < static_cast<double> (std::numeric_limits<int>::max());
    const double t = utilisable ? f : 0.0;
    // At 44100 Hz this gives 264600 samples.
    const int n = utilisable ? static_cast<int> (std::ceil (secondesCapture * f)) : 0;

    const std::lock_guard<std::mutex> v (verrou);
    const bool autreForme = c != enregistrement.getNumChannels() || n != enregistrement.getNumSamples();
    // Same shape and nearly the same rate: the capture is kept, even one in progress.
    if (std::abs (t - taux) <= 0.5 && ! autreForme)
        return;

    // The audio thread writes without the lock, so it must be out of the buffer before the resize.
    // Waiting for it while holding `verrou` cannot deadlock, since it never takes that mutex.
    desarmer();
    if (autreForme)
        enregistrement.setSize (c, n);
    taux = t;
    ecrits = 0;
}

void Auto::capturer (const juce::AudioBuffer<float>& bloc) noexcept
{
    // A cheap early exit only; the check that counts is the second one, made once `ecriture` is
    // up.
    if (! enregistre.load (std::memory_order_relaxed))
        return;

    const int canauxBloc = bloc.getNumChannels();
    const int longueurBloc = bloc.getNumSamples();
    if (canauxBloc < 1 || longueurBloc < 1 || bloc.hasBeenCleared())
        return;

    // Samples that are no audio are silence here as in the computation: a burst of them must not
    // make a quiet block count, nor enter the capture.
    float crete = 0.0f;
    for (int k = 0; k < canauxBloc; ++k)
    {
        const float* x = bloc.getReadPointer (k);
        for (int i = 0; i < longueurBloc; ++i)
            crete = std::max (crete, std::abs (melvorn::echantillonMesurable (x[i])));
    }
    // Quiet blocks are skipped rather than recorded, so pauses do not use up the six seconds and
    // the capture may join passages that were apart.
    if (! (crete >= creteMinimum))
        return;

    // Raised before `enregistre` is read again: a thread that disarms the capture and then sees
    // no write under way knows that this block has either been written whole or will not be.
    ecriture.store (true);
    // This load and the store before it keep the default sequentially consistent order, as does
    // the pair in `desarmer`. With weaker orders both threads could miss each other's flag and
    // touch the buffer together.
    if (enregistre.load())
    {
        const int longueur = enregistrement.getNumSamples();
        const int position = ecrits.load (std::memory_order_relaxed);
        // The last block is cut to fit: with 264500 of 264600 samples written, a block of 512 adds
        // 100.
        const int m = std::min (longueur - position, longueurBloc);
        if (m > 0)
        {
            for (int k = 0; k < enregistrement.getNumChannels(); ++k)
            {
                // A mono block fills both channels of a stereo capture.
                const float* x = bloc.getReadPointer (std::min (k, canauxBloc - 1));
                std::transform (x, x + m, enregistrement.getWritePointer (k, position), melvorn::echantillonMesurable);
            }
            ecrits.store (position + m, std::memory_order_release);
            if (position + m >= longueur)
                enregistre = false;
        }
    }
    ecriture.store (false, std::memory_order_release);
}

// Afterwards the audio thread leaves `enregistrement` and `ecrits` alone until the capture is
// armed again. The wait is at most the copy of one block.
void Auto::desarmer() noexcept
{
    enregistre.store (false);
    while (ecriture.load())
        std::this_thread::yield();
}

void Auto::demarrer()
{
    // A computation still running belongs to an abandoned run: its result is dropped.
    annule = true;
    {
        const std::lock_guard<std::mutex> v (verrou);
        desarmer();
        ecrits = 0;
        message = {};
        // Armed last, once the count is back to zero, because the audio thread may start writing
        // at once.
        enregistre = true;
    }
    debutEcoute = maintenant();
    etat = ecoute;
    startTimer (100);
}

// Does not wait for a running worker. Leaving `enCalcul` is enough for its result to be ignored,
// and the next computation or the destructor joins it.
void Auto::arreter()
{
    desarmer();
    annule = true;
    etat = repos;
    stopTimer();
    const std::lock_guard<std::mutex> v (verrou);
    message = texteUtf8 ("Auto arr\xc3\xaat\xc3\xa9.");
}

void Auto::annuler()
{
    poser (avant);
    // Emptied so that a second undo writes nothing.
    avant.clear();
    etat = repos;
    const std::lock_guard<std::mutex> v (verrou);
    message = texteUtf8 ("R\xc3\xa9glages d'avant l'Auto remis.");
}

void Auto::echouer (const juce::String& raison)
{
    desarmer();
    {
        const std::lock_guard<std::mutex> v (verrou);
        message = "Auto : " + raison + ".";
    }
    etat = echec;
    stopTimer();
}

int Auto::capacite() const
{
    const std::lock_guard<std::mutex> v (verrou);
    return enregistrement.getNumSamples();
}

juce::String Auto::messageActuel() const
{
    const std::lock_guard<std::mutex> v (verrou);
    return message;
}

juce::String Auto::texte() const
{
    switch (etat.load())
    {
        case applique:
            return "ANNULER L'AUTO";
        case enCalcul:
            return texteUtf8 ("CALCUL\xe2\x80\xa6");
        case ecoute:
        {
            // `capacite` locks `verrou`, so this method must not be called with it held.
            const int longueur = capacite();
            const int n = ecrits.load();
            const float x = longueur < 1 ? 0.0f : static_cast<float> (n) / static_cast<float> (longueur);
            // Seconds left, rounded up: a capture half full shows 3.
            const int s = static_cast<int> (std::ceil ((1.0f - x) * 6.0f));
            if (s < 1)
                return texteUtf8 ("CALCUL\xe2\x80\xa6");
            if (n == 0)
                return texteUtf8 ("LANCE LA LECTURE\xe2\x80\xa6");
            return texteUtf8 ("\xc3\x89" "COUTE\xe2\x80\xa6 ") + juce::String (s) + " s";
        }
        default:
            return "AUTO";
    }
}

void Auto::timerCallback()
{
    switch (etat.load())
    {
        case ecoute:
            finirEcoute();
            break;
        case enCalcul:
            // The acquire pairs with the worker's release store, so `resultat` is complete once
            // the flag is seen.
            if (calculFini.load (std::memory_order_acquire))
                appliquer();
            break;
        default:
            stopTimer();
            break;
    }
}

void Auto::finirEcoute()
{
    int n = 0;
    double t = 0.0;
    {
        const std::lock_guard<std::mutex> v (verrou);
        if (ecrits.load() < enregistrement.getNumSamples() && (maintenant() - debutEcoute) < msEcouteMax)
            return;

        // Counted once the block being written, if any, is in.
        desarmer();
        n = ecrits.load();
        t = taux;
    }

    // At 44100 Hz at least 88200 samples are needed. The test for zero covers an empty capture,
    // whose rate of 0 would make the minimum 0 too.
    if (n < 1 || n < static_cast<int> (secondesMinimum * t))
    {
        echouer (texteUtf8 (RIEN_ENTENDU));
        return;
    }

    // Set before the launch, which may fail and set `echec`; the other order would overwrite that
    // failure.
    etat = enCalcul;
    lancerCalcul (n);
}

void Auto::lancerCalcul (int n)
{
    // Never assign onto a joinable thread; an abandoned computation has been told to stop.
    attendreCalcul();
    // Cleared only after the join: an abandoned worker could otherwise raise the flag afterwards
    // and pass its old result off as the new one.
    calculFini = false;
    annule = false;

    double t = 0.0;
    {
        const std::lock_guard<std::mutex> v (verrou);
        // A preparation since the end of listening may have emptied or reshaped the capture.
        const int m = std::clamp (n, 0, std::min (ecrits.load(), enregistrement.getNumSamples()));
        // The worker gets its own copy, so it needs no lock and the capture can be resized or
        // armed again meanwhile.
        copie.setSize (enregistrement.getNumChannels(), m, false, false, true);
        for (int k = 0; k < enregistrement.getNumChannels(); ++k)
            copie.copyFrom (k, 0, enregistrement, k, 0, m);
        t = taux;
    }

    try
    {
        // `calcul` is copied into the thread, so replacing the member does not disturb a running
        // computation.
        filCalcul = std::thread ([this, t, fonction = calcul]
        {
            Resultat r;
            // An exception leaving a thread function ends the whole process, so failures become an
            // error text instead.
            try
            {
                r = fonction (copie, t, annule);
                if (r.erreur.isEmpty() && r.valeurs.empty())
                    r.erreur = texteUtf8 (CALCUL_ECHOUE);
            }
            catch (...)
            {
                r = {};
                r.erreur = texteUtf8 (CALCUL_ECHOUE);
            }
            resultat = std::move (r);
            calculFini.store (true, std::memory_order_release);
        });
    }
    catch (...)
    {
        echouer (texteUtf8 (CALCUL_ECHOUE));
    }
}

void Auto::appliquer()
{
    attendreCalcul();
    calculFini = false;

    if (resultat.erreur.isNotEmpty())
    {
        echouer (resultat.erreur);
        return;
    }

    if (parametres == nullptr)
    {
        echouer (texteUtf8 (NON_APPLIQUE));
        return;
    }

    avant.clear();
    // Keeps the old values in real units under the same conditions that `poser` applies, so the
    // undo covers the parameters about to be written.
    for (const auto& [id, valeur] : resultat.valeurs)
        if (auto* p = parametres->getParameter (id); p != nullptr && std::isfinite (valeur))
            avant.emplace_back (id, p->getNormalisableRange().convertFrom0to1 (p->getValue()));

    poser (resultat.valeurs);
    {
        const std::lock_guard<std::mutex> v (verrou);
        message = resultat.texte;
    }
    etat = applique;
    stopTimer();
}

void Auto::poser (const std::vector<std::pair<juce::String, float>>& valeurs)
{
    if (parametres == nullptr)
        return;

    for (const auto& [id, valeur] : valeurs)
    {
        auto* p = parametres->getParameter (id);
        if (p == nullptr || ! std::isfinite (valeur))
            continue;

        const auto& plage = p->getNormalisableRange();
        // Clamped before normalising: on a range of -40 to 0, a value of 3 is written as 0.
        const float borne = valeur < plage.start ? plage.start : std::min (valeur, plage.end);
        p->beginChangeGesture();
        p->setValueNotifyingHost (plage.convertTo0to1 (borne));
        p->endChangeGesture();
    }
}

} // namespace melvorn::autoreglage
