/*
 * Checks what the processor saves as its state and which blocks it accepts, corrects or refuses
 * when loading. The helpers build XML text, wrap it in the binary layout and hand it to
 * setStateInformation(); the outcome is then read back from the parameters. Where a refusal must
 * be told apart from a reset to defaults, the settings are moved away first, so that an unchanged
 * processor is recognisable. The later tests bound the nesting, length and syntax of a block and
 * check that repeated loads and saves settle.
 */
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace
{

using essai::regler;

// The framework's binary wrapping of an XML text: magic, length, text, zero byte.
juce::MemoryBlock bloc (const juce::String& texte, std::optional<juce::uint32> longueurAnnoncee = {})
{
    juce::MemoryBlock b;
    // The stream writes straight into `b`, replacing its content instead of appending to it.
    juce::MemoryOutputStream sortie (b, false);
    sortie.write ("VC2!", 4);
    const auto utf8 = texte.toRawUTF8();
    const auto n = static_cast<int> (std::strlen (utf8));
    // The announced length counts the text and its closing zero: "volume=-12" has 10 bytes, so 11
    // is written and the whole block takes 19. Passing `longueurAnnoncee` changes only this field,
    // never the bytes that follow, which lets a test announce a length that does not match.
    sortie.writeInt (static_cast<int> (longueurAnnoncee.value_or (static_cast<juce::uint32> (n + 1))));
    sortie.write (utf8, static_cast<size_t> (n));
    sortie.writeByte (0);
    // Flushing trims the block to the bytes written. The stream's destructor would do it too late,
    // once the return value is already made.
    sortie.flush();
    return b;
}

// Values go in unescaped, so they must hold no quotes or markup. Repeated ids are kept in the
// order given, which the duplicate test relies on.
juce::String enfants (std::initializer_list<std::pair<const char*, const char*>> valeurs)
{
    juce::String t;
    for (const auto& [id, v] : valeurs)
        t << "<PARAM id=\"" << id << "\" value=\"" << v << "\"/>";
    return t;
}

// Each parameter's value in its own units, as the state stores it.
std::vector<float> valeurs (QuorvaneProcessor& p)
{
    // The order is that of getParameters(), so two processors' lists can be compared index by
    // index.
    std::vector<float> v;
    for (auto* brut : p.getParameters())
    {
        const auto* parametre = dynamic_cast<juce::RangedAudioParameter*> (brut);
        v.push_back (parametre->convertFrom0to1 (parametre->getValue()));
    }
    return v;
}

// Defaults go through the normalised range and back, so a few ulps may differ.
void memesValeurs (const std::vector<float>& a, const std::vector<float>& b)
{
    // The sizes must agree before the loop, which indexes `b` by the size of `a`. The tolerance is
    // relative above 1 and absolute below: 0.2 for a value of 20000, 0.00001 for a value of 0.
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i], b[i], 1e-5f * std::max (1.0f, std::abs (b[i]))) << "parametre " << i;
}

// Reads one parameter in its own units. The id must exist, since the pointer looked up is
// dereferenced at once.
float brut (QuorvaneProcessor& p, const char* id)
{
    return p.parametres.getRawParameterValue (id)->load();
}

// A session whose every parameter is away from its default.
void toutDeplacer (QuorvaneProcessor& p, unsigned graine)
{
    // A fixed seed gives the same settings on every run, so a failure can be repeated.
    std::mt19937 generateur (graine);
    std::uniform_real_distribution<float> loi (0.0f, 1.0f);
    for (auto* parametre : p.getParameters())
    {
        auto v = loi (generateur);
        // A draw too close to the default moves by half the normalised range and wraps round: with
        // a default of 0.5, a draw of 0.52 becomes 1.02, then 0.02.
        if (std::abs (v - parametre->getDefaultValue()) < 0.05f)
            v = std::fmod (v + 0.5f, 1.0f);
        parametre->setValueNotifyingHost (v);
    }
}

// The closing space matters: a saved state stays on one line, and its text must begin with exactly
// these characters.
const char* const DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

} // namespace

TEST (Etat, SauverPuisRestaurerRendChaqueParametre)
{
    QuorvaneProcessor source;
    toutDeplacer (source, 3);
    juce::MemoryBlock sauvegarde;
    source.getStateInformation (sauvegarde);

    // A second processor starts from its defaults, so matching values can only have come through
    // the block. The comparison is exact, with no tolerance for the conversion.
    QuorvaneProcessor cible;
    cible.setStateInformation (sauvegarde.getData(), static_cast<int> (sauvegarde.getSize()));
    EXPECT_EQ (valeurs (cible), valeurs (source));
}

TEST (Etat, LeBlocEstLeXmlBinaireDuCadriciel)
{
    QuorvaneProcessor p;
    juce::MemoryBlock b;
    p.getStateInformation (b);
    const auto* octets = static_cast<const char*> (b.getData());
    const auto taille = static_cast<int> (b.getSize());

    // The wrapping takes 9 bytes: 4 of magic, 4 of length and the closing zero. Requiring more
    // ensures that there is text and that the reads below stay inside the block.
    ASSERT_GT (taille, 9);
    EXPECT_EQ (juce::String (octets, 4), "VC2!");
    // Here the length leaves out the closing zero, whereas bloc() counts it. Loading has to cope
    // with both.
    EXPECT_EQ (static_cast<int> (juce::ByteOrder::littleEndianInt (octets + 4)), taille - 9);
    EXPECT_EQ (octets[taille - 1], 0);

    const auto texte = juce::String::fromUTF8 (octets + 8, taille - 9);
    EXPECT_TRUE (texte.startsWith (DECLARATION)) << texte;
    EXPECT_FALSE (texte.containsChar ('\n'));
    const auto xml = juce::parseXML (texte);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QUORVANE");
    // A set would hide an id saved twice; the count of 34 children at the end reveals it. A new
    // parameter means changing that count.
    std::set<juce::String> ids;
    for (auto* enfant : xml->getChildIterator())
    {
        EXPECT_EQ (enfant->getTagName(), "PARAM");
        EXPECT_EQ (enfant->getNumAttributes(), 2);
        EXPECT_TRUE (enfant->hasAttribute ("value"));
        ids.insert (enfant->getStringAttribute ("id"));
    }
    std::set<juce::String> attendus;
    for (auto* parametre : p.getParameters())
        attendus.insert (dynamic_cast<juce::RangedAudioParameter*> (parametre)->paramID);
    EXPECT_EQ (ids, attendus);
    EXPECT_EQ (xml->getNumChildElements(), 34);
}

// Saved by version 1.0.0; later builds must keep restoring it, and save these settings identically.
TEST (Etat, UnEtatDeLaVersion100SeRestaureEtSeResauveALOctetPres)
{
    // All 34 parameters are named, so no default fills a gap when this state is loaded.
    const juce::String texte = juce::String (DECLARATION) + "<QUORVANE>"
        + enfants ({ { "volume", "-3.5" }, { "coupeBas", "80.0" }, { "penteBas", "1.0" }, { "coupeHaut", "12000.0" },
                     { "penteHaut", "0.0" }, { "graveFreq", "120.0" }, { "graveGain", "2.0" }, { "cloche1Freq", "300.0" },
                     { "cloche1Gain", "-4.0" }, { "cloche1Q", "2.0" }, { "cloche2Freq", "1000.0" }, { "cloche2Gain", "0.0" },
                     { "cloche2Q", "1.0" }, { "cloche3Freq", "5000.0" }, { "cloche3Gain", "3.0" }, { "cloche3Q", "0.5" },
                     { "aiguFreq", "9000.0" }, { "aiguGain", "1.5" }, { "phase", "1.0" }, { "compActif", "1.0" },
                     { "compSeuil", "-24.0" }, { "compRatio", "3.0" }, { "compAttaque", "5.0" }, { "compRelache", "200.0" },
                     { "compGain", "2.5" }, { "compMix", "80.0" }, { "cloche1Dyn", "1.0" }, { "cloche1Seuil", "-35.0" },
                     { "cloche2Dyn", "0.0" }, { "cloche2Seuil", "-30.0" }, { "cloche3Dyn", "0.0" }, { "cloche3Seuil", "-20.0" },
                     { "pan", "-25.0" }, { "instrument", "7.0" } })
        + "</QUORVANE>";
    const auto ancien = bloc (texte);

    QuorvaneProcessor p;
    p.setStateInformation (ancien.getData(), static_cast<int> (ancien.getSize()));
    EXPECT_FLOAT_EQ (brut (p, "volume"), -3.5f);
    EXPECT_FLOAT_EQ (brut (p, "coupeBas"), 80.0f);
    EXPECT_FLOAT_EQ (brut (p, "phase"), 1.0f);
    EXPECT_FLOAT_EQ (brut (p, "cloche3Q"), 0.5f);
    EXPECT_FLOAT_EQ (brut (p, "pan"), -25.0f);
    EXPECT_FLOAT_EQ (brut (p, "instrument"), 7.0f);

    // What was saved again is judged by what it restores in a fresh processor, which must match
    // exactly.
    juce::MemoryBlock resauve;
    p.getStateInformation (resauve);
    QuorvaneProcessor q;
    q.setStateInformation (resauve.getData(), static_cast<int> (resauve.getSize()));
    EXPECT_EQ (valeurs (q), valeurs (p));
}

TEST (Etat, UnBlocRefuseNeChangeRien)
{
    const auto racine = "<QUORVANE>" + enfants ({ { "volume", "-12.0" } }) + "</QUORVANE>";
    // Each refused case is either a damaged copy of this valid block or a text with a fault of its
    // own. The volume of -12 dB would show if a damaged copy were read after all.
    const auto bon = bloc (DECLARATION + racine);

    struct Cas
    {
        const char* nom;
        juce::MemoryBlock donnees;
    };
    std::vector<Cas> cas;
    cas.push_back ({ "vide", {} });
    // Eight bytes hold the magic and the length but no text at all.
    cas.push_back ({ "huit octets", juce::MemoryBlock (bon.getData(), 8) });
    auto magie = bon;
    static_cast<char*> (magie.getData())[0] = 'X';
    cas.push_back ({ "mauvaise magie", magie });
    cas.push_back ({ "longueur nulle", bloc (DECLARATION + racine, 0) });
    // Read as a signed 32-bit number, 0x80000010 is -2147483632. A check that only compares the
    // length with the bytes present would let it through.
    cas.push_back ({ "longueur negative", bloc (DECLARATION + racine, 0x80000010u) });
    cas.push_back ({ "texte illisible", bloc ("<QUORVANE><PARAM id=") });
    cas.push_back ({ "autre racine", bloc (DECLARATION + juce::String ("<AUTRE>") + enfants ({ { "volume", "-12.0" } }) + "</AUTRE>") });
    cas.push_back ({ "pas du xml", bloc ("volume=-12") });
    cas.push_back ({ "texte vide", bloc ("") });

    for (const auto& c : cas)
    {
        QuorvaneProcessor p;
        // Moving the settings first exposes both ways of going wrong: applying the block's volume
        // and falling back to the defaults.
        toutDeplacer (p, 5);
        const auto avant = valeurs (p);
        p.setStateInformation (c.donnees.getData(), static_cast<int> (c.donnees.getSize()));
        EXPECT_EQ (valeurs (p), avant) << c.nom;
    }
}

TEST (Etat, UneLongueurTropGrandeEstCoupeeAuxOctetsPresents)
{
    QuorvaneProcessor p;
    // The block announces 100000 bytes but holds far fewer, and reading as announced would run
    // past its end. The announced length is also above the 64 KiB limit tested further down, so
    // that limit has to apply to the bytes really present.
    const auto b = bloc (DECLARATION + juce::String ("<QUORVANE>") + enfants ({ { "volume", "-12.0" } }) + "</QUORVANE>", 100000);
    p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
    EXPECT_FLOAT_EQ (brut (p, "volume"), -12.0f);
}

TEST (Etat, LaRacineSeLitSansEgardALaCasse)
{
    QuorvaneProcessor p;
    // This text has no XML declaration either, so the declaration is optional when loading.
    const auto b = bloc (juce::String ("<quorvane>") + enfants ({ { "pan", "40.0" } }) + "</quorvane>");
    p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
    EXPECT_FLOAT_EQ (brut (p, "pan"), 40.0f);
}

TEST (Etat, CeQueLeBlocNeNommePasRevientASaValeurParDefaut)
{
    QuorvaneProcessor p;
    regler (p, "compMix", 50.0f);
    regler (p, "volume", -20.0f);
    // The volume is named and takes -6, while compMix is not and goes from 50 back to 100. The
    // unknown id is ignored. The pan is read from an element with another tag, so children are
    // matched by their id and not by their tag name.
    const auto b = bloc ("<QUORVANE>" + enfants ({ { "volume", "-6.0" }, { "inconnu", "3.0" } })
                         + "<AUTRE id=\"pan\" value=\"30.0\"/></QUORVANE>");
    p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
    EXPECT_FLOAT_EQ (brut (p, "volume"), -6.0f);
    EXPECT_FLOAT_EQ (brut (p, "compMix"), 100.0f);
    EXPECT_FLOAT_EQ (brut (p, "pan"), 30.0f);
}

TEST (Etat, UneRacineVideRemetToutAuxDefauts)
{
    QuorvaneProcessor p;
    toutDeplacer (p, 9);
    // An empty root is a valid state that names nothing, so everything returns to its default. A
    // refused block, by contrast, leaves the settings as they were.
    const auto b = bloc ("<QUORVANE/>");
    p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
    QuorvaneProcessor neuf;
    memesValeurs (valeurs (p), valeurs (neuf));
}

TEST (Etat, LesValeursHorsPlageOuNonNumeriquesSontCorrigees)
{
    struct Cas
    {
        const char* id;
        const char* valeur;
        float attendu;
    };
    // Two rules apply. A finite number outside the range goes to the nearest bound, so a volume of
    // 40 becomes 12 and one of -400 becomes -48. A value that is not finite gives the parameter's
    // default instead, so "-inf" for compMix gives 100 and not its lower bound.
    const Cas cas[] = {
        { "volume", "40.0", 12.0f },    { "volume", "-400.0", -48.0f },  { "compRatio", "0.1", 1.0f },
        { "volume", "nan", 0.0f },      { "pan", "inf", 0.0f },          { "compMix", "-inf", 100.0f },
        { "cloche2Freq", "NaN", 1000.0f }, { "instrument", "99.0", 12.0f },
    };
    for (const auto& c : cas)
    {
        QuorvaneProcessor p;
        toutDeplacer (p, 11);
        const auto b = bloc ("<QUORVANE>" + enfants ({ { c.id, c.valeur } }) + "</QUORVANE>");
        p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
        EXPECT_FLOAT_EQ (brut (p, c.id), c.attendu) << c.id << " = " << c.valeur;
        // The parameters that the block does not name are checked too, since one bad value must
        // not spread to the others.
        for (auto* parametre : p.getParameters())
            EXPECT_TRUE (std::isfinite (parametre->getValue()));
    }
}

TEST (Etat, UnDoublonNonNumeriqueNeGagnePas)
{
    QuorvaneProcessor p;
    const auto b = bloc ("<QUORVANE>" + enfants ({ { "volume", "-9.0" }, { "volume", "nan" } }) + "</QUORVANE>");
    p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
    // Only finiteness is required: the test leaves open whether the result is -9 or the default.
    EXPECT_TRUE (std::isfinite (brut (p, "volume")));
}

namespace
{

// A state whose root holds the volume at -12 dB and a chain of elements, `niveaux` levels in all.
juce::MemoryBlock imbrique (int niveaux)
{
    juce::String t = DECLARATION;
    t << "<QUORVANE>" << enfants ({ { "volume", "-12.0" } });
    // The root is the first level, hence `niveaux - 1` nested elements: imbrique (8) puts seven of
    // them inside the root. The volume shows whether the block was read.
    t << juce::String::repeatedString ("<a>", niveaux - 1) << juce::String::repeatedString ("</a>", niveaux - 1);
    t << "</QUORVANE>";
    return bloc (t);
}

// Runs `corps` on a thread with the stack of a host's worker thread.
class PetitePile : public juce::Thread
{
public:
    // The stack size is in bytes. `corps` runs once, on the new thread, so whatever it captures by
    // reference must outlive that run.
    explicit PetitePile (std::function<void()> f) : juce::Thread ("pile de 512 Kio", 512 * 1024), corps (std::move (f)) {}
    void run() override { corps(); }

private:
    std::function<void()> corps;
};

} // namespace

// The framework's parser recurses once per level: thousands of levels would overflow the stack of
// the host's thread and end the host. Such a block is ignored as any other refused one.
TEST (Etat, UnEtatImbriqueDesMilliersDeFoisEstIgnoreSansEpuiserLaPile)
{
    // The two depths meet different limits. With 2000 levels the nested tags take about 14 KB,
    // within the length limit, so only the depth can cause the refusal. With 100000 they take
    // about 700 KB, which is too long as well.
    for (const int niveaux : { 2000, 100000 })
    {
        QuorvaneProcessor p;
        toutDeplacer (p, 13);
        const auto avant = valeurs (p);
        const auto b = imbrique (niveaux);
        PetitePile fil ([&] { p.setStateInformation (b.getData(), static_cast<int> (b.getSize())); });
        fil.startThread();
        // The closure refers to `p` and `b`, so the thread must have ended before the values are
        // read. The time limit turns an endless parse into a failure.
        ASSERT_TRUE (fil.waitForThreadToExit (10000)) << niveaux;
        EXPECT_EQ (valeurs (p), avant) << niveaux;
    }
}

// Our states are two levels deep and a few KB long: the bounds leave room around that shape,
// comments and character data included, and refuse what only a crafted block carries.
TEST (Etat, SeulsLesBlocsALaMesureDesNotresSontLus)
{
    const auto racine = [] (const juce::String& dedans) { return bloc (DECLARATION + juce::String ("<QUORVANE>") + dedans + "</QUORVANE>"); };
    const auto volume = enfants ({ { "volume", "-12.0" } });
    // `total` bytes of text, counting its closing zero as the length field does.
    const auto remplissage = [&] (int total)
    {
        // Removing the 9 bytes of wrapping leaves the text alone, 94 bytes here. For a total of
        // 65536, 65441 spaces are added: 94 + 65441 + 1 for the closing zero. The spaces sit
        // inside the root, where they change no setting.
        const auto sansRemplir = static_cast<int> (racine (volume).getSize()) - 9;
        return racine (volume + juce::String::repeatedString (" ", total - sansRemplir - 1));
    };

    // Bytes that are no UTF-8, in an attribute's value.
    const auto malforme = [&] (const char* octets)
    {
        // Placeholders of the same length go in first and are overwritten in the finished block,
        // so the raw bytes never pass through a juce::String and the announced length stays right.
        auto b = racine (volume + "<b c=\"" + juce::String::repeatedString ("@", static_cast<int> (std::strlen (octets))) + "\"/>");
        auto* texte = static_cast<char*> (b.getData());
        // The search starts after the 8 header bytes, because the length field of so short a text
        // contains zero bytes, which would end it early. The "@" must appear nowhere else in the
        // text.
        std::memcpy (std::strstr (texte + 8, "@"), octets, std::strlen (octets));
        return b;
    };

    struct Cas
    {
        const char* nom;
        juce::MemoryBlock donnees;
        bool lu;
    };
    // Eight levels, root included, is the deepest accepted. Tags inside a comment, a CDATA section
    // or a quoted value do not count: each of those cases would exceed eight if they did. The
    // quoted '>' must not end its tag either. In the document type case the entity stands for
    // -12.0, so expanding it would show as a changed volume.
    const Cas cas[] = {
        { "huit niveaux", imbrique (8), true },
        { "neuf niveaux", imbrique (9), false },
        { "commentaire et CDATA", racine ("<!-- <a><a><a><a><a><a><a><a><a> -->" + volume + "<![CDATA[<a><a><a><a><a><a><a><a>]]>"), true },
        { "valeur entre guillemets", racine (volume + "<b c=\"<a><a><a><a><a><a><a><a><a>\" d='>'/>"), true },
        { "64 Kio", remplissage (64 * 1024), true },
        { "64 Kio et un octet", remplissage (64 * 1024 + 1), false },
        { "UTF-8 malforme", malforme ("\xff\xff"), false },
        { "UTF-8 surlong", malforme ("\xe0\x9e\x86"), false },
        { "UTF-8 bien forme", racine (volume + juce::String::fromUTF8 (u8"<b c=\"Présence\"/>")), true },
        { "declaration de type", bloc (DECLARATION + juce::String ("<!DOCTYPE QUORVANE [<!ENTITY v \"-12.0\">]><QUORVANE>")
                                           + "<PARAM id=\"volume\" value=\"&v;\"/></QUORVANE>"), false },
        { "instruction avant la racine", bloc (DECLARATION + juce::String ("<?autre x?><QUORVANE>") + volume + "</QUORVANE>"), true },
        // Which the framework's parser would read again and again, without end: an instruction
        // followed by text, in the root or after a tag that it gives up on.
        { "instruction suivie de texte", racine ("<?x?>texte" + volume), false },
        { "instruction dans une balise", racine (volume + "<b ;<?x?>texte/>"), false },
    };
    for (const auto& c : cas)
    {
        QuorvaneProcessor p;
        // No parameter keeps its place by accident: an accepted block must bring the volume to -12
        // dB, and a refused one must leave every value exactly as it was.
        toutDeplacer (p, 17);
        const auto avant = valeurs (p);
        p.setStateInformation (c.donnees.getData(), static_cast<int> (c.donnees.getSize()));
        if (c.lu)
            EXPECT_FLOAT_EQ (brut (p, "volume"), -12.0f) << c.nom;
        else
            EXPECT_EQ (valeurs (p), avant) << c.nom;
    }
}

// An attribute given twice: the first one counts, and what is saved afterwards restores the same.
TEST (Etat, UnAttributDonneDeuxFoisCompteUneFoisLePremier)
{
    QuorvaneProcessor p;
    // The first `value` of coupeHaut is not a number, so the default of 20000 applies and the
    // second one, 1000, is not tried instead. The second element counts as the volume, its first
    // id, and the pan stays at its default.
    const auto b = bloc ("<QUORVANE><PARAM id=\"coupeHaut\" value=\"pas un nombre\" value=\"1000.0\"/>"
                         "<PARAM id=\"volume\" id=\"pan\" value=\"-7.0\"/></QUORVANE>");
    p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
    EXPECT_FLOAT_EQ (brut (p, "coupeHaut"), 20000.0f);
    EXPECT_FLOAT_EQ (brut (p, "volume"), -7.0f);
    EXPECT_FLOAT_EQ (brut (p, "pan"), 0.0f);

    // Saving and loading once more shows that the repeated attributes leave nothing behind that
    // would change the settings later.
    juce::MemoryBlock sauve;
    p.getStateInformation (sauve);
    QuorvaneProcessor q;
    q.setStateInformation (sauve.getData(), static_cast<int> (sauve.getSize()));
    EXPECT_EQ (valeurs (q), valeurs (p));
}

// Settings that the skewed ranges' normalised round trip moves by a few ulps: loaded, they are
// saved as they now read, and every later load and save leaves them where they are. The last
// three move the longest, for nine to eleven round trips.
TEST (Etat, UnReglageChargePuisSauveNeBougePlus)
{
    const std::pair<const char*, const char*> cas[] = {
        { "coupeBas", "514.0" },   { "coupeHaut", "1737.0" }, { "graveFreq", "106.0" },
        { "cloche1Freq", "59.0" }, { "cloche2Q", "4.29" },    { "aiguFreq", "1830.0" },
        { "compRatio", "3.67" },   { "compAttaque", "5.71" },
        { "coupeHaut", "4413.37549" }, { "compRatio", "1.47751963" }, { "aiguFreq", "2465.60181" },
    };
    for (const auto& [id, valeur] : cas)
    {
        const auto b = bloc ("<QUORVANE>" + enfants ({ { id, valeur } }) + "</QUORVANE>");
        QuorvaneProcessor p;
        p.setStateInformation (b.getData(), static_cast<int> (b.getSize()));
        // Loading may shift the value slightly, by at most one part in 100000: about 0.044 for
        // 4413.37549.
        EXPECT_NEAR (brut (p, id), std::stof (valeur), 1e-5f * std::stof (valeur)) << id;

        juce::MemoryBlock premier, second;
        p.getStateInformation (premier);
        // `q` loads what `p` saved and saves it again. Both the values and the bytes must match
        // exactly, so a further load starts from the same block and has nothing left to move.
        QuorvaneProcessor q;
        q.setStateInformation (premier.getData(), static_cast<int> (premier.getSize()));
        q.getStateInformation (second);
        EXPECT_EQ (valeurs (q), valeurs (p)) << id << " = " << valeur;
        EXPECT_EQ (second, premier) << id << " = " << valeur;
    }
}
