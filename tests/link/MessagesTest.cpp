/*
 * Tests the message layer without a socket or a processor: building JSON and frames, checking
 * headers and payload text, and cutting a byte stream back into payloads. Expected bytes come from
 * the test helpers and not from the functions under test, so an error in the framing cannot cancel
 * itself out. Incoming data goes through two separate barriers, the size and magic in the header,
 * then the text, which is vetted before it is parsed.
 */
#include "helpers/FauxAssistant.h"
#include "link/Membre.h"
#include "link/Messages.h"
#include "link/Trame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace melvorn::reseau;

namespace
{

// Copies by size and not up to a terminator, so invalid UTF-8 reaches the check byte for byte.
juce::MemoryBlock bloc (const std::string& s)
{
    return juce::MemoryBlock (s.data(), s.size());
}

} // namespace

TEST (ReseauMessages, ObjetGardeLOrdreDesCles)
{
    // "zeta" stands before "alpha" so that an object which sorted its keys would fail.
    const auto o = objet ({ { "type", "x" }, { "zeta", 1 }, { "alpha", 2.5 }, { "milieu", "m" } });
    EXPECT_TRUE (texteJson (o).startsWith ("{\"type\""));
    EXPECT_FALSE (texteJson (o).containsAnyOf ("\r\n"));
    EXPECT_EQ (essai::cles (juce::JSON::parse (texteJson (o))), juce::StringArray ({ "type", "zeta", "alpha", "milieu" }));
}

TEST (ReseauMessages, LaTrameEstLEnteteLittleEndianPuisLeTexteUtf8)
{
    const juce::String json = juce::String::fromUTF8 (u8"{\"piste\": \"Bas-médium\"}");
    const auto t = trame (json);
    const auto attendu = essai::trameBrute (json.toStdString());
    ASSERT_EQ (t.getSize(), attendu.size());
    EXPECT_EQ (std::memcmp (t.getData(), attendu.data(), attendu.size()), 0);
    // 'é' is two bytes: the size counts bytes, not characters.
    EXPECT_EQ (static_cast<const unsigned char*> (t.getData())[4], json.length() + 1);
}

TEST (ReseauMessages, LEnteteEstRefuseeSiLaMagieOuLaTailleNeVontPas)
{
    // Both ends of the range are accepted, 0 and exactly 1 MiB, and one byte more is refused.
    // 0x80000000 and above would turn negative in a signed size. 0x564C454D is the right magic
    // with its bytes reversed, as a big-endian sender would write it.
    const struct
    {
        std::uint32_t magie;
        std::uint32_t taille;
        bool accepte;
    } cas[] = {
        { 0x4D454C56, 0, true },          { 0x4D454C56, 1u << 20, true }, { 0x4D454C56, (1u << 20) + 1, false },
        { 0x4D454C56, 0x80000000, false }, { 0x4D454C56, 0xFFFFFFFF, false }, { 0x564C454D, 10, false },
        { 0, 10, false },
    };
    for (const auto& c : cas)
    {
        const auto brute = essai::enteteBrut (c.magie, c.taille);
        std::uint8_t entete[TAILLE_ENTETE];
        std::memcpy (entete, brute.data(), TAILLE_ENTETE);
        const auto taille = tailleAnnoncee (entete);
        EXPECT_EQ (taille.has_value(), c.accepte) << std::hex << c.magie << " " << c.taille;
        if (c.accepte)
            EXPECT_EQ (*taille, c.taille);
    }
}

TEST (ReseauMessages, LesChargesTropProfondesTropLargesOuPasUtf8SontRefusees)
{
    const std::string profond (200000, '[');
    std::string objets;
    for (int i = 0; i < 1000; ++i)
        objets += "{\"a\":";
    // An object of n members, each named differently, as a flood of keys would be.
    const auto membres = [] (int n)
    {
        std::string o = "{\"type\":\"bienvenue\"";
        // Starts at 1 because "type" is already the first member: membres (3) has type, k1 and k2.
        for (int i = 1; i < n; ++i)
            o += ",\"k" + std::to_string (i) + "\":0";
        return o + "}";
    };
    // The limits are met exactly: 32 levels pass and 33 fail, 1024 members pass and 1025 fail.
    // Members are counted over the whole payload, so two objects of 600 are refused together. The
    // quote cases check where a text ends: a double quote inside single quotes does not open one,
    // so the 40 brackets after it count, while an escaped quote does not close one, so those
    // brackets do not.
    const struct
    {
        std::string charge;
        bool accepte;
    } cas[] = {
        { R"({"type":"regler","parametre":"volume","brut":-6})", true },
        { std::string (32, '[') + std::string (32, ']'), true },
        { std::string (33, '['), false },
        { profond, false },
        { objets, false },
        // Brackets inside texts do not nest, in either kind of quote.
        { "{\"t\":\"" + std::string (100, '[') + "\"}", true },
        { "['\"', " + std::string (40, '[') + "]", false },
        { "[\"\\\"" + std::string (40, '[') + "\"]", true },
        { "{\"t\":\"\xff\xfe\"}", false },
        { "{\"t\":\"\xc3\"}", false },
        { u8"{\"t\":\"Présence\"}", true },
        // Overlong forms, which the framework's strings copy past the end of their memory.
        { "{\"t\":\"\xe0\x9e\x86\"}", false },
        { "{\"t\":\"\xc0\xaf\"}", false },
        { membres (1024), true },
        { membres (1025), false },
        { "[" + membres (600) + "," + membres (600) + "]", false },
        // Colons inside texts are not members.
        { "{\"t\":\"" + std::string (5000, ':') + "\"}", true },
        // After a minus sign the parser reads any character as a digit: "-}" then eighteen
        // digits overflows its integer.
        { R"({"brut":-}644444444444444444)", false },
        { R"({"brut":- 6})", false },
        { R"({"brut":-)", false },
        { R"({"brut":-6e-3,"t":"- -x"})", true },
        // Written again, "0E444440" would become "0" and make one number with the digits after.
        { R"({"brut":0E444440E4444444444444444})", false },
        { R"({"brut":1.5.3})", false },
        { R"({"brut":1x})", false },
        { "{\"brut\" : [ 1 ,2\t,3\n] , \"t\":4\r}", true },
    };
    // Only the first 60 characters are shown on failure, since one payload has 200000.
    for (const auto& c : cas)
        EXPECT_EQ (texteAcceptable (bloc (c.charge)).has_value(), c.accepte) << c.charge.substr (0, 60);
}

TEST (ReseauMessages, LIdentifiantEstUnUuidVersion4Aleatoire)
{
    std::set<juce::String> vus;
    for (int i = 0; i < 50; ++i)
    {
        const auto id = nouvelIdentifiant();
        ASSERT_EQ (id.length(), 32);
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
        // In the 32 digits without dashes, position 12 holds the version and position 16 the
        // variant, whose top bits 10 leave only 8, 9, a or b.
        EXPECT_EQ (id[12], '4') << id;
        EXPECT_TRUE (juce::String ("89ab").containsChar (id[16])) << id;
        vus.insert (id);
    }
    // A set drops duplicates, so any repeated identifier would make it smaller than 50.
    EXPECT_EQ (vus.size(), 50u);

    const Membre un ("Quorvane", "plugin", "1.0.0");
    const Membre deux ("Quorvane", "plugin", "1.0.0");
    EXPECT_NE (un.id, deux.id);
}

TEST (ReseauMessages, MesuresDansLOrdreAvecNullPourLesValeursNonFinies)
{
    melvorn::Mesures m;
    m.valide = true;
    m.secondes = 12.5;
    m.lufs = -14.25;
    // JSON has no infinity or NaN, so such a measure must be written as null, which JUCE reads
    // back as a void var. The key stays in its place in the order.
    m.crete = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < 6; ++i)
        m.bandes[i] = 0.1 * (i + 1);

    const auto json = juce::JSON::parse (texteJson (messageMesures (m, 2.5f, 6.0f, { -1.0f, 0.0f, -3.5f })));
    EXPECT_EQ (essai::cles (json), juce::StringArray ({ "type", "lufs", "crete", "bandes", "secondes", "reduction",
                                                        "reductionCrete", "clochesAppliquees" }));
    EXPECT_EQ (json["type"].toString(), "mesures");
    EXPECT_DOUBLE_EQ (static_cast<double> (json["lufs"]), -14.25);
    EXPECT_TRUE (json["crete"].isVoid());
    ASSERT_EQ (json["bandes"].size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (static_cast<double> (json["bandes"][i]), 0.1 * (i + 1), 1e-12);
    EXPECT_DOUBLE_EQ (static_cast<double> (json["secondes"]), 12.5);
    EXPECT_DOUBLE_EQ (static_cast<double> (json["reduction"]), 2.5);
    EXPECT_DOUBLE_EQ (static_cast<double> (json["reductionCrete"]), 6.0);
    ASSERT_EQ (json["clochesAppliquees"].size(), 3);
    EXPECT_DOUBLE_EQ (static_cast<double> (json["clochesAppliquees"][2]), -3.5);

    // The roles are swapped, lufs not finite and crete finite, to show that each field is judged
    // on its own.
    m.lufs = std::numeric_limits<double>::quiet_NaN();
    m.crete = -1.0;
    const auto autre = juce::JSON::parse (texteJson (messageMesures (m, 0.0f, 0.0f, { 0.0f, 0.0f, 0.0f })));
    EXPECT_TRUE (autre["lufs"].isVoid());
    EXPECT_DOUBLE_EQ (static_cast<double> (autre["crete"]), -1.0);
}

// The stream gives the same payloads whatever pieces it arrives in; an empty payload carries
// nothing, and nothing after a header that is not ours is handed over.
TEST (ReseauMessages, LeDecoupageNeDependPasDesMorceaux)
{
    // The frames take 28, 8, 11, 10 and 11 bytes. The fourth has a wrong magic, so the fifth,
    // though well formed, must not come out.
    const auto flot = essai::trameBrute (R"({"type":"bienvenue"})") + essai::trameBrute ("") + essai::trameBrute ("[1]")
                      + essai::trameBrute ("{}", 0x12345678) + essai::trameBrute ("[2]");
    // One piece, single bytes, pieces that split a header, pieces as long as a header, and 13.
    // With 13, the third piece holds the last 2 bytes of the first payload, the whole empty frame
    // and 3 bytes of the next header.
    for (const size_t morceau : { flot.size(), size_t { 1 }, size_t { 3 }, size_t { 8 }, size_t { 13 } })
    {
        Decoupeur decoupeur;
        std::vector<std::string> charges;
        bool accepte = true;
        // Feeding stops at the first refusal, and min keeps the last piece within the stream.
        for (size_t debut = 0; debut < flot.size() && accepte; debut += morceau)
            accepte = decoupeur.ajouter (flot.data() + debut, std::min (morceau, flot.size() - debut), [&] (juce::MemoryBlock&& c)
                                         {
                                             charges.push_back (c.toString().toStdString());
                                             return true;
                                         });
        EXPECT_FALSE (accepte) << morceau;
        EXPECT_EQ (charges, (std::vector<std::string> { R"({"type":"bienvenue"})", "[1]" })) << morceau;
    }

    // A payload that the receiver refuses ends the stream as well.
    Decoupeur decoupeur;
    int recues = 0;
    const auto deux = essai::trameBrute ("[1]") + essai::trameBrute ("[2]");
    // The receiver returns false on its first call and would return true on a second, so a count
    // of 1 shows that "[2]" was not offered after the refusal.
    EXPECT_FALSE (decoupeur.ajouter (deux.data(), deux.size(), [&] (juce::MemoryBlock&&) { return ++recues > 1; }));
    EXPECT_EQ (recues, 1);
}

// Numbers that would overflow the parser's integer or exponent are written again as the number
// they denote; others, and digits inside texts, are left as they are.
TEST (ReseauMessages, LesNombresTropLongsSontRecrits)
{
    // A long number keeps 18 digits, cut and not rounded: the 30 digits starting
    // 123456789012345678 9 become 1.23456789012345678e29. The exponent makes up for the digits
    // dropped, and a fraction beyond them is lost. An exponent that is too large is capped at
    // 100000, which still overflows a double.
    const std::pair<std::string, std::string> cas[] = {
        { R"({"brut":10000000000000000000})", R"({"brut":1.00000000000000000e19})" },
        { R"({"brut":-123456789012345678901234567890,"x":1})", R"({"brut":-1.23456789012345678e29,"x":1})" },
        { R"({"brut":2e123456})", R"({"brut":2e100000})" },
        { R"({"brut":1234567890123456789.5})", R"({"brut":1.23456789012345678e18})" },
        { R"({"brut":-6.5,"valeur":1e300})", R"({"brut":-6.5,"valeur":1e300})" },
        { R"({"t":"10000000000000000000"})", R"({"t":"10000000000000000000"})" },
    };
    for (const auto& [entree, attendu] : cas)
    {
        const auto texte = texteAcceptable (juce::MemoryBlock (entree.data(), entree.size()));
        ASSERT_TRUE (texte.has_value()) << entree;
        // Compares the text and not the parsed value, so a number that needed no rewriting must
        // come back character for character.
        EXPECT_EQ (texte->toStdString(), attendu);
    }
}
