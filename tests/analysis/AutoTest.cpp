/*
 * Drives the automatic setting from start to finish with fake computations in place of the real
 * one: prepare, arm, feed audio blocks, let the listening time run out, then check what was
 * applied, refused or undone. The test thread acts as the message thread, so state changes appear
 * only while it pumps the message loop, whereas the computation runs elsewhere and is observed
 * through small recording objects. Those recorders are declared before the object that calls them,
 * so that they outlive it. Later tests add threads that capture, reshape and read at the same
 * time, and take the object's lock before they inspect a recording that is still being written.
 */
#include "analysis/Auto.h"
#include "helpers/Allocations.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <thread>

using melvorn::autoreglage::Auto;
using melvorn::autoreglage::Resultat;

namespace
{

// Accented text needs the explicit UTF-8 conversion, since the plain `juce::String` constructor
// for a char pointer is meant for ASCII.
juce::String utf8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

const juce::String RIEN_ENTENDU = utf8 (
    "Auto : je n'ai rien entendu : lance la lecture d'un passage o\xc3\xb9 ta piste joue, puis clique sur Auto.");
// The literal is split after the accent because a hex escape takes in every hex digit that
// follows: joined, the c of "chou" would become part of the escape.
const juce::String CALCUL_ECHOUE = utf8 ("Auto : le calcul a \xc3\xa9" "chou\xc3\xa9.");

// Runs the message loop until `fini` holds; gives up after 20 s so a fault fails instead of hanging.
template <typename Condition>
bool pomperJusqua (Condition fini)
{
    // Up to 2000 turns of 10 ms. The timer and the delivery of results need this loop, so simply
    // sleeping would leave the state unchanged.
    for (int i = 0; i < 2000 && ! fini(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return fini();
}

// One block: a sine per channel, its frequency set by the channel so channels differ.
juce::AudioBuffer<float> bloc (int canaux, int n, float amplitude, int debut = 0)
{
    // The phase depends on `debut + i`, so blocks made one after another join into a single
    // signal, equal to one long block made in one go; several tests compare against exactly that.
    // The 1.0 offset keeps the first sample away from zero.
    juce::AudioBuffer<float> b (canaux, n);
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, amplitude * static_cast<float> (std::sin (0.01 * (c + 1) * (debut + i) + 1.0)));
    return b;
}

// Plays the host on the calling thread with blocks of 480, the last one shorter: 95999 samples
// make 199 full blocks and one of 479.
void nourrir (Auto& a, int echantillons, float amplitude, int canaux = 2)
{
    for (int debut = 0; debut < echantillons; debut += 480)
        a.capturer (bloc (canaux, std::min (480, echantillons - debut), amplitude, debut));
}

// The listening time is over without waiting for it.
void finirLesVingtCinqSecondes (Auto& a)
{
    // Moves the start into the past instead of waiting. It has to follow `demarrer`, and the
    // change of state still needs a turn of the message loop.
    a.debutEcoute -= Auto::msEcouteMax;
}

// A computation that records what it was given and answers `reponse`.
struct Espion
{
    int appels = 0;
    int canaux = -1;
    int longueur = -1;
    double taux = 0.0;
    juce::AudioBuffer<float> recu;
    Resultat reponse;

    Auto::Calcul fonction()
    {
        // The function holds a pointer to this recorder, which must therefore stay alive and in
        // place as long as the function can be called.
        return [this] (const juce::AudioBuffer<float>& b, double t, const std::atomic<bool>&)
        {
            ++appels;
            canaux = b.getNumChannels();
            longueur = b.getNumSamples();
            taux = t;
            // Keeps a copy of the samples, so they can be compared after the call without relying
            // on the caller's buffer.
            recu.makeCopyOf (b);
            return reponse;
        };
    }
};

Resultat reussite (std::vector<std::pair<juce::String, float>> valeurs, const juce::String& texte = "Basse : fait")
{
    // `erreur` is left untouched: a success is a result with values and text but no error.
    Resultat r;
    r.valeurs = std::move (valeurs);
    r.texte = texte;
    return r;
}

// Records, in order, the gestures and value changes that reach the host.
struct Hote : juce::AudioProcessorListener
{
    // Registers itself for its whole lifetime, so it must be destroyed before the processor; the
    // tests declare it after the processor for that reason.
    explicit Hote (QuorvaneProcessor& p) : processeur (p) { processeur.addListener (this); }
    ~Hote() override { processeur.removeListener (this); }

    juce::String nom (int index) const
    {
        // Relies on the processor's parameters having an ID; the cast would give null for one
        // without, and the access would crash.
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processeur.getParameters()[index])->paramID;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // Keeps the name and not the value, so the lists compare the order of events; the values
        // are checked separately through `valeur`.
        evenements.add ("valeur " + nom (index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        evenements.add ("debut " + nom (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        evenements.add ("fin " + nom (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    QuorvaneProcessor& processeur;
    juce::StringArray evenements;
};

// The stored value runs from 0 to 1, so it is converted to the parameter's own unit before
// comparison. The ID must exist, because an unknown one gives a null pointer here.
float valeur (QuorvaneProcessor& p, const juce::String& id)
{
    auto* parametre = p.parametres.getParameter (id);
    return parametre->getNormalisableRange().convertFrom0to1 (parametre->getValue());
}

// Listens to three seconds at 48 kHz stereo and waits for the result to be applied or refused.
void executer (Auto& a)
{
    // Assumes a preparation at 48 kHz. The assertion at the end leaves only this helper when it
    // fails, not the calling test, which is why callers check the state again.
    a.demarrer();
    nourrir (a, 3 * 48000, 0.5f);
    finirLesVingtCinqSecondes (a);
    ASSERT_TRUE (pomperJusqua ([&] { return a.etat == Auto::applique || a.etat == Auto::echec; }));
}

} // namespace

TEST (Auto, DimensionneSixSecondesSelonLeTauxEtLesEntrees)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Cas
    {
        double taux;
        int entrees;
        int canaux;
        int longueur;
    };
    // Six seconds at the given rate: 6 × 22050.5 = 132303 samples. Channels are kept between one
    // and two. A rate that is zero, negative or not finite, or whose length would not fit an int,
    // as 6e12 would not, gives no capacity and a stored rate of 0, though the channel count is
    // still set.
    const Cas cas[] = {
        { 48000.0, 2, 2, 288000 }, { 44100.0, 2, 2, 264600 }, { 48000.0, 1, 1, 288000 },
        { 96000.0, 6, 2, 576000 }, { 22050.5, 0, 1, 132303 }, { 0.0, 2, 2, 0 },
        { -44100.0, 2, 2, 0 },     { nan, 2, 2, 0 },           { inf, 2, 2, 0 },
        { 1.0e12, 2, 2, 0 },
    };
    for (const auto& c : cas)
    {
        Auto a;
        a.preparer (c.taux, c.entrees);
        EXPECT_EQ (a.enregistrement.getNumChannels(), c.canaux) << c.taux;
        EXPECT_EQ (a.capacite(), c.longueur) << c.taux;
        EXPECT_EQ (a.taux, c.longueur > 0 ? c.taux : 0.0) << c.taux;
    }
}

TEST (Auto, UnePreparationQuiChangeLaFormeDesarmeEtVideLaCapture)
{
    Auto a;
    a.preparer (48000.0, 2);
    a.demarrer();
    nourrir (a, 4800, 0.5f);
    ASSERT_EQ (a.ecrits, 4800);

    // A repeated preparation must not interrupt a capture in progress.
    a.preparer (48000.0, 2); // same rate, same shape: nothing changes
    EXPECT_TRUE (a.enregistre);
    EXPECT_EQ (a.ecrits, 4800);

    // Samples taken at 48 kHz cannot share a recording with samples at 44.1 kHz, so the capture is
    // emptied. It is also disarmed, so audio that arrives afterwards is not recorded until the
    // next start.
    a.preparer (44100.0, 2);
    EXPECT_FALSE (a.enregistre);
    EXPECT_EQ (a.ecrits, 0);
    nourrir (a, 4800, 0.5f);
    EXPECT_EQ (a.ecrits, 0);

    // Listening goes on with nothing armed, then fails.
    finirLesVingtCinqSecondes (a);
    ASSERT_TRUE (pomperJusqua ([&] { return a.etat == Auto::echec; }));
    EXPECT_EQ (a.messageActuel(), RIEN_ENTENDU);
}

TEST (Auto, CaptureLEntreeSecheSaufLesBlocsCalmes)
{
    Auto a;
    a.preparer (48000.0, 2);
    a.demarrer();

    // The sine stays at or below 0.0009, under the 0.001 threshold, so a full second of it leaves
    // the recording empty.
    nourrir (a, 48000, 0.0009f);
    EXPECT_EQ (a.ecrits, 0);

    juce::AudioBuffer<float> efface (2, 480);
    efface.clear();
    a.capturer (efface);
    EXPECT_EQ (a.ecrits, 0);

    // A peak of exactly 0.001 is heard.
    juce::AudioBuffer<float> seuil (2, 480);
    seuil.clear();
    // A single negative sample, on the right only: the level is the absolute peak over both
    // channels, and one such sample is enough to keep the block's 480 samples whole.
    seuil.setSample (1, 7, -0.001f);
    a.capturer (seuil);
    ASSERT_EQ (a.ecrits, 480);

    // A mono block fills both channels of a stereo capture with the same samples.
    const auto mono = bloc (1, 480, 0.25f);
    a.capturer (mono);
    ASSERT_EQ (a.ecrits, 960);
    for (int i = 0; i < 480; ++i)
    {
        // Offset by 480 because the threshold block already fills the start of the recording.
        EXPECT_EQ (a.enregistrement.getSample (0, 480 + i), mono.getSample (0, i));
        EXPECT_EQ (a.enregistrement.getSample (1, 480 + i), mono.getSample (0, i));
    }

    // The capture stops exactly when full and disarms itself, without allocating.
    const auto fort = bloc (2, 480, 0.5f);
    long allocations = 0;
    {
        essai::CompteAllocations compte;
        // With 960 samples already held, 598 blocks bring the total to 288000 exactly; the last
        // two calls find the capture disarmed and must add nothing.
        for (int i = 0; i < 600; ++i)
            a.capturer (fort);
        allocations = compte.nombre();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (a.ecrits, 288000);
    EXPECT_FALSE (a.enregistre);
    nourrir (a, 4800, 0.5f);
    EXPECT_EQ (a.ecrits, 288000);
    a.arreter();
}

TEST (Auto, SilencePendantVingtCinqSecondesDonneRienEntendu)
{
    Espion espion;
    Auto a;
    a.calcul = espion.fonction();
    a.preparer (48000.0, 2);
    a.demarrer();
    nourrir (a, 10 * 48000, 0.0009f);

    // Lets the timer run for a while in real time: hearing only quiet input is not a failure until
    // the listening time is over.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (a.etat, Auto::ecoute);
    EXPECT_TRUE (a.isTimerRunning());

    finirLesVingtCinqSecondes (a);
    ASSERT_TRUE (pomperJusqua ([&] { return a.etat != Auto::ecoute; }));
    EXPECT_EQ (a.etat, Auto::echec);
    EXPECT_EQ (a.messageActuel(), RIEN_ENTENDU);
    EXPECT_FALSE (a.isTimerRunning());
    EXPECT_FALSE (a.enregistre);
    // With nothing heard the computation is not called at all, rather than called with an empty
    // recording.
    EXPECT_EQ (espion.appels, 0);
}

TEST (Auto, DeuxSecondesAuMoinsAvantDeCalculer)
{
    struct Cas
    {
        int echantillons;
        bool calcule;
    };
    // The minimum is 2 × 48000 = 96000 samples heard. The middle two cases sit on each side of it:
    // 95999 is refused and 96000 is computed.
    for (const auto& c : { Cas { 72000, false }, Cas { 95999, false }, Cas { 96000, true }, Cas { 144000, true } })
    {
        QuorvaneProcessor p;
        Espion espion;
        espion.reponse = reussite ({ { "coupeBas", 80.0f } });
        Auto a;
        a.calcul = espion.fonction();
        a.parametres = &p.parametres;
        a.preparer (48000.0, 2);
        a.demarrer();
        nourrir (a, c.echantillons, 0.5f);
        // A second of silence after the sound must not count towards the minimum or lengthen what
        // the computation receives.
        nourrir (a, 48000, 0.0f);
        finirLesVingtCinqSecondes (a);
        ASSERT_TRUE (pomperJusqua ([&] { return a.etat == Auto::applique || a.etat == Auto::echec; }));

        EXPECT_EQ (a.etat, c.calcule ? Auto::applique : Auto::echec) << c.echantillons;
        EXPECT_EQ (espion.appels, c.calcule ? 1 : 0) << c.echantillons;
        if (! c.calcule)
            continue;

        // The computation gets exactly what was heard, at the capture's rate.
        ASSERT_EQ (espion.longueur, c.echantillons);
        EXPECT_EQ (espion.canaux, 2);
        EXPECT_EQ (espion.taux, 48000.0);
        const auto attendu = bloc (2, c.echantillons, 0.5f);
        // Samples are spot-checked with a step of 997, which is not a multiple of 480, so the
        // positions inside the blocks vary from one check to the next.
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < c.echantillons; i += 997)
                ASSERT_EQ (espion.recu.getSample (k, i), attendu.getSample (k, i));
    }
}

TEST (Auto, LesLegendesSuiventLaCapture)
{
    QuorvaneProcessor p;
    Espion espion;
    espion.reponse = reussite ({ { "cloche1Gain", -2.0f } });
    Auto a;
    a.calcul = espion.fonction();
    a.parametres = &p.parametres;
    a.preparer (48000.0, 2);

    juce::StringArray legendes;
    legendes.add (a.texte());
    a.demarrer();
    legendes.add (a.texte());
    nourrir (a, 144000, 0.5f);
    legendes.add (a.texte());
    // Leaves exactly one sample to record. The remaining time is rounded up, so 1/48000 s still
    // shows as 1 s, while 144000 samples left show as 3 s.
    nourrir (a, 287999 - 144000, 0.5f);
    legendes.add (a.texte());
    // The last sample fills the recording, and the caption changes to the computing one straight
    // away, before the message loop has run again.
    nourrir (a, 1, 0.5f);
    legendes.add (a.texte());
    ASSERT_TRUE (pomperJusqua ([&] { return a.etat == Auto::applique; }));
    legendes.add (a.texte());
    // Undoing brings the caption back to its first text, so the button can start a new run.
    a.annuler();
    legendes.add (a.texte());

    const juce::StringArray attendu { "AUTO",
                                      utf8 ("LANCE LA LECTURE\xe2\x80\xa6"),
                                      utf8 ("\xc3\x89" "COUTE\xe2\x80\xa6 3 s"),
                                      utf8 ("\xc3\x89" "COUTE\xe2\x80\xa6 1 s"),
                                      utf8 ("CALCUL\xe2\x80\xa6"),
                                      "ANNULER L'AUTO",
                                      "AUTO" };
    EXPECT_EQ (legendes, attendu);
}

TEST (Auto, AppliqueEtAnnuleDansDesGestes)
{
    QuorvaneProcessor p;
    Hote hote (p);
    Espion espion;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One entry for each way a value can be treated: above the range, unknown parameter, valid,
    // valid switch, not a number, below the range.
    espion.reponse = reussite ({ { "coupeBas", 5000.0f },
                                 { "inconnu", 3.0f },
                                 { "cloche1Gain", -3.0f },
                                 { "cloche1Dyn", 1.0f },
                                 { "aiguGain", nan },
                                 { "compSeuil", -80.0f } });
    Auto a;
    a.calcul = espion.fonction();
    a.parametres = &p.parametres;
    a.preparer (48000.0, 2);
    executer (a);

    ASSERT_EQ (a.etat, Auto::applique);
    EXPECT_EQ (a.messageActuel(), "Basse : fait");
    // Values outside the range are brought to its nearest end: 5000 becomes 1000 here and -80
    // becomes -40 below. The NaN is skipped, so `aiguGain` keeps its 0.
    EXPECT_EQ (valeur (p, "coupeBas"), 1000.0f);
    EXPECT_FLOAT_EQ (valeur (p, "cloche1Gain"), -3.0f);
    EXPECT_EQ (valeur (p, "cloche1Dyn"), 1.0f);
    EXPECT_EQ (valeur (p, "aiguGain"), 0.0f);
    EXPECT_FLOAT_EQ (valeur (p, "compSeuil"), -40.0f);
    // The saved list holds only the parameters really changed, in the order applied, with their
    // values from before. The unknown one and the NaN leave no entry. The small tolerance covers
    // the trip through the 0 to 1 scale.
    const std::vector<std::pair<juce::String, float>> avant { { "coupeBas", 20.0f },
                                                              { "cloche1Gain", 0.0f },
                                                              { "cloche1Dyn", 0.0f },
                                                              { "compSeuil", -18.0f } };
    ASSERT_EQ (a.avant.size(), avant.size());
    for (size_t i = 0; i < avant.size(); ++i)
    {
        EXPECT_EQ (a.avant[i].first, avant[i].first);
        EXPECT_NEAR (a.avant[i].second, avant[i].second, 1e-4f) << avant[i].first;
    }

    // Each change is wrapped in its own gesture, begun and ended before the next parameter, so the
    // host can record it as a complete user edit.
    const juce::StringArray gestes { "debut coupeBas",    "valeur coupeBas",    "fin coupeBas",
                                     "debut cloche1Gain", "valeur cloche1Gain", "fin cloche1Gain",
                                     "debut cloche1Dyn",  "valeur cloche1Dyn",  "fin cloche1Dyn",
                                     "debut compSeuil",   "valeur compSeuil",   "fin compSeuil" };
    EXPECT_EQ (hote.evenements, gestes);

    // Emptied so that the next comparison sees the undo alone. The undo goes through the
    // parameters in the same order as the change did, again with one gesture each.
    hote.evenements.clear();
    a.annuler();
    EXPECT_EQ (hote.evenements, gestes);
    EXPECT_EQ (valeur (p, "coupeBas"), 20.0f);
    EXPECT_EQ (valeur (p, "cloche1Gain"), 0.0f);
    EXPECT_EQ (valeur (p, "cloche1Dyn"), 0.0f);
    EXPECT_FLOAT_EQ (valeur (p, "compSeuil"), -18.0f);
    EXPECT_EQ (a.etat, Auto::repos);
    // An emptied list leaves nothing that a second undo could restore.
    EXPECT_TRUE (a.avant.empty());
    EXPECT_EQ (a.messageActuel(), utf8 ("R\xc3\xa9glages d'avant l'Auto remis."));
}

TEST (Auto, AnnulerApresUnDeuxiemeAutoNeRemetQueSonAvant)
{
    QuorvaneProcessor p;
    Espion espion;
    Auto a;
    a.calcul = espion.fonction();
    a.parametres = &p.parametres;
    a.preparer (48000.0, 2);

    espion.reponse = reussite ({ { "cloche1Gain", -3.0f } });
    executer (a);
    // The second run starts from -3 for `cloche1Gain` and touches one more parameter.
    espion.reponse = reussite ({ { "cloche1Gain", -6.0f }, { "coupeBas", 100.0f } });
    executer (a);
    ASSERT_EQ (a.etat, Auto::applique);
    EXPECT_EQ (espion.appels, 2);

    // The second run replaced the saved values instead of adding to them, so the undo returns to
    // -3, the first run's result, and not to the original 0.
    a.annuler();
    EXPECT_FLOAT_EQ (valeur (p, "cloche1Gain"), -3.0f);
    EXPECT_EQ (valeur (p, "coupeBas"), 20.0f);
}

TEST (Auto, LesEchecsDuCalculDeviennentUnMessage)
{
    Resultat refus;
    refus.erreur = utf8 ("ta piste est trop faible : je n'ai rien pu mesurer");
    struct Cas
    {
        const char* nom;
        Auto::Calcul calcul;
        juce::String message;
    };
    // An exception, a missing function and an empty result share one general message. A refusal
    // passes on its own reason, with "Auto : " put in front and a full stop after.
    const Cas cas[] = {
        { "exception", [] (const juce::AudioBuffer<float>&, double, const std::atomic<bool>&) -> Resultat
          { throw std::runtime_error ("panne"); },
          CALCUL_ECHOUE },
        { "sans calcul", {}, CALCUL_ECHOUE },
        { "resultat vide", [] (const juce::AudioBuffer<float>&, double, const std::atomic<bool>&) { return Resultat {}; },
          CALCUL_ECHOUE },
        { "refus", [refus] (const juce::AudioBuffer<float>&, double, const std::atomic<bool>&) { return refus; },
          utf8 ("Auto : ta piste est trop faible : je n'ai rien pu mesurer.") },
    };
    for (const auto& c : cas)
    {
        QuorvaneProcessor p;
        Hote hote (p);
        Auto a;
        a.calcul = c.calcul;
        a.parametres = &p.parametres;
        a.preparer (48000.0, 2);
        executer (a);
        EXPECT_EQ (a.etat, Auto::echec) << c.nom;
        EXPECT_EQ (a.messageActuel(), c.message) << c.nom;
        EXPECT_FALSE (a.isTimerRunning()) << c.nom;
        // A failed run must not open even one gesture, since the host would otherwise see an edit
        // that changed nothing.
        EXPECT_TRUE (hote.evenements.isEmpty()) << c.nom;
    }
}

TEST (Auto, SansEtatDeParametresLeResultatNEstPasDitApplique)
{
    Espion espion;
    espion.reponse = reussite ({ { "coupeBas", 80.0f } });
    Auto a;
    a.calcul = espion.fonction();
    a.preparer (48000.0, 2);
    executer (a);
    // The computation succeeds here, but there is nowhere to write its values; reporting success
    // would offer an undo with nothing behind it.
    EXPECT_EQ (a.etat, Auto::echec);
    EXPECT_EQ (a.messageActuel(), utf8 ("Auto : les r\xc3\xa9glages n'ont pas pu \xc3\xaatre appliqu\xc3\xa9s."));
    EXPECT_TRUE (a.avant.empty());
}

TEST (Auto, ArreterPuisRedemarrerRepartDeZero)
{
    Auto a;
    a.preparer (48000.0, 2);
    a.demarrer();
    nourrir (a, 48000, 0.5f);
    a.arreter();
    EXPECT_EQ (a.etat, Auto::repos);
    EXPECT_FALSE (a.enregistre);
    EXPECT_FALSE (a.isTimerRunning());
    EXPECT_EQ (a.messageActuel(), utf8 ("Auto arr\xc3\xaat\xc3\xa9."));

    nourrir (a, 4800, 0.5f);
    // Stopping disarms the capture but leaves the count as it was; it is the next start that sets
    // it back to zero.
    EXPECT_EQ (a.ecrits, 48000);

    a.demarrer();
    EXPECT_EQ (a.ecrits, 0);
    EXPECT_EQ (a.etat, Auto::ecoute);
    // Starting also clears the message left by the stop, so an old status does not stay on display
    // during the new capture.
    EXPECT_EQ (a.messageActuel(), "");
    a.arreter();
}

namespace
{

// A computation that runs until it is told its result is no longer wanted.
struct CalculLong
{
    std::mutex m;
    std::condition_variable cv;
    bool commence = false;
    bool vuAnnule = false;
    int appels = 0;

    Auto::Calcul fonction (const juce::String& texte)
    {
        return [this, texte] (const juce::AudioBuffer<float>&, double, const std::atomic<bool>& annule)
        {
            std::unique_lock<std::mutex> v (m);
            const bool premier = appels++ == 0;
            commence = true;
            cv.notify_all();
            // Looks at the flag every 10 ms because nothing signals this condition variable on
            // cancellation. The wait also releases the mutex, which lets `attendreDebut` in. After
            // 2000 turns, about 20 s, it gives up, so a flag that is not set fails the test
            // instead of blocking it.
            if (premier)
                for (int i = 0; i < 2000 && ! annule; ++i)
                    cv.wait_for (v, std::chrono::milliseconds (10));
            // Once true it stays true, so a second call that is not cancelled does not erase what
            // the first one saw.
            vuAnnule = vuAnnule || annule;
            return reussite ({ { "cloche2Gain", premier ? -5.0f : 2.0f } }, texte);
        };
    }

    void attendreDebut()
    {
        std::unique_lock<std::mutex> v (m);
        // The condition is tested before waiting, so a computation that began before this call is
        // not missed.
        cv.wait (v, [this] { return commence; });
    }
};

} // namespace

TEST (Auto, DetruitPendantUnCalculLeCalculEstPrieDeSArreter)
{
    // Declared outside the inner scope so that it is still there while the object is destroyed and
    // when its field is read.
    CalculLong calcul;
    {
        Auto a;
        a.calcul = calcul.fonction ("long");
        a.preparer (48000.0, 2);
        a.demarrer();
        nourrir (a, 3 * 48000, 0.5f);
        finirLesVingtCinqSecondes (a);
        ASSERT_TRUE (pomperJusqua ([&] { return a.etat == Auto::enCalcul; }));
        // The state alone does not show that the function has been entered, so this waits until it
        // is running before the scope ends.
        calcul.attendreDebut();
    }
    // Read without the mutex, which relies on the destructor returning only after the computation
    // has ended.
    EXPECT_TRUE (calcul.vuAnnule);
}

TEST (Auto, RedemarrerPendantUnCalculAbandonneLAncienResultat)
{
    QuorvaneProcessor p;
    CalculLong calcul;
    Auto a;
    a.calcul = calcul.fonction ("second");
    a.parametres = &p.parametres;
    a.preparer (48000.0, 2);
    a.demarrer();
    nourrir (a, 3 * 48000, 0.5f);
    finirLesVingtCinqSecondes (a);
    ASSERT_TRUE (pomperJusqua ([&] { return a.etat == Auto::enCalcul; }));
    calcul.attendreDebut();

    // Stops while the first computation is still waiting, then runs a whole new cycle. The first
    // one, once cancelled, still returns -5, and that late result must not be applied.
    a.arreter();
    executer (a);

    EXPECT_TRUE (calcul.vuAnnule);
    EXPECT_EQ (a.etat, Auto::applique);
    EXPECT_EQ (calcul.appels, 2);
    EXPECT_FLOAT_EQ (valeur (p, "cloche2Gain"), 2.0f);
    // The saved value is the original 0; a -5 here would mean that the abandoned result had been
    // applied first.
    ASSERT_EQ (a.avant.size(), 1u);
    EXPECT_EQ (a.avant[0].second, 0.0f);
}

namespace
{

// Plays the part of the host's audio thread: one block after another until told to stop,
// each block at the level that `niveau` holds when the block is made.
struct FilAudio
{
    explicit FilAudio (Auto& a) : autoReglage (a)
    {
        // Started in the constructor's body, once the other members are initialised, because the
        // thread uses them at once.
        fil = std::thread ([this]
        {
            juce::AudioBuffer<float> b (2, 480);
            while (! fin)
            {
                // Read once per block, so a block holds a single level even if the test changes it
                // meanwhile. The restart test depends on this.
                const float v = niveau.load();
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (b.getWritePointer (c), v, 480);
                autoReglage.capturer (b);
                std::this_thread::yield();
            }
        });
    }

    ~FilAudio()
    {
        // The flag has to be raised before the join or the loop would not end. The object must
        // also be destroyed before the `Auto` it feeds, so tests declare it afterwards.
        fin = true;
        fil.join();
    }

    Auto& autoReglage;
    std::atomic<float> niveau { 0.5f };
    std::atomic<bool> fin { false };
    std::thread fil;
};

} // namespace

TEST (Auto, UnRedemarrageNeGardeRienDeLaCapturePrecedente)
{
    Auto a;
    a.preparer (48000.0, 2);
    FilAudio audio (a);

    float precedent = audio.niveau;
    for (int tour = 1; tour <= 40; ++tour)
    {
        // Levels go from 0.01 to 0.40, a new one each round and all above the hearing threshold,
        // so a leftover sample can be recognised by its value.
        const float v = 0.01f * static_cast<float> (tour);
        audio.niveau = v;
        a.demarrer();
        // Waits for ten blocks of 480, or for the capture to disarm itself.
        while (a.ecrits < 4800 && a.enregistre)
            std::this_thread::yield();
        a.arreter();

        // Only the block made just before the restart may carry the previous level.
        const std::lock_guard<std::mutex> verrou (a.verrou);
        const int n = a.ecrits;
        ASSERT_GE (n, 4800);
        // Begins at 480 to leave out the first block, which may have been filled before the new
        // level was set. Anything after it at another level would come from the earlier capture.
        for (int i = 480; i < n; i += 37)
            ASSERT_EQ (a.enregistrement.getSample (1, i), v) << "tour " << tour << ", echantillon " << i;
        for (int i = 0; i < 480; i += 37)
            ASSERT_TRUE (a.enregistrement.getSample (0, i) == v || a.enregistrement.getSample (0, i) == precedent);
        precedent = v;
    }
}

TEST (Auto, CaptureEtPreparationsConcurrentes)
{
    Auto a;
    a.preparer (48000.0, 2);
    FilAudio audio (a);

    std::atomic<bool> finHote { false };
    std::thread hote ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            // Alternates between 44.1 kHz mono and 48 kHz stereo, so each pass changes both the
            // length and the channel count and really rebuilds the recording.
            a.preparer (i % 2 == 0 ? 44100.0 : 48000.0, 1 + i % 2);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        finHote = true;
    });

    // Re-armed at once after every preparation, so the audio thread writes while the host reshapes.
    while (! finHote)
    {
        a.demarrer();
        EXPECT_FALSE (a.texte().isEmpty());
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    // The host thread has finished before the check, but the audio thread has not, so the lock is
    // still needed.
    hote.join();

    const std::lock_guard<std::mutex> verrou (a.verrou);
    // The count must fit the current recording whatever the interleaving was. A count kept from a
    // longer shape, 288000 against 264600, would let the next write run past the end.
    EXPECT_LE (a.ecrits, a.enregistrement.getNumSamples());
}

// The editor reads the status text and the caption every 33 ms while the audio thread captures:
// those readers never cost the capture a block, so it holds the input exactly, block for block.
TEST (Auto, LesLecteursDuStatutNeFontPerdreAucunBloc)
{
    Auto a;
    a.preparer (48000.0, 2);
    std::atomic<bool> fin { false };
    std::thread lecteur ([&]
    {
        // Calls the three readers in a tight loop, a much heavier load than the editor's, to make
        // a clash with the capture likely.
        while (! fin)
        {
            EXPECT_FALSE (a.texte().isEmpty());
            a.messageActuel();
            a.capacite();
        }
    });

    for (int tour = 0; tour < 5; ++tour)
    {
        a.demarrer();
        int debut = 0;
        // Six seconds need 600 blocks and the limit allows 1000, so a lost block ends in a wrong
        // recording and not an endless loop. Adding `tour` shifts the signal by one sample each
        // round, so a recording left from the previous round would not match.
        for (; a.enregistre && debut < 10 * 48000; debut += 480)
            a.capturer (bloc (2, 480, 0.5f, debut + tour));
        ASSERT_FALSE (a.enregistre) << "tour " << tour;
        ASSERT_EQ (a.ecrits, a.capacite());
        const auto attendu = bloc (2, a.capacite(), 0.5f, tour);
        // Every sample is compared: one missing block would shift everything after it by 480
        // samples.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.capacite(); ++i)
                ASSERT_EQ (a.enregistrement.getSample (c, i), attendu.getSample (c, i)) << "tour " << tour << ", canal " << c << ", echantillon " << i;
    }
    fin = true;
    lecteur.join();
}

// Samples far beyond any audio (+60 dBFS and more), like those that are not finite, are silence
// to the capture: they neither make a quiet block count nor enter the recording.
TEST (Auto, LesEchantillonsQuiNeSontPasDuSonSontDuSilence)
{
    // Both signs of exactly 1000 are in the list, so the limit itself is already refused; 999, set
    // further down, is the value that must still pass.
    const float absurdes[] = { 1000.0f, -1000.0f, 1.0e30f, std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() };
    Auto a;
    a.preparer (48000.0, 1);
    a.demarrer();

    juce::AudioBuffer<float> calme (1, 480);
    calme.clear();
    // The largest real sample is 0.0005, under the 0.001 threshold. The block would be kept only
    // if one of the absurd values counted towards its peak.
    calme.setSample (0, 7, 0.0005f);
    for (size_t i = 0; i < std::size (absurdes); ++i)
        calme.setSample (0, static_cast<int> (100 + i), absurdes[i]);
    a.capturer (calme);
    EXPECT_EQ (a.ecrits, 0);

    auto fort = bloc (1, 480, 0.5f);
    auto attendu = fort;
    for (size_t i = 0; i < std::size (absurdes); ++i)
    {
        fort.setSample (0, static_cast<int> (200 + i), absurdes[i]);
        // A refused sample is replaced by zero where it stands and not removed, so the block keeps
        // its 480 samples and its neighbours keep their positions.
        attendu.setSample (0, static_cast<int> (200 + i), 0.0f);
    }
    fort.setSample (0, 300, 999.0f);
    attendu.setSample (0, 300, 999.0f);
    a.capturer (fort);
    ASSERT_EQ (a.ecrits, 480);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (a.enregistrement.getSample (0, i), attendu.getSample (0, i)) << i;
    a.arreter();
}
