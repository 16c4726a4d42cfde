/*
 * Checks the table of seven bands against a real processor, so that an id in the table cannot
 * drift from the parameter it names. The `genre` of a band decides which ids it carries: 0 has a
 * frequency and a slope, 1 a frequency and a gain, 2 a frequency, gain, Q, dynamics and threshold.
 */
#include "editor/Points.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

using quorvane::POINTS;

TEST (Points, SevenBandsWhoseIdsNameTheirParametersByKind)
{
    QuorvaneProcessor processeur;
    // The null test comes first, so an absent id counts as not existing and is never looked up.
    const auto existe = [&] (const char* id) { return id != nullptr && processeur.parametres.getParameter (id) != nullptr; };

    const char* const noms[] = { "Low Cut", "Low Shelf", "Bell 1", "Bell 2", "Bell 3", "High Shelf", "High Cut" };
    const char* const etiquettes[] = { "LC", "L", "1", "2", "3", "H", "HC" };
    const int genres[] = { 0, 1, 2, 2, 2, 1, 0 };

    // The expected arrays are read with the same index, so they must have an entry for each band
    // in `POINTS`.
    for (size_t i = 0; i < POINTS.size(); ++i)
    {
        const auto& p = POINTS[i];
        EXPECT_STREQ (p.nom, noms[i]);
        EXPECT_STREQ (p.etiquette, etiquettes[i]);
        EXPECT_EQ (p.genre, genres[i]) << i;
        EXPECT_TRUE (existe (p.idFreq)) << i;
        // Comparing two booleans checks both directions: a band that needs the parameter has it,
        // and one that does not need it has none.
        EXPECT_EQ (existe (p.idGain), p.genre != 0) << i;
        EXPECT_EQ (existe (p.idQ), p.genre == 2) << i;
        EXPECT_EQ (existe (p.idPente), p.genre == 0) << i;
        EXPECT_EQ (existe (p.idDyn), p.genre == 2) << i;
        EXPECT_EQ (existe (p.idSeuil), p.genre == 2) << i;
        // An unused id must be null itself; a misspelt id would also fail the lookup and pass the
        // check above.
        EXPECT_EQ (p.idGain == nullptr, p.genre == 0) << i;
        EXPECT_EQ (p.idQ == nullptr, p.genre != 2) << i;
    }

    EXPECT_STREQ (POINTS[0].idFreq, "coupeBas");
    EXPECT_STREQ (POINTS[6].idPente, "penteHaut");
    EXPECT_STREQ (POINTS[4].idSeuil, "cloche3Seuil");
    // Accents are written as UTF-8 bytes, so both sides are decoded with `fromUTF8` before
    // comparing.
    EXPECT_EQ (juce::String::fromUTF8 (POINTS[3].aide),
               juce::String::fromUTF8 ("Bell : monte ou creuse une zone autour de cette fr\xc3\xa9quence. "
                                       "Q : la largeur (petit = large, grand = \xc3\xa9troit)."));
    EXPECT_EQ (juce::String::fromUTF8 (POINTS[6].aide),
               juce::String::fromUTF8 ("High Cut : coupe l'aigu au-dessus de cette fr\xc3\xa9quence "
                                       "(souffle, duret\xc3\xa9, son plus lointain)."));
}
