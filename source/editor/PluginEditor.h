#pragma once

#include "editor/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class QuorvaneProcessor;

// The plug-in's fixed 1040 x 776 window. It registers no listener on the processor: a 33 ms
// timer polls what the other threads publish, and every edit reaches the host inside a change
// gesture. Each nested widget is defined in its own header (Ecran.h, Bouton.h, Pilule.h,
// BoutonAuto.h, VuReduction.h); this one only names them, so it stays light to include.
class QuorvaneEditor : public juce::AudioProcessorEditor,
                       private juce::Timer
{
public:
    class Ecran;
    class Bouton;
    class Pilule;
    class BoutonAuto;
    class VuReduction;

    explicit QuorvaneEditor (QuorvaneProcessor&);
    ~QuorvaneEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // One refresh tick; public so that a test can tick the editor without waiting for the timer.
    void timerCallback() override;

    // Shows band `index` of `POINTS` (clamped to 0..6) in the band panel.
    void choisirPoint (int index);
    void majPanneauPoint();
    void majComp();
    void majDynamique();

    // The appearance switch: palette pointer, chooser and tooltip look-and-feels, repaint.
    void appliquerApparence (bool sombre);

    QuorvaneProcessor& processeur;
    std::unique_ptr<Ecran> ecran;
    std::unique_ptr<Bouton> boutonFreq;
    std::unique_ptr<Bouton> boutonGain;
    std::unique_ptr<Bouton> boutonQ;
    std::unique_ptr<Bouton> boutonVolume;
    std::unique_ptr<Bouton> boutonPan;
    std::vector<std::unique_ptr<Pilule>> pilulesPoints;
    std::unique_ptr<Pilule> pilulePente;
    std::unique_ptr<Pilule> piluleDynamique;
    std::unique_ptr<Bouton> boutonSeuil;
    // Dynamic state last shown for the selected band: -1 not a bell, 0 off, 1 on.
    int etatDynamique = -1;
    std::unique_ptr<Pilule> piluleZeroLatence;
    std::unique_ptr<Pilule> piluleLineaire;
    std::unique_ptr<Bouton> boutonCompSeuil;
    std::unique_ptr<Bouton> boutonCompRatio;
    std::unique_ptr<Bouton> boutonCompAttaque;
    std::unique_ptr<Bouton> boutonCompRelache;
    std::unique_ptr<Bouton> boutonCompGain;
    std::unique_ptr<Bouton> boutonCompMix;
    std::unique_ptr<Pilule> piluleComp;
    std::unique_ptr<VuReduction> vuReduction;
    std::unique_ptr<BoutonAuto> boutonAuto;
    juce::LookAndFeel_V4 apparenceSombre;
    juce::LookAndFeel_V4 apparenceClaire;
    juce::ComboBox choixInstrument;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attacheInstrument;
    juce::String dernierMessage;
    // Compressor state last shown: -1 none yet, 0 off, 1 on.
    int etatComp = -1;
    juce::LookAndFeel_V4 apparenceBulles;
    juce::TooltipWindow bulles { this, 500 };
    int pointChoisi = 2;
    juce::Rectangle<int> zoneEntete;
    juce::Rectangle<int> zoneEcran;
    juce::Rectangle<int> zonePoint;
    juce::Rectangle<int> zoneComp;
    juce::Rectangle<int> zoneSortie;
    juce::Rectangle<int> zoneDynamique;
    // Declared last but for the tick count, so it stops listening before anything it reaches goes.
    melvorn::theme::Suivi suivi { [this] (bool sombre) { appliquerApparence (sombre); } };
    int tours = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneEditor)
};
