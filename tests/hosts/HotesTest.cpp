// The built plug-in binaries, loaded the way hosts load them.
#include "helpers/HoteLv2.h"
#include "helpers/Signaux.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace
{

const char* const IDS[] = {
    "volume",      "coupeBas",    "penteBas",    "coupeHaut",   "penteHaut",    "graveFreq",    "graveGain",
    "cloche1Freq", "cloche1Gain", "cloche1Q",    "cloche2Freq", "cloche2Gain",  "cloche2Q",     "cloche3Freq",
    "cloche3Gain", "cloche3Q",    "aiguFreq",    "aiguGain",    "phase",        "compActif",    "compSeuil",
    "compRatio",   "compAttaque", "compRelache", "compGain",    "compMix",      "cloche1Dyn",   "cloche1Seuil",
    "cloche2Dyn",  "cloche2Seuil", "cloche3Dyn", "cloche3Seuil", "pan",         "instrument",
};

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

TEST (HoteLv2, LilvInstancieLePluginAvecSesParametres)
{
    essai::HoteLv2 hote (QUORVANE_LV2, QUORVANE_LV2_URI, 48000.0, 512);
    ASSERT_TRUE (hote.pret());
    const auto ids = hote.parametresInscriptibles();
    EXPECT_EQ (std::set<std::string> (ids.begin(), ids.end()), std::set<std::string> (std::begin (IDS), std::end (IDS)));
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
    const auto commande = "LV2_PATH='" + dossier + "' lv2info " + QUORVANE_LV2_URI + " 2>&1";
    std::string sortie;
    if (auto* tuyau = popen (commande.c_str(), "r"))
    {
        char ligne[512];
        while (fgets (ligne, sizeof (ligne), tuyau) != nullptr)
            sortie += ligne;
        EXPECT_EQ (pclose (tuyau), 0) << sortie;
    }
    EXPECT_NE (sortie.find ("Name:              Quorvane"), std::string::npos) << sortie;
    EXPECT_NE (sortie.find ("http://lv2plug.in/ns/ext/buf-size#boundedBlockLength"), std::string::npos);
    EXPECT_NE (sortie.find ("Symbol:      audio_in_2"), std::string::npos);
    EXPECT_NE (sortie.find ("Symbol:      latency"), std::string::npos);
}
