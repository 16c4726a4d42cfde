// The built plug-in binaries, loaded the way hosts load them.
#include "helpers/Commande.h"
#include "helpers/FauxAssistant.h"
#include "helpers/HoteLv2.h"
#include "helpers/OrdreParametres.h"
#include "helpers/Signaux.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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
