/*
 * Drives one LV2 plug-in through lilv, with everything it needs in a single `Etat` that the public
 * methods reach through `etat`. Construction loads the bundle, offers the features, connects the
 * ports and activates the instance; when the plug-in is not found or not instantiated, `instance`
 * stays null, `pret` returns false, and the processing and state methods must not be used.
 * Parameter changes wait in `enAttente` until `traiter` writes them to the input atom port, and
 * the changes that the plug-in sends back are gathered into `annonces`. One URID table serves the
 * plug-in, the forge and the saved states alike.
 */
#include "helpers/HoteLv2.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <map>

namespace essai
{

// The plug-in is handed raw pointers into this object (port buffers, features, options, map
// handles), so it must stay at one address while the instance lives; holding it by `unique_ptr` in
// `HoteLv2` ensures that.
struct HoteLv2::Etat
{
    Etat (const std::string& dossierBundle, const std::string& uri, double taux, int blocMax);
    ~Etat();

    LV2_URID urid (const std::string& uri);
    static LV2_URID mapper (LV2_URID_Map_Handle poignee, const char* uri)
    {
        return static_cast<Etat*> (poignee)->urid (uri);
    }
    // URID 0 and numbers not yet given out yield null. With five names known, 3 reads `noms[2]`
    // and 6 is out of range.
    static const char* demapper (LV2_URID_Unmap_Handle poignee, LV2_URID urid)
    {
        const auto& noms = static_cast<Etat*> (poignee)->noms;
        return urid >= 1 && urid <= noms.size() ? noms[urid - 1].c_str() : nullptr;
    }

    // The two input control ports, which a saved state carries as port values.
    float* portDeControle (const char* symbole);
    static const void* lirePort (const char* symbole, void* poignee, uint32_t* taille, uint32_t* type);
    static void ecrirePort (const char* symbole, void* poignee, const void* valeur, uint32_t taille, uint32_t type);

    void lireAnnonces();

    LilvWorld* monde = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string uriPlugin;

    std::map<std::string, LV2_URID> uris;
    std::vector<std::string> noms; // by URID - 1
    LV2_URID_Map carte {};
    LV2_Feature fonctionCarte {};
    LV2_URID_Unmap demappe {};
    LV2_Feature fonctionDemappe {};
    int32_t blocMaximal = 0;
    float tauxFlottant = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature fonctionOptions {};
    LV2_Feature fonctionBornee {};
    std::vector<const LV2_Feature*> fonctions;

    std::vector<float> entrees[2], sorties[2];
    // Atoms are read and written in place through casts and need 64-bit alignment, which a plain
    // byte array would not guarantee.
    alignas (16) uint8_t atomeEntree[16384] {};
    alignas (16) uint8_t atomeSortie[16384] {};
    float sortieLatence = 0.0f;
    float roueLibre = 0.0f;
    float actif = 1.0f;
    // Property URID and value, in the order of the `regler` calls; emptied by each `traiter`.
    std::vector<std::pair<LV2_URID, float>> enAttente;
    std::map<std::string, float> annonces;
    LV2_Atom_Forge forge {};
};

// A URI keeps its number for the life of this object. Numbers start at 1 because LV2 reserves 0
// for "no URID": the first URI gets 1 and sits in `noms[0]`, the second gets 2 and sits in
// `noms[1]`. The map and the vector must therefore grow together.
LV2_URID HoteLv2::Etat::urid (const std::string& uri)
{
    const auto trouve = uris.find (uri);
    if (trouve != uris.end())
        return trouve->second;
    const auto nouveau = static_cast<LV2_URID> (uris.size() + 1);
    uris.emplace (uri, nouveau);
    noms.push_back (uri);
    return nouveau;
}

float* HoteLv2::Etat::portDeControle (const char* symbole)
{
    const std::string s (symbole);
    return s == "freeWheeling" ? &roueLibre : s == "enabled" ? &actif : nullptr;
}

// Lilv calls this for port values while saving. The result points at the live port value, not at a
// copy, and is null for a symbol other than the two known ones.
const void* HoteLv2::Etat::lirePort (const char* symbole, void* poignee, uint32_t* taille, uint32_t* type)
{
    auto& e = *static_cast<Etat*> (poignee);
    *taille = sizeof (float);
    *type = e.urid (LV2_ATOM__Float);
    return e.portDeControle (symbole);
}

// Lilv calls this for the port values of a state being restored. The ports are connected to these
// same floats, so the plug-in sees a restored value at its next run; an unknown symbol, another
// size or another type is ignored.
void HoteLv2::Etat::ecrirePort (const char* symbole, void* poignee, const void* valeur, uint32_t taille, uint32_t type)
{
    auto& e = *static_cast<Etat*> (poignee);
    if (auto* port = e.portDeControle (symbole); port != nullptr && taille == sizeof (float) && type == e.urid (LV2_ATOM__Float))
        std::memcpy (port, valeur, sizeof (float));
}

// Walks the output of the block just run. Entries from earlier blocks stay in `annonces`, and when
// a parameter comes several times the last event wins.
void HoteLv2::Etat::lireAnnonces()
{
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomeSortie);
    // `traiter` labels the buffer as a Chunk before each run, so any type but Sequence means that
    // there are no events to walk.
    if (sequence->atom.type != urid (LV2_ATOM__Sequence))
        return;
    const std::string prefixe = uriPlugin + ":";
    LV2_ATOM_SEQUENCE_FOREACH (sequence, evenement)
    {
        if (evenement->body.type != urid (LV2_ATOM__Object))
            continue;
        const auto* objet = reinterpret_cast<const LV2_Atom_Object*> (&evenement->body);
        if (objet->body.otype != urid (LV2_PATCH__Set))
            continue;
        const LV2_Atom* propriete = nullptr;
        const LV2_Atom* valeur = nullptr;
        // The final 0 ends the list of keys. A key that the object lacks leaves its pointer null,
        // hence the checks below.
        lv2_atom_object_get (objet, urid (LV2_PATCH__property), &propriete, urid (LV2_PATCH__value), &valeur, 0);
        if (propriete == nullptr || valeur == nullptr || propriete->type != urid (LV2_ATOM__URID)
            || valeur->type != urid (LV2_ATOM__Float))
            continue;
        const std::string nom = demapper (this, reinterpret_cast<const LV2_Atom_URID*> (propriete)->body);
        // Searching backwards from position 0 is a starts-with test. For the plug-in URI `urn:a`,
        // `urn:a:volume` becomes `volume`, while a property outside the prefix keeps its whole
        // URI.
        const auto id = nom.rfind (prefixe, 0) == 0 ? nom.substr (prefixe.size()) : nom;
        annonces[id] = reinterpret_cast<const LV2_Atom_Float*> (valeur)->body;
    }
}

HoteLv2::Etat::Etat (const std::string& dossierBundle, const std::string& uri, double taux, int blocMax)
    : uriPlugin (uri), blocMaximal (blocMax), tauxFlottant (static_cast<float> (taux))
{
    monde = lilv_world_new();
    // The trailing slash makes the URI name a directory, as a bundle URI must.
    auto* bundle = lilv_new_file_uri (monde, nullptr, (dossierBundle + "/").c_str());
    lilv_world_load_bundle (monde, bundle);
    lilv_node_free (bundle);

    auto* noeud = lilv_new_uri (monde, uri.c_str());
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (monde), noeud);
    lilv_node_free (noeud);
    if (plugin == nullptr)
        return;

    carte = { this, &Etat::mapper };
    fonctionCarte = { LV2_URID__map, &carte };
    demappe = { this, &Etat::demapper };
    fonctionDemappe = { LV2_URID__unmap, &demappe };
    const auto entier = urid (LV2_ATOM__Int);
    // Each entry holds the address of its value, which is why the block size and the float sample
    // rate are members and not locals. The zeroed entry ends the array, as the null pointer ends
    // `fonctions`.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), entier, &blocMaximal },
        { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), entier, &blocMaximal },
        { LV2_OPTIONS_INSTANCE, 0, urid ("http://lv2plug.in/ns/lv2core#sampleRate"), sizeof (float), urid (LV2_ATOM__Float),
          &tauxFlottant },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    fonctionOptions = { LV2_OPTIONS__options, options.data() };
    fonctionBornee = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    fonctions = { &fonctionCarte, &fonctionDemappe, &fonctionOptions, &fonctionBornee, nullptr };
    // The forge looks up its atom types through `carte` at this point, so the map must already be
    // filled in.
    lv2_atom_forge_init (&forge, &carte);

    instance = lilv_plugin_instantiate (plugin, taux, fonctions.data());
    if (instance == nullptr)
        return;

    // Inputs are ports 0 and 1, outputs 2 and 3: channel 1 connects ports 1 and 3. The vectors get
    // their full size before being connected and are not resized afterwards, as that could move
    // the samples away from the addresses the plug-in holds.
    for (int c = 0; c < 2; ++c)
    {
        entrees[c].assign (static_cast<size_t> (blocMax), 0.0f);
        sorties[c].assign (static_cast<size_t> (blocMax), 0.0f);
        lilv_instance_connect_port (instance, static_cast<uint32_t> (c), entrees[c].data());
        lilv_instance_connect_port (instance, static_cast<uint32_t> (2 + c), sorties[c].data());
    }
    lilv_instance_connect_port (instance, 4, atomeEntree);
    lilv_instance_connect_port (instance, 5, atomeSortie);
    lilv_instance_connect_port (instance, 6, &sortieLatence);
    lilv_instance_connect_port (instance, 7, &roueLibre);
    lilv_instance_connect_port (instance, 8, &actif);
    lilv_instance_activate (instance);
}

HoteLv2::Etat::~Etat()
{
    // The instance is shut down before the world, which owns the plug-in description it was made
    // from.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (monde);
}

HoteLv2::HoteLv2 (const std::string& dossierBundle, const std::string& uri, double taux, int blocMax)
    : etat (std::make_unique<Etat> (dossierBundle, uri, taux, blocMax))
{
}

HoteLv2::~HoteLv2() = default;

bool HoteLv2::pret() const
{
    return etat->instance != nullptr;
}

float HoteLv2::latence() const
{
    return etat->sortieLatence;
}

std::map<std::string, float> HoteLv2::valeursAnnoncees() const
{
    return etat->annonces;
}

// Lilv collects the plug-in's own state through the state extension and the port values through
// `lirePort`. The text is empty when no state could be made or written out.
std::string HoteLv2::sauverEtat() const
{
    auto& e = *etat;
    auto* sauve = lilv_state_new_from_instance (e.plugin, e.instance, &e.carte, nullptr, nullptr, nullptr, nullptr,
                                                &Etat::lirePort, &e, 0, e.fonctions.data());
    if (sauve == nullptr)
        return {};
    std::string texte;
    if (char* turtle = lilv_state_to_string (e.monde, &e.carte, &e.demappe, sauve, "urn:essai:quorvane:etat", nullptr))
    {
        texte = turtle;
        lilv_free (turtle);
    }
    lilv_state_free (sauve);
    return texte;
}

bool HoteLv2::restaurerEtat (const std::string& texte)
{
    auto& e = *etat;
    auto* lu = lilv_state_new_from_string (e.monde, &e.carte, texte.c_str());
    if (lu == nullptr)
        return false;
    // Restoring takes the same URID map as saving, so the types that `ecrirePort` compares come
    // from one table.
    lilv_state_restore (lu, e.instance, &Etat::ecrirePort, &e, 0, e.fonctions.data());
    lilv_state_free (lu);
    return true;
}

// The URID is resolved now, but the plug-in hears of the change only at the next `traiter`. Two
// calls for one parameter send two messages, in order.
void HoteLv2::regler (const std::string& parametre, float valeur)
{
    auto& e = *etat;
    e.enAttente.emplace_back (e.urid (e.uriPlugin + ":" + parametre), valeur);
}

// The input sequence is rebuilt for each block, even with nothing waiting, so that the previous
// block's changes are not delivered twice. All changes carry frame time 0 and so apply from the
// first sample.
void HoteLv2::traiter (float* gauche, float* droite, int n)
{
    auto& e = *etat;
    lv2_atom_forge_set_buffer (&e.forge, e.atomeEntree, sizeof (e.atomeEntree));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&e.forge, &sequence, 0);
    for (const auto& [propriete, valeur] : e.enAttente)
    {
        LV2_Atom_Forge_Frame objet;
        lv2_atom_forge_frame_time (&e.forge, 0);
        lv2_atom_forge_object (&e.forge, &objet, 0, e.urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&e.forge, e.urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&e.forge, propriete);
        lv2_atom_forge_key (&e.forge, e.urid (LV2_PATCH__value));
        lv2_atom_forge_float (&e.forge, valeur);
        lv2_atom_forge_pop (&e.forge, &objet);
    }
    lv2_atom_forge_pop (&e.forge, &sequence);
    e.enAttente.clear();

    // Before a run, the output atom's size tells the plug-in how much room it has: 16384 bytes
    // less the 8-byte header, so 16376. The plug-in overwrites the header with its own, so both
    // fields are set again for each block.
    auto* sortie = reinterpret_cast<LV2_Atom*> (e.atomeSortie);
    sortie->size = sizeof (e.atomeSortie) - sizeof (LV2_Atom);
    sortie->type = e.urid (LV2_ATOM__Chunk);

    // The plug-in stays connected to its own buffers, so the caller's samples are copied in and
    // out; `n` above `blocMax` would overrun them.
    std::memcpy (e.entrees[0].data(), gauche, sizeof (float) * static_cast<size_t> (n));
    std::memcpy (e.entrees[1].data(), droite, sizeof (float) * static_cast<size_t> (n));
    lilv_instance_run (e.instance, static_cast<uint32_t> (n));
    e.lireAnnonces();
    std::memcpy (gauche, e.sorties[0].data(), sizeof (float) * static_cast<size_t> (n));
    std::memcpy (droite, e.sorties[1].data(), sizeof (float) * static_cast<size_t> (n));
}

std::vector<std::string> HoteLv2::parametresInscriptibles() const
{
    std::vector<std::string> ids;
    auto* inscriptible = lilv_new_uri (etat->monde, LV2_PATCH__writable);
    auto* valeurs = lilv_plugin_get_value (etat->plugin, inscriptible);
    const std::string prefixe = etat->uriPlugin + ":";
    LILV_FOREACH (nodes, i, valeurs)
    {
        const std::string u = lilv_node_as_uri (lilv_nodes_get (valeurs, i));
        ids.push_back (u.rfind (prefixe, 0) == 0 ? u.substr (prefixe.size()) : u);
    }
    lilv_nodes_free (valeurs);
    lilv_node_free (inscriptible);
    return ids;
}

} // namespace essai
