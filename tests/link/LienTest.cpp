/*
 * Runs one real processor against a fake assistant on the first port of the link and checks both
 * directions. What the processor sends (greeting, parameter lists, track names) is read back from
 * the frames that the assistant recorded. What the assistant sends must reach the parameters as
 * complete host gestures on the message thread, or change nothing. The fixture waits for the first
 * greeting before a test body starts, so connection 1 is open by then. Since sending and applying
 * are asynchronous, the tests wait on a condition with a time limit, and check that something did
 * not happen after a fixed pause.
 */
#include "helpers/FauxAssistant.h"
#include "helpers/OrdreParametres.h"
#include "link/Membre.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using essai::TrameRecue;

namespace
{

// Linear search by "id"; liste must hold an array, because getArray() is dereferenced unchecked.
// An id that is absent gives a void var, whose fields read as empty text or 0, so the caller's
// comparison fails instead of the test crashing.
juce::var entree (const juce::var& liste, const juce::String& id)
{
    for (const auto& e : *liste.getArray())
        if (e["id"].toString() == id)
            return e;
    return {};
}

// Records the host notifications of one processor, and whether they came on the message thread.
struct Hote : juce::AudioProcessorListener
{
    struct Evenement
    {
        char sorte; // 'd'ebut, 'c'hangement, 'f'in
        int index;
        bool filMessages;
        // The thread flag takes part in the comparison, so matching an expected gesture also
        // proves that each notification came on the message thread.
        bool operator== (const Evenement& o) const { return sorte == o.sorte && index == o.index && filMessages == o.filMessages; }
    };

    // Appends in order of arrival, so the vector shows the sequence begin, change, end as the host
    // would see it. There is no lock: a test that reads the vector relies on the notifications
    // coming on its own thread.
    void noter (char sorte, int index)
    {
        evenements.push_back ({ sorte, index, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { noter ('c', i); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { noter ('d', i); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { noter ('f', i); }

    std::vector<Evenement> evenements;
};

} // namespace

class ReseauLien : public ::testing::Test
{
protected:
    // The order matters: the assistant listens before the processor exists, so that the first
    // connection attempt can succeed. The listener is attached after construction and records
    // nothing from the constructor. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE (assistant.ecoute());
        processeur = std::make_unique<QuorvaneProcessor>();
        processeur->addListener (&hote);
        salut = assistant.attendreType ("bonjour", 5000);
        ASSERT_TRUE (salut.has_value());
    }

    // The listener is detached before the processor goes. The assistant's errors are read last, so
    // that anything it noted while the processor shut down also fails the test.
    void TearDown() override
    {
        processeur->removeListener (&hote);
        processeur.reset();
        for (const auto& faute : assistant.erreurs())
            ADD_FAILURE() << faute;
    }

    // The value in the parameter's own unit, such as dB for the volume, not the 0 to 1 position.
    // The id must exist, since JUCE returns a null pointer for an unknown one.
    float brut (const char* id) const { return processeur->parametres.getRawParameterValue (id)->load(); }

    int index (const char* id) const { return processeur->parametres.getParameter (id)->getParameterIndex(); }

    // Changes a parameter as a host's automation would: the raw value is converted to its 0 to 1
    // position, then set with notification. With the volume's skew, -10 dB is (38 / 60) ^ 1.943,
    // about 0.41.
    void changer (const char* id, float valeurBrute)
    {
        auto* p = processeur->parametres.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (valeurBrute));
    }

    // Counts the frames of one type from index depuis on. Passing an earlier trames().size()
    // leaves out what came before that moment. The list is fetched once, so frames that arrive
    // during the count do not move the bounds.
    size_t compter (const juce::String& type, size_t depuis = 0) const
    {
        const auto trames = assistant.trames();
        size_t n = 0;
        for (size_t i = depuis; i < trames.size(); ++i)
            n += trames[i].type() == type ? 1 : 0;
        return n;
    }

    // The condition is never true, so this lasts the whole ms. It goes through attendreQue and not
    // a sleep, because a sleep would hold up the message thread's work.
    void attendre (int ms) { essai::attendreQue ([] { return false; }, ms); }

    essai::FauxAssistant assistant { melvorn::reseau::premierPort() };
    Hote hote;
    std::unique_ptr<QuorvaneProcessor> processeur;
    std::optional<TrameRecue> salut;
};

// Checks the greeting that SetUp already received. The track name is empty because no
// updateTrackProperties call has been made yet, and the host software's name is only required to
// be present, as it depends on what runs the test.
TEST_F (ReseauLien, LeBonjourPresenteLInstanceEtSesParametres)
{
    const auto json = salut->json();
    EXPECT_EQ (json["id"].toString(), processeur->membre.id);
    EXPECT_EQ (json["plugin"].toString(), "Quorvane");
    EXPECT_EQ (json["role"].toString(), "plugin");
    EXPECT_EQ (json["version"].toString(), "1.0.0");
    EXPECT_EQ (json["piste"].toString(), "");
    EXPECT_TRUE (json["logiciel"].toString().isNotEmpty());

    const auto liste = json["parametres"];
    ASSERT_TRUE (liste.isArray());
    ASSERT_EQ (liste.size(), 34);
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ (liste[i]["id"].toString(), essai::ORDRE_PARAMETRES[i]);

    // 0 dB sits at ((0 + 48) / 60) ^ skew of the travel, the skew putting -6 dB at the middle.
    const auto volume = entree (liste, "volume");
    // The range is -48 to 12 dB, so -6 dB lies at 42 / 60 = 0.7 of it. The exponent that sends 0.7
    // to 0.5 is log 0.5 / log 0.7, about 1.943, and 0 dB then sits at 0.8 ^ 1.943, about 0.648.
    const double biais = std::log (0.5) / std::log (42.0 / 60.0);
    EXPECT_EQ (volume["nom"].toString(), "Volume");
    EXPECT_NEAR (static_cast<double> (volume["valeur"]), std::pow (0.8, biais), 1e-5);
    EXPECT_NEAR (static_cast<double> (volume["brut"]), 0.0, 1e-5);
    EXPECT_EQ (volume["texte"].toString(), "0.0 dB");

    // Default text and step count of a sample of parameters. 2147483647 is JUCE's default count
    // for a parameter without fixed steps; compMix reports it too, although it rounds to whole
    // values. A list of choices reports how many there are.
    const struct
    {
        const char* id;
        const char* texte;
        int pas;
    } attendus[] = {
        { "coupeBas", "Off", 2147483647 },       { "penteBas", "12 dB/oct", 2 },    { "cloche1Freq", "250 Hz", 2147483647 },
        { "phase", "Zero Latency", 2 },          { "compActif", "Off", 2 },         { "compRatio", "4.0:1", 2147483647 },
        { "compAttaque", "10 ms", 2147483647 },  { "compMix", "100 %", 2147483647 }, { "cloche1Seuil", "-30.0 dB", 2147483647 },
        { "pan", "C", 2147483647 },              { "instrument", "Auto", 13 },
    };
    for (const auto& a : attendus)
    {
        const auto e = entree (liste, a.id);
        EXPECT_EQ (e["texte"].toString(), a.texte) << a.id;
        EXPECT_EQ (static_cast<int> (e["pas"]), a.pas) << a.id;
    }
}

TEST_F (ReseauLien, UnChangementEstAnnonceEtLesAnnoncesSontEspacees)
{
    // The greeting counts as the first sending of the list: nothing more while it is unchanged.
    attendre (700);
    EXPECT_EQ (compter ("parametres"), 0u);

    changer ("volume", -10.0f);
    // The type is tested first because entree needs an array, which other frames do not carry
    // under "parametres".
    const auto annonce = assistant.attendre ([] (const TrameRecue& t)
    {
        return t.type() == "parametres" && entree (t.json()["parametres"], "volume")["texte"].toString() == "-10.0 dB";
    }, 2000);
    ASSERT_TRUE (annonce.has_value());

    // A change every 10 ms for two seconds: at most one list per 250 ms pause.
    const auto avant = assistant.trames().size();
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; juce::Time::getMillisecondCounterHiRes() - debut < 2000.0; ++i)
    {
        // The gain runs from -10 to 9 and starts again, so each step differs from the one before
        // and there is always something new to announce.
        changer ("graveGain", static_cast<float> (i % 20) - 10.0f);
        attendre (10);
    }
    // Longer than the 250 ms pause, so the list still pending after the last change is sent before
    // the count.
    attendre (300);
    const auto duree = juce::Time::getMillisecondCounterHiRes() - debut;
    const auto annonces = compter ("parametres", avant);
    // For about 2300 ms the limit is 9 + 1 = 10 lists, against up to 200 changes. The extra one is
    // the list that may leave at the very start. The lower bound below fails if the changes hold
    // the list back until they stop.
    EXPECT_LE (annonces, static_cast<size_t> (duree / 250.0) + 1);
    EXPECT_GE (annonces, 2u);

    const auto apres = assistant.trames().size();
    attendre (800);
    // Compares the number of frames of all types: once the last list has gone, an idle instance
    // sends nothing at all.
    EXPECT_EQ (assistant.trames().size(), apres);
    EXPECT_EQ (assistant.connexions(), 1);
}

TEST_F (ReseauLien, LaPisteEstAnnonceeUneFoisParNomEtLeBonjourSuivantLaPorte)
{
    // Waits up to two seconds for a "piste" frame with exactly this name. It looks at the type, so
    // a greeting that carries the same name does not count as an announcement.
    const auto annonce = [&] (const juce::String& nom)
    {
        return assistant.attendre ([&] (const TrameRecue& t) { return t.type() == "piste" && t.json()["piste"].toString() == nom; }, 2000);
    };
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = "Basse";
    processeur->updateTrackProperties (proprietes);
    // The same name again must not give a second frame, and the empty name that follows must give
    // none.
    processeur->updateTrackProperties (proprietes);
    proprietes.name = "";
    processeur->updateTrackProperties (proprietes);
    // The link thread announces the name that it finds; here each before the next rename.
    ASSERT_TRUE (annonce ("Basse"));
    proprietes.name = juce::String::fromUTF8 (u8"Voix lead « é »");
    processeur->updateTrackProperties (proprietes);
    ASSERT_TRUE (annonce (proprietes.name));
    attendre (300);

    juce::StringArray annonces;
    for (const auto& t : assistant.trames())
        if (t.type() == "piste")
            annonces.add (t.json()["piste"].toString());
    // The whole list is compared after a pause of 300 ms, so a repeated, empty or late
    // announcement would show up as an extra entry.
    EXPECT_EQ (annonces, juce::StringArray (juce::String ("Basse"), proprietes.name));

    // A new connection: the greeting carries the current name and the same identity.
    const auto avant = assistant.trames().size();
    assistant.fermerClient();
    // Searching from avant skips the first greeting, which would otherwise match at once.
    const auto nouveau = assistant.attendreType ("bonjour", 5000, avant);
    ASSERT_TRUE (nouveau.has_value());
    EXPECT_EQ (nouveau->connexion, 2);
    EXPECT_EQ (nouveau->json()["piste"].toString(), proprietes.name);
    EXPECT_EQ (nouveau->json()["id"].toString(), salut->json()["id"].toString());
}

// Renames faster than the link sends: names may be skipped, never reordered, and the last one
// announced is the current one.
TEST_F (ReseauLien, UneRafaleDeNomsFinitParLeNomActuel)
{
    juce::AudioProcessor::TrackProperties proprietes;
    for (int i = 0; i < 200; ++i)
    {
        proprietes.name = "Piste " + juce::String (i);
        processeur->updateTrackProperties (proprietes);
    }
    // Frames without a "piste" field give an empty text here, which cannot equal "Piste 199".
    ASSERT_TRUE (assistant.attendre ([&] (const TrameRecue& t) { return t.json()["piste"].toString() == proprietes.name; }, 2000));
    attendre (300);

    std::vector<int> annonces;
    // Keeps the number after the space, "Piste 12" giving 12. As text, "Piste 10" would sort
    // before "Piste 9".
    for (const auto& t : assistant.trames())
        if (t.type() == "piste")
            annonces.push_back (t.json()["piste"].toString().fromFirstOccurrenceOf (" ", false, false).getIntValue());
    ASSERT_FALSE (annonces.empty());
    EXPECT_EQ (annonces.back(), 199);
    // is_sorted accepts equal neighbours and adjacent_find rules them out, so together they ask
    // for strictly rising numbers: 0, 57, 199 passes, 57, 57, 199 does not.
    EXPECT_TRUE (std::is_sorted (annonces.begin(), annonces.end()) && std::adjacent_find (annonces.begin(), annonces.end()) == annonces.end());
}

TEST_F (ReseauLien, ReglerParBrutOuValeurBorneEtDansUnGeste)
{
    // Out of range values are clamped, "brut" wins when both fields are given, and 50.4 rounds to
    // 50. Each volume case expects a value different from the volume before it, so a message that
    // was dropped cannot pass on a leftover value; keep this when adding cases.
    const struct
    {
        const char* message;
        const char* id;
        float attendu;
    } cas[] = {
        { R"({"type":"regler","parametre":"volume","brut":20})", "volume", 12.0f },
        { R"({"type":"regler","parametre":"volume","brut":-6})", "volume", -6.0f },
        { R"({"type":"regler","parametre":"volume","valeur":1.5})", "volume", 12.0f },
        { R"({"type":"regler","parametre":"volume","valeur":-0.5})", "volume", -48.0f },
        { R"({"type":"regler","parametre":"volume","valeur":1,"brut":-12})", "volume", -12.0f },
        { R"({"type":"regler","parametre":"instrument","brut":5})", "instrument", 5.0f },
        { R"({"type":"regler","parametre":"compMix","brut":50.4})", "compMix", 50.0f },
        { R"({"type":"regler","parametre":"pan","brut":-1e300})", "pan", -100.0f },
        // The middle of the travel is the centre that the skew was made for.
        { R"({"type":"regler","parametre":"coupeBas","valeur":0.5})", "coupeBas", 140.0f },
        { R"({"type":"regler","parametre":"phase","brut":1})", "phase", 1.0f },
        // Integers beyond 64 bits are the numbers they denote, clamped as any other, never wrapped.
        { R"({"type":"regler","parametre":"volume","brut":10000000000000000000})", "volume", 12.0f },
        { R"({"type":"regler","parametre":"volume","brut":-6})", "volume", -6.0f },
        { R"({"type":"regler","parametre":"volume","brut":18446744073709551615})", "volume", 12.0f },
        { R"({"type":"regler","parametre":"volume","brut":-100000000000000000000000000000})", "volume", -48.0f },
        { R"({"type":"regler","parametre":"volume","valeur":100000000000000000000})", "volume", 12.0f },
        { R"({"type":"regler","parametre":"volume","brut":99999999999999999999.9e-19})", "volume", 10.0f },
    };
    for (const auto& c : cas)
    {
        // Leaves only the events of this case for the exact comparison below.
        hote.evenements.clear();
        ASSERT_TRUE (assistant.envoyerJson (c.message));
        const auto i = index (c.id);
        // Waits for the end of the gesture and not for the value, which is already in place before
        // the gesture closes.
        ASSERT_TRUE (essai::attendreQue ([&] { return ! hote.evenements.empty() && hote.evenements.back().sorte == 'f'; }, 2000)) << c.message;
        // The value passes through the 0 to 1 position and the skew and back, so it is compared
        // with a tolerance.
        EXPECT_NEAR (brut (c.id), c.attendu, 0.01f) << c.message;
        const std::vector<Hote::Evenement> geste = { { 'd', i, true }, { 'c', i, true }, { 'f', i, true } };
        EXPECT_EQ (hote.evenements, geste) << c.message;
    }
    EXPECT_EQ (processeur->parametres.getParameter ("instrument")->getCurrentValueAsText(), "Bass");
    EXPECT_EQ (assistant.connexions(), 1);
}

// The frames here are well formed and only their content is wrong. Such a message is dropped and
// the connection stays, unlike a bad header, which ends it. A "brut" that is present but not a
// number is refused too, without falling back on "valeur".
TEST_F (ReseauLien, LesMessagesInvalidesNeChangentRienEtLeLienTient)
{
    std::string profond (200000, '[');
    std::string objets;
    for (int i = 0; i < 100000; ++i)
        objets += "{\"a\":";
    std::string grand = R"({"type":"bienvenue","x":")";
    // Fills the text so that the payload is exactly 1 MiB, the largest size that a header may
    // announce; the 2 is for the closing quote and brace.
    grand += std::string ((1u << 20) - grand.size() - 2, 'a') + "\"}";
    const std::string messages[] = {
        R"({"type":"bienvenue","parametre":"volume","brut":-10})",
        R"({"type":"regler","parametre":"Volume","brut":-10})",
        R"({"type":"regler","parametre":"inconnu","brut":-10})",
        R"({"type":"Regler","parametre":"volume","brut":-10})",
        R"({"type":"autre","parametre":"volume","brut":-10})",
        R"({"parametre":"volume","brut":-10})",
        R"({"type":["regler"],"parametre":"volume","brut":-10})",
        R"([{"type":"regler","parametre":"volume","brut":-10}])",
        R"(pas du json)",
        R"({"type":"regler","parametre":"volume","brut":-10)",
        R"({"type":"regler","parametre":"volume"})",
        R"({"type":"regler","parametre":"volume","brut":1e999})",
        R"({"type":"regler","parametre":"volume","brut":1e400})",
        R"({"type":"regler","parametre":"volume","brut":-1e99999999999})",
        R"({"type":"regler","parametre":"volume","brut":1)" + std::string (400, '0') + "}",
        R"({"type":"regler","parametre":"pan","valeur":-1e999})",
        R"({"type":"regler","parametre":"volume","brut":NaN})",
        R"({"type":"regler","parametre":"volume","brut":"-10"})",
        R"({"type":"regler","parametre":"volume","brut":true})",
        R"({"type":"regler","parametre":"volume","valeur":null})",
        R"({"type":"regler","parametre":"volume","brut":null,"valeur":0.2})",
        R"({"type":"regler","parametre":"volume","brut":[-10]})",
        R"({"type":"regler","brut":-10})",
        R"({"type":"regler","parametre":["volume"],"brut":-10})",
        R"({"type":"regler","parametre":null,"valeur":0})",
        "{\"type\":\"regler\",\"parametre\":\"volume\",\"brut\":-10,\"x\":\"\xff\"}",
        "",
        profond,
        objets,
        grand,
    };

    std::vector<float> avant;
    for (const auto* id : essai::ORDRE_PARAMETRES)
        avant.push_back (brut (id));

    for (const auto& m : messages)
    {
        const auto octets = essai::trameBrute (m);
        ASSERT_TRUE (assistant.envoyerOctets (octets.data(), octets.size()));
    }
    // Messages are handled in order: once this one is applied, all the others were seen.
    ASSERT_TRUE (assistant.envoyerJson (R"({"type":"regler","parametre":"compMix","brut":37})"));
    ASSERT_TRUE (essai::attendreQue ([&] { return brut ("compMix") == 37.0f; }, 5000));

    // compMix is left out because the closing message changed it on purpose.
    for (size_t i = 0; i < std::size (essai::ORDRE_PARAMETRES); ++i)
        if (juce::String (essai::ORDRE_PARAMETRES[i]) != "compMix")
            EXPECT_EQ (brut (essai::ORDRE_PARAMETRES[i]), avant[i]) << essai::ORDRE_PARAMETRES[i];
    // Begin, change and end of the compMix message alone. This also catches a refused message that
    // opened a gesture or set a parameter to the value it already had.
    EXPECT_EQ (hote.evenements.size(), 3u);
    EXPECT_EQ (assistant.connexions(), 1);
    EXPECT_TRUE (processeur->membre.relie);
}

// Calls the member's callbacks directly, without a frame, so that the check on non-finite values
// is tested apart from the JSON parsing. No gesture may be opened either.
TEST_F (ReseauLien, LesReglagesNonFinisSontIgnoresParLesSetters)
{
    const float nonFinis[] = { std::nanf (""), INFINITY, -INFINITY };
    for (const auto x : nonFinis)
    {
        processeur->membre.surBrut ("volume", x);
        processeur->membre.surValeur ("pan", x);
    }
    EXPECT_EQ (brut ("volume"), 0.0f);
    EXPECT_EQ (brut ("pan"), 0.0f);
    EXPECT_TRUE (hote.evenements.empty());
}
