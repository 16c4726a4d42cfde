/*
 * Checks how a track is assigned to an instrument family, first from its name alone, then from its
 * name and measured spectrum together. Two tables drive these tests: in the first the earliest
 * matching rule decides, in the second the sound can overrule a doubtful name or stand in for one
 * that says nothing. The remaining tests fix the numbering behind the instrument choices and a
 * separate detector for hats and cymbals.
 */
#include "analysis/Familles.h"

#include <gtest/gtest.h>

#include <string>

using melvorn::mixauto::Famille;

namespace
{

struct CasNom
{
    const char* nom;
    Famille attendue;
};

// Rule order matters where a name fits several families: Bass DI is Basse, yet Bass Drum is
// Batterie and Sub Bass is Sub. Some short words must stand alone, so Rim matches and Trim does
// not; the bytes of an accented letter do not count as letters here, so an accented e before rim
// still matches.
const CasNom CAS_NOMS[] = {
    { "Kick In", Famille::Kick },
    { "BD 1", Famille::Kick },
    { "Abd", Famille::Inconnue },
    { "Snare Top", Famille::CaisseClaire },
    { "Rim", Famille::CaisseClaire },
    { "Snare rim", Famille::CaisseClaire },
    { "Perc-Rim", Famille::CaisseClaire },
    { "Trim", Famille::Inconnue },
    { "\xc3\xa9rim", Famille::CaisseClaire },
    { "Drum Bus", Famille::Bus },
    { "Bass Drum", Famille::Batterie },
    { "Hi Hat", Famille::Charley },
    { "Shaker", Famille::Charley },
    { "Sub Bass", Famille::Sub },
    { "808", Famille::Sub },
    { "Bass DI", Famille::Basse },
    { "Lead Vox", Famille::Voix },
    { "Backing Vocals", Famille::Choeurs },
    { "Trap Beat", Famille::Voix },
    { "Riser", Famille::Effets },
    { "Strings", Famille::Accords },
    { "Guitar", Famille::Lead },
    { "Stack", Famille::Bus },
    { "Master", Famille::Bus },
    { "Out 1", Famille::Bus },
    { "OUT1 L", Famille::Bus },
    { "Outro", Famille::Inconnue },
    { "", Famille::Inconnue },
    { "Ch\xc5\x93ur", Famille::Choeurs },
    { "Choeur", Famille::Choeurs },
    // Only A-Z are lower-cased: the capital ligature stays and the name is not recognised.
    { "CH\xc5\x92UR", Famille::Inconnue },
};

} // namespace

TEST (Familles, LeNomDonneLaFamilleDeLaPremiereRegleQuiConvient)
{
    for (const auto& cas : CAS_NOMS)
        EXPECT_EQ (melvorn::mixauto::familleDuNom (cas.nom), cas.attendue) << '"' << cas.nom << '"';
}

namespace
{

struct CasSon
{
    const char* nom;
    bool valide;
    bool spectreValide;
    double bandes[6];
    Famille attendue;
};

// Basses at -12 keeps the name Kick, -12.001 makes it doubtful. The sound then decides: Presence
// at -4 is over the -5 limit and gives Charley, while -6 with Aigus at -9 passes neither limit and
// gives Inconnue. A Sub of exactly -3 is not enough for Sub and falls to Basse.
const CasSon CAS_SONS[] = {
    // A kick without low end is doubtful; its top decides.
    { "Kick", true, true, { -20, -15, -10, -5, -6, -9 }, Famille::Inconnue },
    { "Kick", true, true, { -20, -15, -10, -5, -4, -9 }, Famille::Charley },
    { "Kick", true, true, { -20, -12, -10, -5, -4, -9 }, Famille::Kick },
    { "Kick", true, true, { -20, -12.001, -10, -5, -4, -9 }, Famille::Charley },
    // Hats without top end are doubtful.
    { "Hats", true, true, { -2, -20, -20, -5, -15, -20 }, Famille::Charley },
    { "Hats", true, true, { -2, -20, -20, -5, -15.001, -20 }, Famille::Sub },
    // Strict thresholds of the decision from the sound.
    { "Audio 7", true, true, { -2, -20, -20, -20, -20, -20 }, Famille::Sub },
    { "Audio 7", true, true, { -3, -20, -20, -20, -20, -20 }, Famille::Basse },
    { "Audio 7", true, true, { -5, -3.999, -20, -20, -20, -20 }, Famille::Basse },
    { "Audio 7", true, true, { -5, -4, -20, -20, -5, -8 }, Famille::Inconnue },
    { "Audio 7", true, true, { -5, -4, -20, -20, -4.999, -8 }, Famille::Charley },
    { "Audio 7", true, true, { -5, -4, -20, -20, -5, -7.999 }, Famille::Charley },
    // A family that the name states clearly is kept whatever the sound.
    { "Pad", true, true, { -2, -2, -20, -20, -1, -1 }, Famille::Accords },
    { "Drum Bus", true, true, { -2, -2, -20, -20, -1, -1 }, Famille::Bus },
    // Without a usable snapshot the name's family stands, Inconnue included.
    { "Audio 7", false, true, { -2, -20, -20, -20, -20, -20 }, Famille::Inconnue },
    { "Audio 7", true, false, { -2, -20, -20, -20, -20, -20 }, Famille::Inconnue },
    { "Kick", false, true, { -40, -40, -20, -20, -1, -1 }, Famille::Kick },
};

} // namespace

TEST (Familles, LeSonCorrigeUnNomDouteuxAuxSeuilsStricts)
{
    for (const auto& cas : CAS_SONS)
    {
        melvorn::Mesures m;
        m.valide = cas.valide;
        // An invalid snapshot keeps the default lufs, so a level is set just for the valid rows.
        m.lufs = cas.valide ? -18.0 : m.lufs;
        m.spectreValide = cas.spectreValide;
        for (int i = 0; i < 6; ++i)
            m.bandes[i] = cas.bandes[i];

        EXPECT_EQ (melvorn::mixauto::familleDeLaPiste (cas.nom, m), cas.attendue)
            << cas.nom << " Sub " << cas.bandes[0] << " Basses " << cas.bandes[1] << " Presence "
            << cas.bandes[4] << " Aigus " << cas.bandes[5];
    }
}

TEST (Familles, LesChoixDeLInstrumentMenentAuxFamilles)
{
    // choix counts from 1, the tables from 0. The fourth choice maps to 10, which shifts the
    // following ones, and 11 has no choice, so renumbering Famille breaks these expectations.
    const int attendus[12] = { 0, 1, 2, 10, 3, 4, 5, 6, 7, 8, 9, 12 };
    for (int choix = 1; choix <= 12; ++choix)
        EXPECT_EQ (static_cast<int> (melvorn::mixauto::CHOIX_FAMILLE[choix - 1]), attendus[choix - 1]) << choix;

    // NOMS_FAMILLE is indexed by the enum value, so its order must follow Famille and not the
    // order of the choices.
    EXPECT_EQ (std::string (melvorn::mixauto::NOMS_FAMILLE[static_cast<int> (Famille::Choeurs)]), "Ch\xc5\x93urs");
    EXPECT_EQ (std::string (melvorn::mixauto::NOMS_FAMILLE[static_cast<int> (Famille::Batterie)]), "Batterie");
}

TEST (Familles, SeulsLesCharleysEtCymbalesSontReconnusCommeTels)
{
    // Capitals are accepted, while other percussion such as Conga is refused.
    EXPECT_TRUE (melvorn::mixauto::charleyOuCymbale ("Shaker"));
    EXPECT_TRUE (melvorn::mixauto::charleyOuCymbale ("OH CRASH"));
    EXPECT_FALSE (melvorn::mixauto::charleyOuCymbale ("Conga"));
    EXPECT_FALSE (melvorn::mixauto::charleyOuCymbale ("Tamb"));
}
