#include "editor/PluginEditor.h"

#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Lecture.h"
#include "editor/Pilule.h"
#include "editor/Points.h"
#include "editor/VuReduction.h"
#include "processor/PluginProcessor.h"

using quorvane::POINTS;
using quorvane::interne::parametre;

namespace
{

juce::String utf8 (const char* texte)
{
    return juce::String::fromUTF8 (texte);
}

// One edit as the host records a user's: a gesture around the new normalised value.
void poser (juce::RangedAudioParameter* p, float valeur)
{
    if (p == nullptr)
        return;

    p->beginChangeGesture();
    p->setValueNotifyingHost (valeur);
    p->endChangeGesture();
}

void basculer (juce::RangedAudioParameter* p)
{
    if (p != nullptr)
        poser (p, p->getValue() > 0.5f ? 0.0f : 1.0f);
}

// The chooser's items, in the order of the "instrument" parameter's choices.
const char* const INSTRUMENTS[] = {
    "Instrument : Auto",   "Kick",          "Snare / Clap",          "Hi-Hat / Percs",
    "Drums",               "Bass",          "808 / Sub",             "Lead Vocal",
    "Backing Vocals",      "Lead / Guitar / Synth", "Keys / Pads / Chords", "FX",
    "Ne pas toucher",
};

struct Comp
{
    std::unique_ptr<QuorvaneEditor::Bouton> QuorvaneEditor::*bouton;
    const char* titre;
    const char* id;
    const char* aide;
};

const Comp BOUTONS_COMP[] = {
    { &QuorvaneEditor::boutonCompSeuil, "THRESHOLD", "compSeuil",
      "Threshold : le niveau à partir duquel le compresseur agit. Plus il est bas, plus le son est compressé." },
    { &QuorvaneEditor::boutonCompRatio, "RATIO", "compRatio",
      "Ratio : la force de la compression au-dessus du Threshold (2:1 doux, 4:1 net, 10:1 et plus : presque un limiteur)." },
    { &QuorvaneEditor::boutonCompAttaque, "ATTACK", "compAttaque",
      "Attack : la vitesse à laquelle il réagit. Court : il attrape les attaques. Long : il les laisse passer (plus de punch)." },
    { &QuorvaneEditor::boutonCompRelache, "RELEASE", "compRelache",
      "Release : le temps qu'il met à relâcher quand le son redescend." },
    { &QuorvaneEditor::boutonCompGain, "MAKE-UP", "compGain", "Make-Up : remonte le niveau après la compression." },
    { &QuorvaneEditor::boutonCompMix, "MIX", "compMix",
      "Mix : le mélange du son compressé et du son d'origine (compression parallèle). 100 % = tout compressé." },
};

} // namespace

QuorvaneEditor::QuorvaneEditor (QuorvaneProcessor& p)
    : juce::AudioProcessorEditor (p),
      processeur (p)
{
    ecran = std::make_unique<Ecran> (processeur);
    ecran->surSelection = [this] (int i) { choisirPoint (i); };
    addAndMakeVisible (*ecran);

    boutonFreq = std::make_unique<Bouton> (processeur, "FREQ");
    boutonGain = std::make_unique<Bouton> (processeur, "GAIN");
    boutonQ = std::make_unique<Bouton> (processeur, "Q");
    boutonVolume = std::make_unique<Bouton> (processeur, "VOLUME");
    boutonVolume->attacher ("volume");
    boutonVolume->setTooltip (utf8 ("Volume : le niveau de sortie de la piste, après l'EQ et le comp (c'est aussi ce que "
                                    "règle Keltrova quand il équilibre ton mix)."));
    boutonPan = std::make_unique<Bouton> (processeur, "PAN");
    boutonPan->attacher ("pan");
    boutonPan->setTooltip (utf8 ("Pan : la place de la piste entre la gauche et la droite (C = au centre). Keltrova le "
                                 "règle aussi pendant le mix automatique."));
    for (auto* b : { boutonFreq.get(), boutonGain.get(), boutonQ.get(), boutonVolume.get(), boutonPan.get() })
        addAndMakeVisible (*b);

    for (int i = 0; i < static_cast<int> (POINTS.size()); ++i)
    {
        auto pilule = std::make_unique<Pilule> (POINTS[static_cast<size_t> (i)].nom);
        pilule->setTooltip (utf8 (POINTS[static_cast<size_t> (i)].aide));
        pilule->surClic = [this, i] { choisirPoint (i); };
        addAndMakeVisible (*pilule);
        pilulesPoints.push_back (std::move (pilule));
    }

    pilulePente = std::make_unique<Pilule> ("12 dB/oct");
    pilulePente->setTooltip (utf8 ("La pente du filtre : 12 dB/oct (doux) ou 24 dB/oct (raide)."));
    pilulePente->surClic = [this]
    {
        basculer (parametre (processeur, POINTS[static_cast<size_t> (pointChoisi)].idPente));
        majPanneauPoint();
    };
    addChildComponent (*pilulePente);

    piluleDynamique = std::make_unique<Pilule> ("OFF");
    piluleDynamique->setTooltip (utf8 (
        "Dynamic : la cloche n'agit que quand sa zone de fréquences dépasse le Threshold. Gain négatif : elle calme la "
        "zone seulement quand elle ressort ; Gain positif : elle la réveille seulement quand elle joue. Le Gain devient "
        "le maximum, atteint 10 dB au-dessus du Threshold."));
    piluleDynamique->surClic = [this]
    {
        if (quorvane::interne::estCloche (pointChoisi))
            basculer (parametre (processeur, POINTS[static_cast<size_t> (pointChoisi)].idDyn));
        majDynamique();
    };
    addChildComponent (*piluleDynamique);

    boutonSeuil = std::make_unique<Bouton> (processeur, "THRESHOLD");
    boutonSeuil->setTooltip (utf8 ("Threshold : le niveau de la zone de la cloche (en dBFS) à partir duquel elle agit, "
                                   "quand Dynamic est allumé. Tout le Gain est appliqué 10 dB au-dessus."));
    addChildComponent (*boutonSeuil);

    boutonAuto = std::make_unique<BoutonAuto> (processeur);
    boutonAuto->setTooltip (utf8 ("Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les "
                                  "boutons d'après le son. Clique encore pour revenir aux réglages d'avant."));
    addAndMakeVisible (*boutonAuto);

    for (int k = 0; k < static_cast<int> (std::size (INSTRUMENTS)); ++k)
        choixInstrument.addItem (utf8 (INSTRUMENTS[k]), k + 1);

    using quorvane::CLAIR;
    using quorvane::SOMBRE;
    apparenceSombre.setColour (juce::ComboBox::backgroundColourId, SOMBRE[1]);
    apparenceSombre.setColour (juce::ComboBox::outlineColourId, SOMBRE[3]);
    apparenceSombre.setColour (juce::ComboBox::textColourId, SOMBRE[6]);
    apparenceSombre.setColour (juce::ComboBox::arrowColourId, quorvane::cuivre);
    apparenceSombre.setColour (juce::ComboBox::focusedOutlineColourId, quorvane::cuivre);
    apparenceSombre.setColour (juce::PopupMenu::backgroundColourId, SOMBRE[1]);
    apparenceSombre.setColour (juce::PopupMenu::textColourId, SOMBRE[6]);
    apparenceSombre.setColour (juce::PopupMenu::highlightedBackgroundColourId, quorvane::cuivreFonce);
    apparenceSombre.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);

    apparenceClaire.setColour (juce::ComboBox::backgroundColourId, CLAIR[1]);
    apparenceClaire.setColour (juce::ComboBox::outlineColourId, CLAIR[3]);
    apparenceClaire.setColour (juce::ComboBox::textColourId, CLAIR[6]);
    apparenceClaire.setColour (juce::ComboBox::arrowColourId, CLAIR[17]);
    apparenceClaire.setColour (juce::ComboBox::focusedOutlineColourId, CLAIR[17]);
    apparenceClaire.setColour (juce::ComboBox::buttonColourId, CLAIR[1]);
    apparenceClaire.setColour (juce::PopupMenu::backgroundColourId, CLAIR[1]);
    apparenceClaire.setColour (juce::PopupMenu::textColourId, CLAIR[6]);
    apparenceClaire.setColour (juce::PopupMenu::headerTextColourId, CLAIR[8]);
    apparenceClaire.setColour (juce::PopupMenu::highlightedBackgroundColourId, quorvane::cuivreFonce);
    apparenceClaire.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    apparenceClaire.setColour (juce::ScrollBar::thumbColourId, CLAIR[3]);

    choixInstrument.setLookAndFeel (&apparenceSombre);
    choixInstrument.setTooltip (utf8 (
        "Instrument : dis à Quorvane ce qu'il y a sur cette piste (Kick, Snare, Bass, Vocal…). Le bouton AUTO et le mix "
        "automatique d'Keltrova s'en servent en priorité, avant le nom de la piste et le son. « Ne pas toucher » : le "
        "mix auto laisse cette piste telle quelle."));
    // Without the parameter the chooser still lists its items and changes nothing.
    if (processeur.parametres.getParameter ("instrument") != nullptr)
        attacheInstrument = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            processeur.parametres, "instrument", choixInstrument);
    addAndMakeVisible (choixInstrument);

    piluleZeroLatence = std::make_unique<Pilule> ("Zero Latency");
    piluleZeroLatence->setTooltip (utf8 ("Zero Latency : comme un égaliseur analogique, aucune latence. Le bon choix sur "
                                         "la plupart des pistes."));
    piluleLineaire = std::make_unique<Pilule> ("Linear Phase");
    piluleLineaire->setTooltip (utf8 (
        "Linear Phase : la même courbe, sans aucune rotation de phase (toutes les fréquences restent alignées). Idéal sur "
        "le master, les bus et les pistes doublées. Latence d'environ 170 ms, compensée par ton logiciel ; sur une coupe "
        "très raide dans le grave, un léger pré-écho avant les attaques."));
    // Sent inside a gesture even when the mode is already the one clicked: the host records the click.
    piluleZeroLatence->surClic = [this]
    {
        poser (parametre (processeur, "phase"), 0.0f);
        majPanneauPoint();
    };
    addAndMakeVisible (*piluleZeroLatence);
    piluleLineaire->surClic = [this]
    {
        poser (parametre (processeur, "phase"), 1.0f);
        majPanneauPoint();
    };
    addAndMakeVisible (*piluleLineaire);

    piluleComp = std::make_unique<Pilule> ("OFF");
    piluleComp->setTooltip (utf8 ("Comp On / Off : allume ou éteint le compresseur (éteint, il ne touche pas au son)."));
    piluleComp->surClic = [this]
    {
        basculer (parametre (processeur, "compActif"));
        majComp();
    };
    addAndMakeVisible (*piluleComp);

    for (const auto& c : BOUTONS_COMP)
    {
        auto& bouton = this->*(c.bouton);
        bouton = std::make_unique<Bouton> (processeur, c.titre);
        bouton->attacher (c.id);
        bouton->setTooltip (utf8 (c.aide));
        addAndMakeVisible (*bouton);
    }

    vuReduction = std::make_unique<VuReduction>();
    vuReduction->setTooltip (utf8 ("GR : de combien le compresseur baisse le son en ce moment (réduction de gain, en dB)."));
    addAndMakeVisible (*vuReduction);

    setSize (1040, 776);
    choisirPoint (2);
    majComp();
    appliquerApparence (suivi.sombre);
    startTimer (33);
}

QuorvaneEditor::~QuorvaneEditor()
{
    stopTimer();
    attacheInstrument.reset();
    choixInstrument.setLookAndFeel (nullptr);
    bulles.setLookAndFeel (nullptr);
}

void QuorvaneEditor::appliquerApparence (bool sombre)
{
    quorvane::paletteActuelle = sombre ? &quorvane::SOMBRE : &quorvane::CLAIR;
    choixInstrument.setLookAndFeel (sombre ? &apparenceSombre : &apparenceClaire);

    if (sombre)
    {
        bulles.setLookAndFeel (nullptr);
    }
    else
    {
        apparenceBulles.setColour (juce::TooltipWindow::backgroundColourId, quorvane::CLAIR[1]);
        apparenceBulles.setColour (juce::TooltipWindow::textColourId, quorvane::CLAIR[6]);
        apparenceBulles.setColour (juce::TooltipWindow::outlineColourId, quorvane::CLAIR[3]);
        bulles.setLookAndFeel (&apparenceBulles);
    }

    repaint();
}

void QuorvaneEditor::choisirPoint (int index)
{
    index = juce::jlimit (0, static_cast<int> (POINTS.size()) - 1, index);
    const auto& bande = POINTS[static_cast<size_t> (index)];

    pointChoisi = index;
    ecran->selection = index;

    boutonFreq->attacher (bande.idFreq);
    boutonGain->attacher (bande.idGain);
    boutonQ->attacher (bande.idQ);
    boutonSeuil->attacher (bande.idSeuil);

    boutonGain->setVisible (bande.idGain != nullptr);
    boutonQ->setVisible (bande.idQ != nullptr);
    piluleDynamique->setVisible (bande.idDyn != nullptr);
    boutonSeuil->setVisible (bande.idDyn != nullptr);

    majDynamique();

    for (size_t k = 0; k < pilulesPoints.size(); ++k)
    {
        pilulesPoints[k]->choisie = static_cast<int> (k) == pointChoisi;
        pilulesPoints[k]->repaint();
    }

    majPanneauPoint();
    resized();
    repaint();
}

void QuorvaneEditor::resized()
{
    const int w = getWidth();

    zoneEntete = { 16, 10, w - 32, 40 };
    zoneEcran = { 16, 56, w - 32, 352 };
    zonePoint = { 16, 418, w - 192, 146 };
    zoneComp = { 16, 574, w - 192, 146 };
    zoneSortie = { w - 166, 418, 150, 302 };

    // The controls are placed once the constructor has made them all; the meter comes last.
    if (ecran == nullptr || pilulesPoints.size() != POINTS.size() || vuReduction == nullptr)
        return;

    ecran->setBounds (zoneEcran);

    auto entete = zoneEntete;
    piluleLineaire->setBounds (entete.removeFromRight (124).withSizeKeepingCentre (120, 30));
    entete.removeFromRight (6);
    piluleZeroLatence->setBounds (entete.removeFromRight (124).withSizeKeepingCentre (120, 30));
    entete.removeFromRight (14);
    boutonAuto->setBounds (entete.removeFromRight (156).withSizeKeepingCentre (152, 30));
    entete.removeFromRight (10);
    choixInstrument.setBounds (entete.removeFromRight (190).withSizeKeepingCentre (186, 30));

    const auto sortie = zoneSortie.withSizeKeepingCentre (120, 122);
    boutonVolume->setBounds (sortie.translated (0, -92));
    boutonPan->setBounds (sortie.translated (0, 36));

    auto point = zonePoint.reduced (16, 12);
    auto pilules = point.removeFromLeft (352);
    auto rang1 = pilules.removeFromTop (30);
    pilules.removeFromTop (8);
    auto rang2 = pilules.removeFromTop (30);
    for (size_t i = 0; i < pilulesPoints.size(); ++i)
        pilulesPoints[i]->setBounds ((i < 4 ? rang1 : rang2).removeFromLeft (88).reduced (3, 0));

    point.removeFromLeft (8);
    boutonFreq->setBounds (point.removeFromLeft (92));
    boutonGain->setBounds (point.removeFromLeft (92));
    boutonQ->setBounds (point.removeFromLeft (92));
    pilulePente->setBounds (boutonQ->getBounds().withSizeKeepingCentre (104, 30));
    zoneDynamique = point.removeFromLeft (72);
    piluleDynamique->setBounds (zoneDynamique.reduced (0, 18).withSizeKeepingCentre (62, 28));
    boutonSeuil->setBounds (point.removeFromLeft (92));

    auto comp = zoneComp.reduced (16, 12);
    auto gauche = comp.removeFromLeft (150);
    piluleComp->setBounds (gauche.removeFromTop (28).removeFromRight (64).withSizeKeepingCentre (64, 28));
    comp.removeFromLeft (14);
    vuReduction->setBounds (comp.removeFromRight (66));
    comp.removeFromRight (8);
    const int k = comp.getWidth() / 6;
    for (const auto& c : BOUTONS_COMP)
        (this->*(c.bouton))->setBounds (comp.removeFromLeft (k));
}
