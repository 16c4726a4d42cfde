#include "processor/PluginProcessor.h"

#include "engine/Decimal.h"
#include "engine/Utf8.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{

// The state we write is a root with one PARAM child per parameter, about 2.5 KB. The framework's
// parser recurses once per level of nesting, and a block a few thousand levels deep overflows
// the host's stack: whatever is far deeper or larger than ours is no state of ours.
constexpr int PROFONDEUR_MAX = 8;
constexpr size_t TAILLE_MAX = 64u << 10;

// Where `motif` next ends, from `debut`; the end of the text when it never does.
size_t apres (const char* texte, size_t taille, size_t debut, const char* motif)
{
    const auto n = std::strlen (motif);
    for (size_t i = debut; i + n <= taille; ++i)
        if (std::memcmp (texte + i, motif, n) == 0)
            return i + n;
    return taille;
}

bool commencePar (const char* texte, size_t taille, size_t i, const char* motif)
{
    const auto n = std::strlen (motif);
    return i + n <= taille && std::memcmp (texte + i, motif, n) == 0;
}

// One pass over the XML text: false when its elements nest deeper than PROFONDEUR_MAX, when it
// declares a document type, whose entities the framework's parser expands recursively, or when
// a processing instruction follows the first element's start, which none of ours does: the parser
// steps back over one followed by text and reads it again, forever. It counts every tag that the
// parser could open, so it never counts fewer levels than the parser.
bool imbricationAcceptable (const char* texte, size_t taille)
{
    int profondeur = 0;
    bool corps = false;
    size_t i = 0;
    while (i < taille)
    {
        if (texte[i] != '<')
        {
            ++i;
            continue;
        }
        if (commencePar (texte, taille, i, "<!--"))
        {
            i = apres (texte, taille, i + 4, "-->");
            continue;
        }
        if (! corps)
        {
            if (commencePar (texte, taille, i, "<?"))
            {
                i = apres (texte, taille, i + 2, "?>");
                continue;
            }
            // Wherever the parser may find an instruction from here on: in a tag, a value or
            // character data alike.
            corps = true;
            if (std::string_view (texte + i, taille - i).find ("<?") != std::string_view::npos)
                return false;
        }
        if (commencePar (texte, taille, i, "<![CDATA["))
        {
            i = apres (texte, taille, i + 9, "]]>");
            continue;
        }
        if (commencePar (texte, taille, i, "<!"))
            return false;

        const bool fermante = commencePar (texte, taille, i, "</");
        // The tag runs to its '>', past any quoted attribute value.
        size_t j = i + 1;
        char guillemet = 0;
        for (; j < taille; ++j)
        {
            const char c = texte[j];
            if (guillemet != 0)
                guillemet = c == guillemet ? 0 : guillemet;
            else if (c == '"' || c == '\'')
                guillemet = c;
            else if (c == '>')
                break;
        }
        const bool fermee = j < taille && texte[j - 1] == '/';
        if (fermante)
            --profondeur;
        else if (! fermee && ++profondeur > PROFONDEUR_MAX)
            return false;
        i = j + 1;
    }
    return true;
}

// The XML element of a block written by copyXmlToBinary, as the framework reads it, or nothing
// when the block is not one.
std::unique_ptr<juce::XmlElement> xmlDuBloc (const void* donnees, int taille)
{
    constexpr int entete = 8;
    if (donnees == nullptr || taille <= entete || std::memcmp (donnees, "VC2!", 4) != 0)
        return nullptr;
    const auto* octets = static_cast<const char*> (donnees);
    const auto annoncee = static_cast<int> (juce::ByteOrder::littleEndianInt (octets + 4));
    if (annoncee <= 0)
        return nullptr;
    const auto longueur = static_cast<size_t> (std::min (annoncee, taille - entete));
    // The framework's text steps over a malformed UTF-8 sequence by its lead byte, past the
    // end of the text if need be.
    if (longueur > TAILLE_MAX || ! quorvane::utf8Valide (octets + entete, longueur)
        || ! imbricationAcceptable (octets + entete, longueur))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (donnees, taille);
}

// A stored value, or NaN when it holds no number.
double nombre (const juce::var& valeur)
{
    if (! valeur.isString())
        return static_cast<double> (valeur);
    const auto texte = valeur.toString().trimStart();
    const auto lu = quorvane::lireDecimal (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
    return lu.longueur > 0 ? lu.valeur() : std::numeric_limits<double>::quiet_NaN();
}

// The stored tree: the root and its child elements, the only ones that the parameter state reads.
// Built here rather than by the framework's fromXml, which keeps an attribute given twice as two
// properties, of which the parameter state reads the first and saving writes the last: here the
// first one counts, once.
juce::ValueTree arbreDuXml (const juce::XmlElement& racine)
{
    juce::ValueTree arbre (racine.getTagName());
    for (const auto* e : racine.getChildIterator())
    {
        if (e->isTextElement())
            continue;
        juce::ValueTree enfant (e->getTagName());
        for (int i = 0; i < e->getNumAttributes(); ++i)
            if (const juce::Identifier nom (e->getAttributeName (i)); ! enfant.hasProperty (nom))
                enfant.setProperty (nom, e->getAttributeValue (i), nullptr);
        arbre.appendChild (enfant, nullptr);
    }
    return arbre;
}

// The value a parameter keeps for a stored value `v`. The framework stores a value through its
// normalised form; on a skewed range that lands it a few ulps away, and saving and loading it
// again would move it on, load after load. Taken to where that round trip leaves it, within the
// range, a loaded value is saved as it is and comes back the same.
double valeurStable (const juce::RangedAudioParameter& parametre, double v)
{
    const auto& plage = parametre.getNormalisableRange();
    auto x = static_cast<float> (juce::jlimit (static_cast<double> (plage.start), static_cast<double> (plage.end), v));
    // A handful of round trips settle every value of our ranges; the bound only keeps a cycle
    // from looping.
    for (int i = 0; i < 32; ++i)
    {
        const float y = parametre.convertFrom0to1 (parametre.convertTo0to1 (x));
        if (y == x)
            break;
        x = y;
    }
    return static_cast<double> (x);
}

} // namespace

void QuorvaneProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto etat = parametres.copyState();
    if (! etat.isValid())
        return;
    if (const auto xml = etat.createXml())
        copyXmlToBinary (*xml, destination);
}

void QuorvaneProcessor::setStateInformation (const void* donnees, int taille)
{
    const auto xml = xmlDuBloc (donnees, taille);
    if (xml == nullptr)
        return;

    // Compared directly: the framework's tag test asserts on a difference of case.
    if (! xml->getTagName().equalsIgnoreCase (parametres.state.getType().toString()))
        return;

    // A parameter the block lacks, or stores as a non-number, returns to its default rather
    // than keeping whatever the session had before.
    auto arbre = arbreDuXml (*xml);
    const auto defaut = [] (const juce::RangedAudioParameter& p)
    { return valeurStable (p, static_cast<double> (p.convertFrom0to1 (p.getDefaultValue()))); };

    // Every stored value is read here, as a number or as missing: the framework's own reader
    // overflows on an exponent of ten digits.
    for (auto enfant : arbre)
        if (enfant.hasProperty ("value"))
            if (auto* parametre = parametres.getParameter (enfant.getProperty ("id").toString()))
            {
                const double v = nombre (enfant.getProperty ("value"));
                enfant.setProperty ("value", std::isfinite (v) ? valeurStable (*parametre, v) : defaut (*parametre), nullptr);
            }

    for (auto* brut : getParameters())
    {
        auto* parametre = dynamic_cast<juce::RangedAudioParameter*> (brut);
        if (parametre == nullptr || arbre.getChildWithProperty ("id", parametre->paramID).isValid())
            continue;
        juce::ValueTree enfant ("PARAM");
        enfant.setProperty ("id", parametre->paramID, nullptr);
        enfant.setProperty ("value", defaut (*parametre), nullptr);
        arbre.appendChild (enfant, nullptr);
    }
    parametres.replaceState (arbre);
}
