/*
 * Checks the plugin window from both of its sides: what the user does to it and what the host does
 * to its parameters. Most tests share a fixture that builds a fresh processor with a window over
 * it, act through mouse releases or parameter writes, then read the window's fields or a journal
 * of the gestures sent to the host. Pills, dimming, meter and status text follow outside changes
 * only at a timer tick, so the tests call timerCallback by hand and can count ticks exactly. A
 * choice of band or a click on a pill refreshes its controls at once, with no tick.
 */
#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Pilule.h"
#include "editor/PluginEditor.h"
#include "editor/Points.h"
#include "editor/VuReduction.h"
#include "helpers/Editeur.h"
#include "helpers/JournalHote.h"
#include "helpers/Rendu.h"
#include "helpers/Souris.h"
#include "processor/OutilsProcesseur.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using essai::regler;
using quorvane::POINTS;

namespace
{

// The help texts hold accents, and a juce::String built from a plain char pointer expects ASCII,
// so they are decoded as UTF-8 explicitly.
juce::String utf8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

class Fenetre : public ::testing::Test
{
protected:
    // Every window sets the palette from the system; the other tests find it as they left it.
    essai::AvecPalette garde { *quorvane::paletteActuelle };
    // Member order matters: the window is built on p and destroyed before it, and the palette is
    // given back last, once no window is left.
    QuorvaneProcessor p;
    std::unique_ptr<QuorvaneEditor> e = std::make_unique<QuorvaneEditor> (p);

    // A release in the middle of `c`, as the mouse gives it.
    static void cliquer (juce::Component& c)
    {
        // The release goes directly to the component, so even a hidden or covered one receives it;
        // a test below relies on that.
        c.mouseUp (essai::souris (c, c.getLocalBounds().getCentre().toFloat()));
    }

    float valeur (const char* id) const { return p.parametres.getRawParameterValue (id)->load(); }

    // Null when the chosen band has no parameter for that knob, so a caller must allow for null
    // before making a string of it.
    const char* idDe (const QuorvaneEditor::Bouton& b) const { return b.idParametre; }

    int pilulesChoisies() const
    {
        // Counting the lit pills, besides testing the expected one, catches an earlier band left
        // lit after a change.
        int n = 0;
        for (const auto& q : e->pilulesPoints)
            n += q->choisie ? 1 : 0;
        return n;
    }
};

// Every placed rectangle of the window, by name.
std::vector<std::pair<std::string, juce::Rectangle<int>>> places (QuorvaneEditor& e)
{
    // The order here must stay that of PLACES, since the two vectors are compared position by
    // position. The names are part of the comparison and tell which rectangle moved when it fails.
    std::vector<std::pair<std::string, juce::Rectangle<int>>> r {
        { "zoneEntete", e.zoneEntete },
        { "zoneEcran", e.zoneEcran },
        { "zonePoint", e.zonePoint },
        { "zoneComp", e.zoneComp },
        { "zoneSortie", e.zoneSortie },
        { "zoneDynamique", e.zoneDynamique },
        { "ecran", e.ecran->getBounds() },
        { "piluleLineaire", e.piluleLineaire->getBounds() },
        { "piluleZeroLatence", e.piluleZeroLatence->getBounds() },
        { "boutonAuto", e.boutonAuto->getBounds() },
        { "choixInstrument", e.choixInstrument.getBounds() },
        { "boutonVolume", e.boutonVolume->getBounds() },
        { "boutonPan", e.boutonPan->getBounds() },
        { "boutonFreq", e.boutonFreq->getBounds() },
        { "boutonGain", e.boutonGain->getBounds() },
        { "boutonQ", e.boutonQ->getBounds() },
        { "pilulePente", e.pilulePente->getBounds() },
        { "piluleDynamique", e.piluleDynamique->getBounds() },
        { "boutonSeuil", e.boutonSeuil->getBounds() },
        { "piluleComp", e.piluleComp->getBounds() },
        { "vuReduction", e.vuReduction->getBounds() },
        { "boutonCompSeuil", e.boutonCompSeuil->getBounds() },
        { "boutonCompRatio", e.boutonCompRatio->getBounds() },
        { "boutonCompAttaque", e.boutonCompAttaque->getBounds() },
        { "boutonCompRelache", e.boutonCompRelache->getBounds() },
        { "boutonCompGain", e.boutonCompGain->getBounds() },
        { "boutonCompMix", e.boutonCompMix->getBounds() },
    };
    // The seven band pills come last, as they do in PLACES, and are numbered from 0 like the
    // bands.
    for (size_t i = 0; i < e.pilulesPoints.size(); ++i)
        r.emplace_back ("pilule " + std::to_string (i), e.pilulesPoints[i]->getBounds());
    return r;
}

// Rectangles are x, y, width, height in window coordinates. Across the 1040 pixels, 16 + 1008
// leaves a margin of 16 on the right; zonePoint ends at 864 and zoneSortie starts 10 further, at
// 874, to end at the same 1024. Band pills step by 88 (82 wide, 6 apart) and their rows by 38.
// pilulePente overlaps boutonQ, which is allowed because no band shows both.
const std::vector<std::pair<std::string, juce::Rectangle<int>>> PLACES {
    { "zoneEntete", { 16, 10, 1008, 40 } },
    { "zoneEcran", { 16, 56, 1008, 352 } },
    { "zonePoint", { 16, 418, 848, 146 } },
    { "zoneComp", { 16, 574, 848, 146 } },
    { "zoneSortie", { 874, 418, 150, 302 } },
    { "zoneDynamique", { 668, 430, 72, 122 } },
    { "ecran", { 16, 56, 1008, 352 } },
    { "piluleLineaire", { 902, 15, 120, 30 } },
    { "piluleZeroLatence", { 772, 15, 120, 30 } },
    { "boutonAuto", { 602, 15, 152, 30 } },
    { "choixInstrument", { 402, 15, 186, 30 } },
    { "boutonVolume", { 889, 416, 120, 122 } },
    { "boutonPan", { 889, 544, 120, 122 } },
    { "boutonFreq", { 392, 430, 92, 122 } },
    { "boutonGain", { 484, 430, 92, 122 } },
    { "boutonQ", { 576, 430, 92, 122 } },
    { "pilulePente", { 570, 476, 104, 30 } },
    { "piluleDynamique", { 673, 477, 62, 28 } },
    { "boutonSeuil", { 740, 430, 92, 122 } },
    { "piluleComp", { 118, 586, 64, 28 } },
    { "vuReduction", { 782, 586, 66, 122 } },
    { "boutonCompSeuil", { 196, 586, 96, 122 } },
    { "boutonCompRatio", { 292, 586, 96, 122 } },
    { "boutonCompAttaque", { 388, 586, 96, 122 } },
    { "boutonCompRelache", { 484, 586, 96, 122 } },
    { "boutonCompGain", { 580, 586, 96, 122 } },
    { "boutonCompMix", { 676, 586, 96, 122 } },
    { "pilule 0", { 35, 430, 82, 30 } },
    { "pilule 1", { 123, 430, 82, 30 } },
    { "pilule 2", { 211, 430, 82, 30 } },
    { "pilule 3", { 299, 430, 82, 30 } },
    { "pilule 4", { 35, 468, 82, 30 } },
    { "pilule 5", { 123, 468, 82, 30 } },
    { "pilule 6", { 211, 468, 82, 30 } },
};

} // namespace

TEST (FenetreProcesseur, TheProcessorOpensThisWindow)
{
    // This test does not use the fixture, so it has to protect the shared palette itself.
    essai::AvecPalette garde { *quorvane::paletteActuelle };
    QuorvaneProcessor p;
    EXPECT_TRUE (p.hasEditor());
    // createEditor hands the window over to its caller, hence the unique_ptr; it must go before p,
    // which it refers to.
    std::unique_ptr<juce::AudioProcessorEditor> editeur (p.createEditor());
    auto* fenetre = dynamic_cast<QuorvaneEditor*> (editeur.get());
    ASSERT_NE (fenetre, nullptr);
    EXPECT_EQ (&fenetre->processeur, &p);
    EXPECT_EQ (fenetre->getWidth(), 1040);
    EXPECT_EQ (fenetre->getHeight(), 776);
    EXPECT_FALSE (fenetre->isResizable());
}

TEST_F (Fenetre, EveryRectangleOfTheLayoutOnceAndAfterASecondLayout)
{
    // The first round reads the layout left by the constructor, the second the one made by an
    // explicit resized. A layout that built on its own earlier positions would drift between the
    // two.
    for (int tour = 0; tour < 2; ++tour)
    {
        EXPECT_EQ (places (*e), PLACES) << "layout " << tour;
        e->resized();
    }

    // The same after the band changes, which lays the window out again.
    e->choisirPoint (0);
    // Band 0 swaps the gain and Q knobs for the slope pill, and band 2 swaps them back. Hidden
    // controls are compared too, so they must keep their places while out of sight.
    e->choisirPoint (2);
    EXPECT_EQ (places (*e), PLACES);
}

TEST_F (Fenetre, ChildrenAreStackedInTheOrderOfConstruction)
{
    // Child order is also painting order: a later child is drawn over an earlier one and gets the
    // mouse first. Moving a construction step therefore changes what covers what.
    std::vector<juce::Component*> attendus { e->ecran.get(), e->boutonFreq.get(), e->boutonGain.get(), e->boutonQ.get(),
                                             e->boutonVolume.get(), e->boutonPan.get() };
    for (const auto& q : e->pilulesPoints)
        attendus.push_back (q.get());
    // The list type is spelled out because the elements are pointers to different classes, from
    // which no common type can be deduced.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             e->pilulePente.get(), e->piluleDynamique.get(), e->boutonSeuil.get(), e->boutonAuto.get(), &e->choixInstrument,
             e->piluleZeroLatence.get(), e->piluleLineaire.get(), e->piluleComp.get(), e->boutonCompSeuil.get(),
             e->boutonCompRatio.get(), e->boutonCompAttaque.get(), e->boutonCompRelache.get(), e->boutonCompGain.get(),
             e->boutonCompMix.get(), e->vuReduction.get() })
        attendus.push_back (c);

    std::vector<juce::Component*> enfants;
    // bulles is left out because JUCE keeps an always-on-top child above its siblings whenever it
    // was added, so its index says nothing about construction order. It is checked separately
    // below.
    for (auto* c : e->getChildren())
        if (c != &e->bulles)
            enfants.push_back (c);
    EXPECT_EQ (enfants, attendus);
    EXPECT_TRUE (e->bulles.isAlwaysOnTop());
    EXPECT_EQ (e->bulles.getParentComponent(), e.get());
}

TEST_F (Fenetre, AfterConstructionBell1IsShownWithItsKnobsAndTheTimerRuns)
{
    // Band indexes start at 0 with the low cut, so index 2 is the first bell, the band a new
    // window opens on.
    EXPECT_EQ (e->pointChoisi, 2);
    EXPECT_EQ (e->ecran->selection, 2);
    EXPECT_TRUE (e->pilulesPoints[2]->choisie);
    EXPECT_EQ (pilulesChoisies(), 1);
    EXPECT_STREQ (idDe (*e->boutonFreq), "cloche1Freq");
    EXPECT_STREQ (idDe (*e->boutonGain), "cloche1Gain");
    EXPECT_STREQ (idDe (*e->boutonQ), "cloche1Q");
    EXPECT_STREQ (idDe (*e->boutonSeuil), "cloche1Seuil");
    EXPECT_TRUE (e->piluleDynamique->isVisible());
    EXPECT_TRUE (e->boutonSeuil->isVisible());
    EXPECT_FALSE (e->pilulePente->isVisible());
    // etatDynamique is 0 for off, 1 for on and -1 when the band has no such switch.
    EXPECT_EQ (e->etatDynamique, 0);
    EXPECT_EQ (e->piluleDynamique->texte, "OFF");
    // JUCE stores a component's alpha in eight bits: 0.35 becomes 89 / 255, about 0.349. The
    // tolerance absorbs that step, and an exact comparison would fail.
    EXPECT_NEAR (e->boutonSeuil->getAlpha(), 0.35f, 0.005f);

    EXPECT_EQ (e->etatComp, 0);
    EXPECT_EQ (e->piluleComp->texte, "OFF");
    EXPECT_FALSE (e->piluleComp->choisie);
    EXPECT_NEAR (e->boutonCompMix->getAlpha(), 0.35f, 0.005f);
    EXPECT_NEAR (e->vuReduction->getAlpha(), 0.35f, 0.005f);
    EXPECT_TRUE (e->piluleZeroLatence->choisie);
    EXPECT_FALSE (e->piluleLineaire->choisie);

    EXPECT_STREQ (idDe (*e->boutonVolume), "volume");
    EXPECT_STREQ (idDe (*e->boutonPan), "pan");
    EXPECT_STREQ (idDe (*e->boutonCompSeuil), "compSeuil");
    EXPECT_STREQ (idDe (*e->boutonCompRatio), "compRatio");
    EXPECT_STREQ (idDe (*e->boutonCompAttaque), "compAttaque");
    EXPECT_STREQ (idDe (*e->boutonCompRelache), "compRelache");
    EXPECT_STREQ (idDe (*e->boutonCompGain), "compGain");
    EXPECT_STREQ (idDe (*e->boutonCompMix), "compMix");

    const std::pair<QuorvaneEditor::Bouton*, const char*> titres[] = {
        { e->boutonFreq.get(), "FREQ" },         { e->boutonGain.get(), "GAIN" },       { e->boutonQ.get(), "Q" },
        { e->boutonVolume.get(), "VOLUME" },     { e->boutonPan.get(), "PAN" },         { e->boutonSeuil.get(), "THRESHOLD" },
        { e->boutonCompSeuil.get(), "THRESHOLD" }, { e->boutonCompRatio.get(), "RATIO" }, { e->boutonCompAttaque.get(), "ATTACK" },
        { e->boutonCompRelache.get(), "RELEASE" }, { e->boutonCompGain.get(), "MAKE-UP" }, { e->boutonCompMix.get(), "MIX" },
    };
    for (const auto& [bouton, titre] : titres)
        EXPECT_EQ (bouton->titre, titre);
    EXPECT_EQ (e->piluleZeroLatence->texte, "Zero Latency");
    EXPECT_EQ (e->piluleLineaire->texte, "Linear Phase");

    // The timer ticks on its own: about six ticks in 200 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    // The lower bound is a single tick because a busy machine may deliver late. The upper bound
    // catches a timer set much too fast.
    EXPECT_GE (e->tours, 1);
    EXPECT_LE (e->tours, 7);
}

TEST_F (Fenetre, TooltipsAreTheFrenchHelpTextsAndTheBandKnobsHaveNone)
{
    // SettableTooltipClient is the base common to knobs, pills, the chooser and the meter, which
    // lets one table hold them. Whole strings are compared, so any change of wording in the window
    // has to be repeated here.
    const std::pair<juce::SettableTooltipClient*, const char*> bulles[] = {
        { e->boutonVolume.get(), u8"Volume : le niveau de sortie de la piste, après l'EQ et le comp (c'est aussi ce que règle Keltrova quand il équilibre ton mix)." },
        { e->boutonPan.get(), u8"Pan : la place de la piste entre la gauche et la droite (C = au centre). Keltrova le règle aussi pendant le mix automatique." },
        { e->pilulePente.get(), u8"La pente du filtre : 12 dB/oct (doux) ou 24 dB/oct (raide)." },
        { e->piluleDynamique.get(), u8"Dynamic : la cloche n'agit que quand sa zone de fréquences dépasse le Threshold. Gain négatif : elle calme la zone seulement quand elle ressort ; Gain positif : elle la réveille seulement quand elle joue. Le Gain devient le maximum, atteint 10 dB au-dessus du Threshold." },
        { e->boutonSeuil.get(), u8"Threshold : le niveau de la zone de la cloche (en dBFS) à partir duquel elle agit, quand Dynamic est allumé. Tout le Gain est appliqué 10 dB au-dessus." },
        { e->boutonAuto.get(), u8"Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons d'après le son. Clique encore pour revenir aux réglages d'avant." },
        { &e->choixInstrument, u8"Instrument : dis à Quorvane ce qu'il y a sur cette piste (Kick, Snare, Bass, Vocal…). Le bouton AUTO et le mix automatique d'Keltrova s'en servent en priorité, avant le nom de la piste et le son. « Ne pas toucher » : le mix auto laisse cette piste telle quelle." },
        { e->piluleZeroLatence.get(), u8"Zero Latency : comme un égaliseur analogique, aucune latence. Le bon choix sur la plupart des pistes." },
        { e->piluleLineaire.get(), u8"Linear Phase : la même courbe, sans aucune rotation de phase (toutes les fréquences restent alignées). Idéal sur le master, les bus et les pistes doublées. Latence d'environ 170 ms, compensée par ton logiciel ; sur une coupe très raide dans le grave, un léger pré-écho avant les attaques." },
        { e->piluleComp.get(), u8"Comp On / Off : allume ou éteint le compresseur (éteint, il ne touche pas au son)." },
        { e->boutonCompSeuil.get(), u8"Threshold : le niveau à partir duquel le compresseur agit. Plus il est bas, plus le son est compressé." },
        { e->boutonCompRatio.get(), u8"Ratio : la force de la compression au-dessus du Threshold (2:1 doux, 4:1 net, 10:1 et plus : presque un limiteur)." },
        { e->boutonCompAttaque.get(), u8"Attack : la vitesse à laquelle il réagit. Court : il attrape les attaques. Long : il les laisse passer (plus de punch)." },
        { e->boutonCompRelache.get(), u8"Release : le temps qu'il met à relâcher quand le son redescend." },
        { e->boutonCompGain.get(), u8"Make-Up : remonte le niveau après la compression." },
        { e->boutonCompMix.get(), u8"Mix : le mélange du son compressé et du son d'origine (compression parallèle). 100 % = tout compressé." },
        { e->vuReduction.get(), u8"GR : de combien le compresseur baisse le son en ce moment (réduction de gain, en dB)." },
        { e->boutonFreq.get(), "" },
        { e->boutonGain.get(), "" },
        { e->boutonQ.get(), "" },
    };
    // The streamed text names the entry that differs; for the three band knobs it is empty, and so
    // must their tooltip be.
    for (const auto& [client, texte] : bulles)
        EXPECT_EQ (client->getTooltip(), utf8 (texte)) << texte;

    // Pills and POINTS share one index, so a band's caption and help must come from the entry with
    // its own number.
    for (size_t i = 0; i < POINTS.size(); ++i)
    {
        EXPECT_EQ (e->pilulesPoints[i]->texte, POINTS[i].nom);
        EXPECT_EQ (e->pilulesPoints[i]->getTooltip(), utf8 (POINTS[i].aide)) << i;
    }
}

TEST_F (Fenetre, TheChooserListsTheInstrumentChoicesAndFollowsTheParameterBothWays)
{
    // The parameter must really be a choice: its list of names is what the chooser is compared
    // with.
    auto* instrument = dynamic_cast<juce::AudioParameterChoice*> (p.parametres.getParameter ("instrument"));
    ASSERT_NE (instrument, nullptr);
    auto& choix = e->choixInstrument;
    ASSERT_EQ (choix.getNumItems(), 13);
    ASSERT_EQ (instrument->choices.size(), 13);
    EXPECT_EQ (choix.getItemText (0), "Instrument : Auto");
    for (int k = 0; k < 13; ++k)
    {
        // Item ids run one ahead of the indexes, because a JUCE ComboBox keeps id 0 for no
        // selection.
        EXPECT_EQ (choix.getItemId (k), k + 1);
        EXPECT_TRUE (choix.isItemEnabled (k + 1));
        // Item 0 is skipped here because the chooser gives it a longer caption, checked above, so
        // that the closed box tells what it is for.
        if (k > 0)
            EXPECT_EQ (choix.getItemText (k), instrument->choices[k]);
    }

    // The current choice is read from the box's text; the stored menu itself must carry no tick of
    // its own.
    for (juce::PopupMenu::MenuItemIterator i (*choix.getRootMenu()); i.next();)
        EXPECT_FALSE (i.getItem().isTicked) << i.getItem().text;
    EXPECT_EQ (choix.getText(), "Instrument : Auto");

    essai::JournalHote gestes (p);
    // The synchronous notification calls the listeners before returning, so the parameter and the
    // journal can be read on the next lines without running the message loop.
    choix.setSelectedItemIndex (12, juce::sendNotificationSync);
    EXPECT_EQ (instrument->getIndex(), 12);
    // The journal shows the value between the start and end of its gesture, on the 0 to 1 scale:
    // index 12 of 0 to 12 is written 1.
    EXPECT_EQ (gestes.de ("instrument"), "[ 1 ]");

    regler (p, "instrument", 5.0f);
    // The other direction needs no tick: the box follows the parameter as soon as it is set,
    // unlike the pills.
    EXPECT_EQ (choix.getText(), "Bass");
}

// One row of the band table: the index asked for, the index expected after clamping, then the
// parameter each knob must be bound to. A null id means that the band has no such control and that
// the knob must be hidden. pente tells whether the slope pill is shown.
struct Bande
{
    int demande;
    int choisi;
    const char* freq;
    const char* gain;
    const char* q;
    const char* seuil;
    bool pente;
};

TEST_F (Fenetre, ChoosingABandClampsItsIndexAndRebindsAndShowsItsControls)
{
    // The valid indexes are 0 to 6. The row for -1 ends on 0 and the one for 9 on 6, while the
    // smallest int checks that clamping does no arithmetic that could overflow. Asking for 0 right
    // after -1 also chooses the same band twice.
    const Bande bandes[] = {
        { -1, 0, "coupeBas", nullptr, nullptr, nullptr, true },
        { 0, 0, "coupeBas", nullptr, nullptr, nullptr, true },
        { 1, 1, "graveFreq", "graveGain", nullptr, nullptr, false },
        { 2, 2, "cloche1Freq", "cloche1Gain", "cloche1Q", "cloche1Seuil", false },
        { 3, 3, "cloche2Freq", "cloche2Gain", "cloche2Q", "cloche2Seuil", false },
        { 4, 4, "cloche3Freq", "cloche3Gain", "cloche3Q", "cloche3Seuil", false },
        { 5, 5, "aiguFreq", "aiguGain", nullptr, nullptr, false },
        { 6, 6, "coupeHaut", nullptr, nullptr, nullptr, true },
        { 9, 6, "coupeHaut", nullptr, nullptr, nullptr, true },
        { std::numeric_limits<int>::min(), 0, "coupeBas", nullptr, nullptr, nullptr, true },
    };

    for (const auto& b : bandes)
    {
        e->choisirPoint (b.demande);
        const auto cas = std::to_string (b.demande);
        EXPECT_EQ (e->pointChoisi, b.choisi) << cas;
        EXPECT_EQ (e->ecran->selection, b.choisi) << cas;
        EXPECT_TRUE (e->pilulesPoints[static_cast<size_t> (b.choisi)]->choisie) << cas;
        EXPECT_EQ (pilulesChoisies(), 1) << cas;

        // A null expectation matches only a null id. The id is tested before the string is built,
        // since making a std::string from a null pointer is undefined.
        const auto memeId = [] (const char* a, const char* attendu) { return attendu == nullptr ? a == nullptr : a != nullptr && std::string (a) == attendu; };
        EXPECT_TRUE (memeId (idDe (*e->boutonFreq), b.freq)) << cas;
        EXPECT_TRUE (memeId (idDe (*e->boutonGain), b.gain)) << cas;
        EXPECT_TRUE (memeId (idDe (*e->boutonQ), b.q)) << cas;
        EXPECT_TRUE (memeId (idDe (*e->boutonSeuil), b.seuil)) << cas;

        EXPECT_TRUE (e->boutonFreq->isVisible()) << cas;
        // Visibility must agree with the binding: a knob without a parameter left on screen would
        // turn and change nothing.
        EXPECT_EQ (e->boutonGain->isVisible(), b.gain != nullptr) << cas;
        EXPECT_EQ (e->boutonQ->isVisible(), b.q != nullptr) << cas;
        EXPECT_EQ (e->piluleDynamique->isVisible(), b.seuil != nullptr) << cas;
        EXPECT_EQ (e->boutonSeuil->isVisible(), b.seuil != nullptr) << cas;
        EXPECT_EQ (e->pilulePente->isVisible(), b.pente) << cas;
        // The switches are still off in a fresh processor, so a bell gives 0 and the other bands
        // give -1.
        EXPECT_EQ (e->etatDynamique, b.seuil != nullptr ? 0 : -1) << cas;
    }

    // The band knobs show the chosen band's values at once.
    regler (p, "graveFreq", 200.0f);
    e->choisirPoint (1);
    // No tick is called between the choice and this reading, so the value must have come with the
    // new binding.
    EXPECT_NEAR (e->boutonFreq->curseur.getValue(), 200.0, 0.5);
}

TEST_F (Fenetre, EveryPillActsThroughItsReleaseAsAHostGesture)
{
    essai::SurLeBureau bureau (*e);
    // The journal starts after the window is built, so it holds only what the clicks below send.
    essai::JournalHote gestes (p);

    // Band pills select their band, and touch no parameter.
    for (int i = 6; i >= 0; --i)
    {
        // Going down from 6 while band 2 is selected makes each click a real change of band, and
        // the loop ends on band 0.
        cliquer (*e->pilulesPoints[static_cast<size_t> (i)]);
        EXPECT_EQ (e->pointChoisi, i);
        EXPECT_EQ (pilulesChoisies(), 1);
    }
    // The band choice belongs to the window alone: it must not appear as automation in the host.
    EXPECT_EQ (gestes.nombre(), 0u);

    // Already at zero latency: the click is still sent, inside a gesture.
    cliquer (*e->piluleZeroLatence);
    EXPECT_EQ (gestes.de ("phase"), "[ 0 ]");
    cliquer (*e->piluleLineaire);
    // Entries add up within one parameter, so each expected string repeats the earlier ones and
    // ends with the newest.
    EXPECT_EQ (gestes.de ("phase"), "[ 0 ] [ 1 ]");
    EXPECT_TRUE (e->piluleLineaire->choisie);
    EXPECT_FALSE (e->piluleZeroLatence->choisie);
    cliquer (*e->piluleLineaire);
    // The two phase pills each send a fixed value, 0 or 1, rather than toggling, so a second click
    // on the lit one sends 1 again.
    EXPECT_EQ (gestes.de ("phase"), "[ 0 ] [ 1 ] [ 1 ]");

    // The slope of the selected cut, its caption at once.
    e->choisirPoint (6);
    // Band 6 is the high cut, so the one slope pill writes penteHaut here; for band 0 the same
    // pill stands for penteBas. Two clicks go from 0 to 1 and back.
    cliquer (*e->pilulePente);
    EXPECT_EQ (gestes.de ("penteHaut"), "[ 1 ]");
    EXPECT_EQ (e->pilulePente->texte, "24 dB/oct");
    cliquer (*e->pilulePente);
    EXPECT_EQ (gestes.de ("penteHaut"), "[ 1 ] [ 0 ]");
    EXPECT_EQ (e->pilulePente->texte, "12 dB/oct");
    // The other cut's slope must have stayed untouched, which would fail if the pill wrote to a
    // fixed parameter.
    EXPECT_EQ (gestes.de ("penteBas"), "");

    // The Dynamic switch of the selected bell.
    e->choisirPoint (3);
    // Band 3 is the second bell, hence cloche2Dyn. The caption, the lit state and the threshold's
    // alpha are read without a tick: the click itself must refresh them.
    cliquer (*e->piluleDynamique);
    EXPECT_EQ (gestes.de ("cloche2Dyn"), "[ 1 ]");
    EXPECT_EQ (e->piluleDynamique->texte, "ON");
    EXPECT_TRUE (e->piluleDynamique->choisie);
    EXPECT_NEAR (e->boutonSeuil->getAlpha(), 1.0f, 0.005f);

    // The compressor, its knobs brightened at once.
    cliquer (*e->piluleComp);
    EXPECT_EQ (gestes.de ("compActif"), "[ 1 ]");
    EXPECT_EQ (e->piluleComp->texte, "ON");
    EXPECT_EQ (e->etatComp, 1);
    EXPECT_NEAR (e->boutonCompSeuil->getAlpha(), 1.0f, 0.005f);
    EXPECT_NEAR (e->vuReduction->getAlpha(), 1.0f, 0.005f);
    cliquer (*e->piluleComp);
    EXPECT_EQ (gestes.de ("compActif"), "[ 1 ] [ 0 ]");
    EXPECT_NEAR (e->boutonCompSeuil->getAlpha(), 0.35f, 0.005f);

    // A release outside the pill does nothing.
    const auto avant = gestes.nombre();
    // The press is at (5, 5), inside the pill, and the release at x = -5, outside it. Sliding off
    // before letting go is how a user cancels a click, so no gesture may be sent.
    e->piluleComp->mouseUp (essai::souris (*e->piluleComp, { -5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 5.0f, 5.0f }));
    EXPECT_EQ (gestes.nombre(), avant);
}

// A switch snaps a host's halfway value to on, as the saved state restores it, so the toggle
// that follows turns it off.
TEST_F (Fenetre, AHalfwayValueFromTheHostReadsOnAndTheToggleTurnsItOff)
{
    essai::SurLeBureau bureau (*e);
    essai::JournalHote gestes (p);
    p.parametres.getParameter ("compActif")->setValueNotifyingHost (0.5f);
    // The host's write reaches the pill only at this tick.
    e->timerCallback();
    EXPECT_EQ (e->piluleComp->texte, "ON");
    // The journal is emptied so that what follows can come only from the click.
    gestes.vider();
    cliquer (*e->piluleComp);
    // Had 0.5 been read as off, the toggle would have sent 1 here and contradicted the ON just
    // shown.
    EXPECT_EQ (gestes.de ("compActif"), "[ 0 ]");
}

TEST_F (Fenetre, SwitchesOfABandWithoutThatParameterChangeNothingButStillRefresh)
{
    essai::SurLeBureau bureau (*e);
    essai::JournalHote gestes (p);

    // A shelf has no Dynamic switch, a bell no slope: hidden pills reached anyway act on nothing.
    e->choisirPoint (1);
    // A false state is planted on purpose: band 1 gives -1, so finding -1 again after the click
    // proves that the refresh ran even though there was no parameter to change.
    e->etatDynamique = 1;
    e->piluleDynamique->setVisible (true);
    cliquer (*e->piluleDynamique);
    EXPECT_EQ (e->etatDynamique, -1);

    e->choisirPoint (2);
    // The same idea with visibility: the pill is forced into view on a bell, and the click must
    // put it back out of sight.
    e->pilulePente->setVisible (true);
    cliquer (*e->pilulePente);
    EXPECT_FALSE (e->pilulePente->isVisible());

    // An empty journal also excludes a gesture opened and closed around nothing.
    EXPECT_EQ (gestes.nombre(), 0u);
}

TEST_F (Fenetre, TheMeterRisesAtOnceAndFallsByFourTenthsOfADecibelPerTick)
{
    // Writing to this value stands in for the audio side publishing its gain reduction; the window
    // reads it at each tick.
    auto& reduction = p.compresseur.reductionActuelle;
    auto& vu = *e->vuReduction;
    // The compressor has to be on, because with it off the meter heads for zero whatever was
    // published.
    regler (p, "compActif", 1.0f);

    reduction = 2.0f;
    e->timerCallback();
    EXPECT_FLOAT_EQ (vu.valeur, 2.0f);
    reduction = 9.0f;
    e->timerCallback();
    EXPECT_FLOAT_EQ (vu.valeur, 9.0f);

    reduction = 2.0f;
    // From 9, seventeen steps of 0.4 give 2.2. The eighteenth would give 1.8, below the published
    // 2, so the meter must stop on exactly 2 instead.
    for (int tick = 1; tick <= 17; ++tick)
    {
        e->timerCallback();
        // The steps are subtracted one by one in float, so a small rounding error may build up and
        // the comparison allows for it.
        EXPECT_NEAR (vu.valeur, 9.0f - 0.4f * static_cast<float> (tick), 1e-4f) << tick;
    }
    e->timerCallback();
    EXPECT_FLOAT_EQ (vu.valeur, 2.0f);

    reduction = 75.0f;
    e->timerCallback();
    // The meter's ceiling is 60 dB, so a published 75 shows as 60.
    EXPECT_FLOAT_EQ (vu.valeur, 60.0f);

    // A value that is not finite counts as no reduction, so the meter falls as usual: 1.0, 0.6,
    // 0.2, then 0 rather than -0.2. Positive infinity must not be clamped to 60, and a NaN must
    // not stay in the meter, where each later subtraction would keep it.
    for (const float faux : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() })
    {
        // Each case restarts from 1, since the one before left the meter at 0.
        vu.valeur = 1.0f;
        reduction = faux;
        e->timerCallback();
        EXPECT_NEAR (vu.valeur, 0.6f, 1e-6f) << faux;
        e->timerCallback();
        e->timerCallback();
        EXPECT_EQ (vu.valeur, 0.0f) << faux;
    }
}

TEST_F (Fenetre, TheCompressorSwitchedOffWhileReducingDimsAtOnceAndItsMeterFallsInThirtyTicks)
{
    regler (p, "compActif", 1.0f);
    // 12 is chosen to be thirty steps of 0.4.
    p.compresseur.reductionActuelle = 12.0f;
    e->timerCallback();
    ASSERT_FLOAT_EQ (e->vuReduction->valeur, 12.0f);
    ASSERT_EQ (e->piluleComp->texte, "ON");

    // The host switches it off; the reduction it last published stays where it was.
    regler (p, "compActif", 0.0f);
    // This is tick 1 of the fall. The published 12 is still there, so the window must go by the
    // switch and not by the reduction alone.
    e->timerCallback();
    EXPECT_EQ (e->piluleComp->texte, "OFF");
    EXPECT_FALSE (e->piluleComp->choisie);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             e->boutonCompSeuil.get(), e->boutonCompRatio.get(), e->boutonCompAttaque.get(), e->boutonCompRelache.get(),
             e->boutonCompGain.get(), e->boutonCompMix.get(), e->vuReduction.get() })
        EXPECT_NEAR (c->getAlpha(), 0.35f, 0.005f);
    // Dimming is only a look: the knobs stay usable, so the compressor can be set up before it is
    // switched on.
    EXPECT_TRUE (e->boutonCompSeuil->isEnabled());

    // Ticks 2 to 29 bring the count to 29, which leaves 12 - 11.6 = 0.4, still above 0.3.
    for (int tick = 2; tick < 30; ++tick)
        e->timerCallback();
    EXPECT_GT (e->vuReduction->valeur, 0.3f);
    e->timerCallback();
    // Tick 30 may leave a tiny rounding remainder, hence the tolerance; the next tick must end on
    // exactly 0.
    EXPECT_NEAR (e->vuReduction->valeur, 0.0f, 1e-5f);
    e->timerCallback();
    EXPECT_EQ (e->vuReduction->valeur, 0.0f);
}

TEST_F (Fenetre, HostChangesReachThePillsAtTheNextTick)
{
    regler (p, "phase", 1.0f);
    // Read before any tick, this shows that the pill still has its old state and that the tick
    // below is what changes it.
    EXPECT_TRUE (e->piluleZeroLatence->choisie);
    e->timerCallback();
    EXPECT_TRUE (e->piluleLineaire->choisie);
    EXPECT_FALSE (e->piluleZeroLatence->choisie);

    // The band is chosen before the host's write, because choosing it afterwards would refresh the
    // pill and hide a tick that did nothing.
    e->choisirPoint (0);
    regler (p, "penteBas", 1.0f);
    EXPECT_EQ (e->pilulePente->texte, "12 dB/oct");
    e->timerCallback();
    EXPECT_EQ (e->pilulePente->texte, "24 dB/oct");

    // The same order again for a bell: choose, write, see the old caption, then tick.
    e->choisirPoint (4);
    regler (p, "cloche3Dyn", 1.0f);
    EXPECT_EQ (e->piluleDynamique->texte, "OFF");
    e->timerCallback();
    EXPECT_EQ (e->etatDynamique, 1);
    EXPECT_EQ (e->piluleDynamique->texte, "ON");
    EXPECT_NEAR (e->boutonSeuil->getAlpha(), 1.0f, 0.005f);

    // Another bell's switch is not this one's.
    e->choisirPoint (2);
    // Changing band refreshes the switch at once from the new bell's own parameter, which is still
    // off, and dims the threshold again.
    EXPECT_EQ (e->piluleDynamique->texte, "OFF");
    EXPECT_NEAR (e->boutonSeuil->getAlpha(), 0.35f, 0.005f);
}

TEST_F (Fenetre, TheAutoStatusTextIsTakenOverOncePerChange)
{
    // With nothing yet reported, a tick must leave the status text empty.
    e->timerCallback();
    EXPECT_TRUE (e->dernierMessage.isEmpty());

    // The failure is set directly on the processor, with no click or audio. The reason passed in
    // comes back with a prefix and a full stop.
    p.autoReglage.echouer ("essai");
    e->timerCallback();
    EXPECT_EQ (e->dernierMessage, "Auto : essai.");
    EXPECT_EQ (e->boutonAuto->dernierEtat, 4);

    // Stopping after a failure replaces the message and gives the button its resting caption
    // again.
    p.autoReglage.arreter();
    e->timerCallback();
    EXPECT_EQ (e->dernierMessage, utf8 (u8"Auto arrêté."));
    EXPECT_EQ (e->boutonAuto->texte, "AUTO");
}

TEST_F (Fenetre, TheAppearancePollRunsEveryThirtiethTick)
{
    // A state the follower believes, opposite to the system's: only the poll can mend it.
    const bool systeme = juce::Desktop::getInstance().isDarkModeActive();
    e->suivi.sombre = ! systeme;
    std::vector<bool> appels;
    // The callback is replaced by one that only records, so the poll can be counted without
    // repainting the window in another palette.
    e->suivi.rappel = [&] (bool sombre) { appels.push_back (sombre); };

    // Twenty-nine ticks must pass without a poll. The message loop is not run here, so the
    // window's own timer adds none to the count.
    for (int tick = 1; tick < 30; ++tick)
        e->timerCallback();
    EXPECT_TRUE (appels.empty());
    EXPECT_EQ (e->tours, 29);
    e->timerCallback();
    // The thirtieth tick calls back once with the system's state, corrects the follower and starts
    // the count again from 0.
    EXPECT_EQ (appels, std::vector<bool> ({ systeme }));
    EXPECT_EQ (e->suivi.sombre, systeme);
    EXPECT_EQ (e->tours, 0);

    // These thirty ticks contain one more poll, but the follower now agrees with the system, so
    // there is no second call.
    for (int tick = 0; tick < 30; ++tick)
        e->timerCallback();
    EXPECT_EQ (appels.size(), 1u);
}

TEST (FenetreDestruction, AnEditorClosedAndReopenedManyTimesBeforeAnyPreparation)
{
    essai::AvecPalette garde { *quorvane::paletteActuelle };
    QuorvaneProcessor p;
    for (int i = 0; i < 20; ++i)
    {
        // The holder dies at the end of each round. If the old window stayed registered,
        // createEditorIfNeeded would return it in place of a new one.
        essai::Editeur<> e (p.createEditorIfNeeded());
        ASSERT_EQ (p.getActiveEditor(), e.get());
        // A tick and a full paint must both work on a processor that was never prepared. The pixel
        // at (2, 2) lies outside the header, which starts at (16, 10), so it must show the plain
        // background tint.
        dynamic_cast<QuorvaneEditor&> (*e).timerCallback();
        // No sample rate yet: the screen and the curves use 48 kHz.
        EXPECT_EQ (e->createComponentSnapshot (e->getLocalBounds()).getPixelAt (2, 2), quorvane::teinte (0));
    }
    // The last window closed must have unregistered itself, leaving the processor no pointer to a
    // destroyed editor.
    EXPECT_EQ (p.getActiveEditor(), nullptr);
}
