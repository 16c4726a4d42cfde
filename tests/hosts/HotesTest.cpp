// The built plug-in binaries, loaded the way hosts load them.
#include "helpers/Bureau.h"
#include "helpers/Commande.h"
#include "helpers/Editeur.h"
#include "helpers/FauxAssistant.h"
#include "helpers/HoteLv2.h"
#include "helpers/Lecture.h"
#include "helpers/OrdreParametres.h"
#include "helpers/Signaux.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <thread>

namespace
{

std::unique_ptr<juce::AudioPluginInstance> chargerVst3 (double taux, int bloc)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QUORVANE_VST3);
    if (types.size() != 1)
        return nullptr;
    juce::String erreur;
    auto instance = format.createInstanceFromDescription (*types[0], taux, bloc, erreur);
    if (instance != nullptr)
        instance->prepareToPlay (taux, bloc);
    return instance;
}

juce::AudioBuffer<float> bruitStereo (int n)
{
    juce::AudioBuffer<float> bloc (2, n);
    for (int c = 0; c < 2; ++c)
        bloc.copyFrom (c, 0, essai::bruit (n, 0.5, 11u + static_cast<unsigned> (c)).data(), n);
    return bloc;
}

bool memesEchantillons (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

int indexDe (const std::string& id)
{
    return static_cast<int> (std::find (std::begin (essai::ORDRE_PARAMETRES), std::end (essai::ORDRE_PARAMETRES), id) - std::begin (essai::ORDRE_PARAMETRES));
}

// Settings away from their defaults: a level, a slope, a bell, the compressor, the pan and a
// choice. The host speaks normalised values to a VST3 and plain ones to an LV2.
struct Changement
{
    const char* id;
    float normalise;
    float brut;
};

const Changement CHANGEMENTS[] = {
    { "volume", 0.3f, -12.0f },     { "penteBas", 1.0f, 1.0f },   { "cloche2Gain", 0.8f, 4.5f },
    { "compActif", 1.0f, 1.0f },    { "compSeuil", 0.25f, -30.0f }, { "pan", 0.75f, 50.0f },
    { "instrument", 5.0f / 12.0f, 5.0f },
};

// Latency in linear phase: half the filter, 16384 taps up to 50 kHz, 32768 up to 100 kHz.
struct Latence
{
    double taux;
    int echantillons;
};

const Latence LATENCES[] = { { 44100.0, 8192 }, { 48000.0, 8192 }, { 96000.0, 16384 } };

// A render as a host exports it: the instance set to non-real-time before its preparation, the
// "phase" mode chosen before it too, a 1 kHz sine at -12 dBFS on both channels, blocks of 512
// as fast as the machine goes, `automation` called before each block with its first sample.
std::vector<float> exporter (int mode, int n, const std::function<void (juce::AudioPluginInstance&, int)>& automation)
{
    constexpr double taux = 48000.0;
    constexpr int bloc = 512;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QUORVANE_VST3);
    juce::String erreur;
    auto instance = types.size() == 1 ? format.createInstanceFromDescription (*types[0], taux, bloc, erreur) : nullptr;
    if (instance == nullptr)
        return {};
    instance->getParameters()[indexDe ("phase")]->setValue (static_cast<float> (mode));
    instance->setNonRealtime (true);
    instance->prepareToPlay (taux, bloc);

    const auto sinus = essai::sinus (1000.0, taux, n, std::pow (10.0, -12.0 / 20.0));
    std::vector<float> sortie (static_cast<size_t> (n));
    juce::AudioBuffer<float> audio (2, bloc);
    juce::MidiBuffer midi;
    for (int debut = 0; debut < n; debut += bloc)
    {
        const int longueur = std::min (bloc, n - debut);
        automation (*instance, debut);
        audio.setSize (2, longueur, false, false, true);
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, 0, sinus.data() + debut, longueur);
        instance->processBlock (audio, midi);
        std::copy (audio.getReadPointer (0), audio.getReadPointer (0) + longueur, sortie.begin() + debut);
    }
    return sortie;
}

// Bell 2 (1 kHz) at `gain` dB, through its normalised value on the -15..15 dB range.
void gainCloche2 (juce::AudioPluginInstance& instance, float gain)
{
    instance.getParameters()[indexDe ("cloche2Gain")]->setValue ((gain + 15.0f) / 30.0f);
}

} // namespace

TEST (HoteVst3, ChargeLePluginEtVoitSesParametresDansLOrdre)
{
    auto instance = chargerVst3 (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Quorvane");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());

    const auto& parametres = instance->getParameters();
    ASSERT_GE (parametres.size(), 34);
    const char* const noms[] = { "Volume", "Low Cut", "Low Cut Slope", "High Cut" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (parametres[i]->getName (100), noms[i]);
    EXPECT_EQ (parametres[33]->getName (100), "Instrument");
    EXPECT_EQ (parametres[1]->getCurrentValueAsText(), "Off");
    EXPECT_EQ (parametres[32]->getCurrentValueAsText(), "C");
}

TEST (HoteVst3, LesReglagesParDefautLaissentPasserLeSon)
{
    auto instance = chargerVst3 (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
    {
        auto bloc = bruitStereo (512);
        const auto entree = bloc;
        instance->processBlock (bloc, midi);
        EXPECT_TRUE (memesEchantillons (bloc, entree)) << "bloc " << i;
    }
}

TEST (HoteVst3, UnParametreRegleParLHoteChangeLeSon)
{
    auto instance = chargerVst3 (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* volume = instance->getParameters()[0];
    volume->setValue (0.0f); // -48 dB, the bottom of the range
    juce::MidiBuffer midi;
    auto bloc = bruitStereo (512);
    const auto entree = bloc;
    instance->processBlock (bloc, midi);
    EXPECT_EQ (volume->getCurrentValueAsText(), "-48.0");
    EXPECT_NEAR (bloc.getRMSLevel (0, 0, 512) / entree.getRMSLevel (0, 0, 512), std::pow (10.0, -48.0 / 20.0), 1e-5);
}

TEST (HoteVst3, UnEtatSauveSeRestaureDansUneInstanceNeuve)
{
    auto source = chargerVst3 (48000.0, 512);
    auto temoin = chargerVst3 (48000.0, 512);
    auto cible = chargerVst3 (48000.0, 512);
    ASSERT_TRUE (source != nullptr && temoin != nullptr && cible != nullptr);
    for (const auto& c : CHANGEMENTS)
    {
        source->getParameters()[indexDe (c.id)]->setValue (c.normalise);
        temoin->getParameters()[indexDe (c.id)]->setValue (c.normalise);
    }

    juce::MemoryBlock etat;
    source->getStateInformation (etat);
    ASSERT_GT (etat.getSize(), 0u);
    cible->setStateInformation (etat.getData(), static_cast<int> (etat.getSize()));

    // Compared as the plug-in reads them: the host keeps the normalised value that it sent
    // (0.3), the restored instance the value on its 0.1 dB grid.
    const auto neuve = chargerVst3 (48000.0, 512);
    const auto texte = [] (juce::AudioPluginInstance& instance, int i) { return instance.getParameters()[i]->getCurrentValueAsText(); };
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ (texte (*cible, i), texte (*source, i)) << essai::ORDRE_PARAMETRES[i];
    for (const auto& c : CHANGEMENTS)
        EXPECT_NE (texte (*cible, indexDe (c.id)), texte (*neuve, indexDe (c.id))) << c.id;

    // The processor itself took them: it sounds as an instance that the host set by hand.
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        auto restaure = bruitStereo (512);
        auto attendu = restaure;
        cible->processBlock (restaure, midi);
        temoin->processBlock (attendu, midi);
        EXPECT_TRUE (memesEchantillons (restaure, attendu)) << "bloc " << i;
    }
}

// A host that sets a switch between its ends reads back what the plug-in saves and restores: the
// end that the switch took, not the raw value it sent.
TEST (HoteVst3, UnInterrupteurRegleEntreSesBoutsSeRelitCommeIlSeRestaure)
{
    auto instance = chargerVst3 (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    const struct
    {
        const char* id;
        float donne;
        float lu;
    } cas[] = {
        { "compActif", 0.35f, 0.0f }, { "cloche2Dyn", 0.6f, 1.0f }, { "cloche1Dyn", 0.5f, 1.0f }, { "compActif", 0.9f, 1.0f },
    };
    juce::MidiBuffer midi;
    for (const auto& c : cas)
    {
        auto* p = instance->getParameters()[indexDe (c.id)];
        p->setValue (c.donne);
        auto bloc = bruitStereo (512);
        instance->processBlock (bloc, midi);
        EXPECT_TRUE (essai::attendreQue ([&] { return p->getValue() == c.lu; }, 3000)) << c.id << " " << c.donne << " : " << p->getValue();
    }

    juce::MemoryBlock etat;
    instance->getStateInformation (etat);
    const auto restauree = chargerVst3 (48000.0, 512);
    ASSERT_NE (restauree, nullptr);
    restauree->setStateInformation (etat.getData(), static_cast<int> (etat.getSize()));
    for (const char* id : { "compActif", "cloche1Dyn", "cloche2Dyn" })
        EXPECT_EQ (restauree->getParameters()[indexDe (id)]->getValue(), instance->getParameters()[indexDe (id)]->getValue()) << id;
}

TEST (HoteVst3, LaLatenceSuitLeModeDePhase)
{
    for (const auto& l : LATENCES)
    {
        auto instance = chargerVst3 (l.taux, 512);
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getLatencySamples(), 0);
        auto* phase = instance->getParameters()[indexDe ("phase")];
        phase->setValue (1.0f);
        EXPECT_TRUE (essai::attendreQue ([&] { return instance->getLatencySamples() == l.echantillons; }, 3000))
            << l.taux << " Hz: " << instance->getLatencySamples();
        std::printf ("[ latence  ] VST3 a %.0f Hz : 0 en Zero Latency, %d en Linear Phase\n", l.taux, instance->getLatencySamples());
        phase->setValue (0.0f);
        EXPECT_TRUE (essai::attendreQue ([&] { return instance->getLatencySamples() == 0; }, 3000)) << l.taux;
    }
}

// An export in linear phase hears a setting made right after preparation from its first sample
// on, once through the filter's delay, and five exports are the same to the bit.
TEST (HoteVst3, UnExportEnPhaseLineaireEntendLesReglagesDesLeDebut)
{
    const int n = 10 * 48000, latence = 8192, fenetre = 480;
    std::vector<float> premier;
    for (int rendu = 0; rendu < 5; ++rendu)
    {
        SCOPED_TRACE (rendu);
        const auto sortie = exporter (1, n, [] (juce::AudioPluginInstance& instance, int debut) {
            if (debut == 0)
                gainCloche2 (instance, 15.0f);
        });
        ASSERT_EQ (static_cast<int> (sortie.size()), n);
        if (rendu > 0)
        {
            EXPECT_EQ (std::memcmp (sortie.data(), premier.data(), sizeof (float) * sortie.size()), 0);
            continue;
        }
        premier = sortie;
        // A sine's RMS is 3.01 dB under its peak: +3 dBFS peak.
        for (int debut = latence + fenetre; debut + fenetre <= n; debut += fenetre)
            ASSERT_NEAR (essai::rmsDb (sortie, debut, debut + fenetre) + 10.0 * std::log10 (2.0), 3.0, 0.1) << "sample " << debut;
    }
}

// A 0.5 s ramp of a bell's gain in a 2 s export: the linear-phase export ends, after its
// latency, at the zero-latency export's level, as the two modes share their response; five
// linear-phase exports are the same to the bit.
TEST (HoteVst3, UnExportEnPhaseLineaireSuitUneRampeCommeLaLatenceNulle)
{
    const int taux = 48000, n = 2 * taux, latence = 8192, fenetre = 480;
    const int debutRampe = taux / 4, finRampe = 3 * taux / 4;
    const auto rampe = [&] (juce::AudioPluginInstance& instance, int debut) {
        const float part = static_cast<float> (std::clamp (debut - debutRampe, 0, finRampe - debutRampe)) / static_cast<float> (finRampe - debutRampe);
        gainCloche2 (instance, 15.0f * part);
    };

    const auto nulle = exporter (0, n, rampe);
    ASSERT_EQ (static_cast<int> (nulle.size()), n);
    std::vector<float> lineaire;
    for (int rendu = 0; rendu < 5; ++rendu)
    {
        const auto sortie = exporter (1, n, rampe);
        ASSERT_EQ (static_cast<int> (sortie.size()), n);
        if (rendu == 0)
            lineaire = sortie;
        else
            EXPECT_EQ (std::memcmp (sortie.data(), lineaire.data(), sizeof (float) * sortie.size()), 0) << "render " << rendu;
    }

    double ecart = 0.0;
    for (int t = debutRampe; t < finRampe + taux / 4; t += fenetre)
        ecart = std::max (ecart, std::abs (essai::rmsDb (lineaire, t + latence, t + latence + fenetre) - essai::rmsDb (nulle, t, t + fenetre)));
    std::printf ("[ rampe    ] phase lineaire contre latence nulle pendant la rampe : %.2f dB au plus\n", ecart);

    // Settled: the zero-latency glide and the last filter's hand-over are long over a quarter
    // of a second after the ramp.
    EXPECT_NEAR (essai::rmsDb (nulle, n - fenetre, n), 15.0 - 12.0 - 10.0 * std::log10 (2.0), 0.1);
    for (int t = finRampe + taux / 4; t + latence + fenetre <= n; t += fenetre)
        ASSERT_NEAR (essai::rmsDb (lineaire, t + latence, t + latence + fenetre), essai::rmsDb (nulle, t, t + fenetre), 0.1) << "sample " << t;
}

TEST (HoteLv2, LilvInstancieLePluginAvecSesParametres)
{
    essai::HoteLv2 hote (QUORVANE_LV2, QUORVANE_LV2_URI, 48000.0, 512);
    ASSERT_TRUE (hote.pret());
    const auto ids = hote.parametresInscriptibles();
    EXPECT_EQ (std::set<std::string> (ids.begin(), ids.end()), std::set<std::string> (std::begin (essai::ORDRE_PARAMETRES), std::end (essai::ORDRE_PARAMETRES)));
    EXPECT_EQ (ids.size(), 34u);
}

TEST (HoteLv2, LesReglagesParDefautLaissentPasserLeSon)
{
    essai::HoteLv2 hote (QUORVANE_LV2, QUORVANE_LV2_URI, 48000.0, 512);
    ASSERT_TRUE (hote.pret());
    for (int i = 0; i < 8; ++i)
    {
        auto bloc = bruitStereo (512);
        const auto entree = bloc;
        hote.traiter (bloc.getWritePointer (0), bloc.getWritePointer (1), 512);
        EXPECT_TRUE (memesEchantillons (bloc, entree)) << "bloc " << i;
    }
    EXPECT_EQ (hote.latence(), 0.0f);
}

TEST (HoteLv2, UnParametreRegleParLHoteChangeLeSon)
{
    essai::HoteLv2 hote (QUORVANE_LV2, QUORVANE_LV2_URI, 48000.0, 512);
    ASSERT_TRUE (hote.pret());
    hote.regler ("volume", -12.0f);
    auto bloc = bruitStereo (512);
    const auto entree = bloc;
    hote.traiter (bloc.getWritePointer (0), bloc.getWritePointer (1), 512);
    EXPECT_NEAR (bloc.getRMSLevel (1, 0, 512) / entree.getRMSLevel (1, 0, 512), std::pow (10.0, -12.0 / 20.0), 1e-5);
}

TEST (HoteLv2, Lv2infoDecritLePlugin)
{
    const auto dossier = juce::File (QUORVANE_LV2).getParentDirectory().getFullPathName().toStdString();
    const auto resultat = essai::executer ("LV2_PATH='" + dossier + "' lv2info " + QUORVANE_LV2_URI + " 2>&1");
    const auto& sortie = resultat.texte;
    EXPECT_EQ (resultat.statut, 0) << sortie;
    EXPECT_NE (sortie.find ("Name:              Quorvane"), std::string::npos) << sortie;
    EXPECT_NE (sortie.find ("http://lv2plug.in/ns/ext/buf-size#boundedBlockLength"), std::string::npos);
    EXPECT_NE (sortie.find ("Symbol:      audio_in_2"), std::string::npos);
    EXPECT_NE (sortie.find ("Symbol:      latency"), std::string::npos);
}

TEST (HoteLv2, UnEtatSauveSeRestaureDansUneInstanceNeuve)
{
    essai::HoteLv2 source (QUORVANE_LV2, QUORVANE_LV2_URI, 48000.0, 512);
    essai::HoteLv2 temoin (QUORVANE_LV2, QUORVANE_LV2_URI, 48000.0, 512);
    essai::HoteLv2 cible (QUORVANE_LV2, QUORVANE_LV2_URI, 48000.0, 512);
    ASSERT_TRUE (source.pret() && temoin.pret() && cible.pret());
    for (const auto& c : CHANGEMENTS)
    {
        source.regler (c.id, c.brut);
        temoin.regler (c.id, c.brut);
    }
    auto bloc = bruitStereo (512);
    source.traiter (bloc.getWritePointer (0), bloc.getWritePointer (1), 512);

    // Through a session's text, into an instance of another world, as a host reopening it.
    const auto texte = source.sauverEtat();
    ASSERT_FALSE (texte.empty());
    ASSERT_TRUE (cible.restaurerEtat (texte));

    for (int i = 0; i < 4; ++i)
    {
        auto restaure = bruitStereo (512);
        auto attendu = restaure;
        cible.traiter (restaure.getWritePointer (0), restaure.getWritePointer (1), 512);
        temoin.traiter (attendu.getWritePointer (0), attendu.getWritePointer (1), 512);
        EXPECT_TRUE (memesEchantillons (restaure, attendu)) << "bloc " << i;
    }

    // The restored values are announced to the host as the plug-in's own changes.
    const auto annonces = cible.valeursAnnoncees();
    for (const auto& c : CHANGEMENTS)
    {
        const auto trouve = annonces.find (c.id);
        ASSERT_NE (trouve, annonces.end()) << c.id;
        EXPECT_NEAR (trouve->second, c.brut, 1e-4) << c.id;
    }
}

TEST (HoteLv2, LaLatenceSuitLeModeDePhase)
{
    for (const auto& l : LATENCES)
    {
        essai::HoteLv2 hote (QUORVANE_LV2, QUORVANE_LV2_URI, l.taux, 512);
        ASSERT_TRUE (hote.pret());
        const auto tourner = [&] (float phase, float attendue)
        {
            hote.regler ("phase", phase);
            // The plug-in reports its latency from its own message thread, then in the next run.
            const auto limite = juce::Time::getMillisecondCounterHiRes() + 3000.0;
            do
            {
                auto bloc = bruitStereo (512);
                hote.traiter (bloc.getWritePointer (0), bloc.getWritePointer (1), 512);
                if (hote.latence() == attendue)
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            } while (juce::Time::getMillisecondCounterHiRes() < limite);
            return false;
        };
        EXPECT_TRUE (tourner (1.0f, static_cast<float> (l.echantillons))) << l.taux << " Hz: " << hote.latence();
        std::printf ("[ latence  ] LV2 a %.0f Hz : 0 en Zero Latency, %.0f en Linear Phase\n", l.taux, hote.latence());
        EXPECT_TRUE (tourner (0.0f, 0.0f)) << l.taux;
    }
}

namespace
{

// The instance's editor in a window of the desktop, as a host shows it: a window that the
// window manager places, or one at `coin` that it leaves alone.
essai::Editeur<> montrerEditeur (juce::AudioPluginInstance& instance, std::optional<juce::Point<int>> coin = {})
{
    essai::Editeur<> editeur (instance.createEditorIfNeeded());
    if (editeur != nullptr)
    {
        if (coin)
            editeur->setTopLeftPosition (*coin);
        editeur->addToDesktop (coin ? juce::ComponentPeer::windowIsTemporary : juce::ComponentPeer::windowHasTitleBar);
        editeur->setVisible (true);
    }
    return editeur;
}

bool fondDeQuorvane (juce::Colour c)
{
    return c == juce::Colour (0xFF0C0A09) || c == juce::Colour (0xFFF4F3F8);
}

// A window of the editor's size, wherever the window manager put it, that the desktop shows with
// the editor's background in the dark or the light appearance at its top-left corner.
bool quorvaneALEcran()
{
    for (const auto& coin : essai::fenetresDeTaille ({ 1040, 776 }))
        if (fondDeQuorvane (essai::pixelDuBureau (coin.x + 2, coin.y + 2)))
            return true;
    return false;
}

// The editor's background at the top-left corner of a window placed at `coin`.
bool quorvaneEn (juce::Point<int> coin)
{
    return fondDeQuorvane (essai::pixelDuBureau (coin.x + 2, coin.y + 2));
}

void pomper (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

} // namespace

TEST (HoteVst3, SonEditeurSOuvreEtSeFermeSurLeBureauPendantQueLeSonJoue)
{
    auto instance = chargerVst3 (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    essai::Lecture lecture (*instance);

    for (int i = 0; i < 5; ++i)
    {
        auto editeur = montrerEditeur (*instance);
        ASSERT_NE (editeur, nullptr) << i;
        EXPECT_EQ (editeur->getWidth(), 1040);
        EXPECT_EQ (editeur->getHeight(), 776);
        EXPECT_TRUE (essai::attendreQue (quorvaneALEcran, 3000)) << i;
        pomper (1000);
        EXPECT_TRUE (quorvaneALEcran()) << i;
        editeur.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        pomper (50);
    }

    EXPECT_GT (lecture.blocs.load(), 100);
}

TEST (HoteVst3, DeuxInstancesOntChacuneLeurEditeurOuvertEnMemeTemps)
{
    auto premiere = chargerVst3 (48000.0, 512);
    auto seconde = chargerVst3 (44100.0, 512);
    ASSERT_TRUE (premiere != nullptr && seconde != nullptr);
    essai::Lecture lecture1 (*premiere), lecture2 (*seconde);

    // Overlapping, each one's top-left corner in sight.
    const juce::Point<int> coin1 { 0, 0 }, coin2 { 540, 400 };
    for (int i = 0; i < 3; ++i)
    {
        auto editeur1 = montrerEditeur (*premiere, coin1);
        auto editeur2 = montrerEditeur (*seconde, coin2);
        ASSERT_TRUE (editeur1 != nullptr && editeur2 != nullptr) << i;
        EXPECT_TRUE (essai::attendreQue ([&] { return quorvaneEn (coin1) && quorvaneEn (coin2); }, 3000)) << i;
        pomper (1000);
        EXPECT_TRUE (quorvaneEn (coin1) && quorvaneEn (coin2)) << i;

        // Closed in either order.
        if (i % 2 == 0)
            editeur1.reset();
        else
            editeur2.reset();
        pomper (300);
    }

    EXPECT_GT (lecture1.blocs.load(), 100);
    EXPECT_GT (lecture2.blocs.load(), 100);
}
