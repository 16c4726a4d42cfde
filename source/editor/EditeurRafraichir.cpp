/*
 * Polls the processor on each timer tick and brings the editor's widgets in line with it. The
 * pills, the compressor panel and the Dynamic column compare a cached state with the parameter and
 * update on a change, while the EQ screen is repainted every tick. EditeurDessin.cpp reads the
 * same cached states when it paints, so they have to be updated here before a repaint is
 * requested.
 */
#include "editor/PluginEditor.h"

#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Lecture.h"
#include "editor/Pilule.h"
#include "editor/Points.h"
#include "editor/VuReduction.h"
#include "processor/PluginProcessor.h"

#include <cmath>

using quorvane::POINTS;
using quorvane::interne::allume;
using quorvane::interne::estCloche;

namespace
{

// The meter's fall per tick, in dB: about 12 dB a second.
constexpr float chuteVu = 0.4f;

} // namespace

void QuorvaneEditor::timerCallback()
{
    // The system's appearance is polled too, about once a second, in case no notification comes.
    if (tours++ >= 29)
    {
        // Reached on the 30th tick after a reset, as the counter is compared before it is
        // incremented.
        tours = 0;
        const bool sombre = juce::Desktop::getInstance().isDarkModeActive();

        if (sombre != suivi.sombre)
        {
            // Stored before the callback, so that code it runs already reads the new mode.
            suivi.sombre = sombre;
            if (suivi.rappel)
                suivi.rappel (sombre);
        }
    }

    boutonAuto->rafraichir();

    auto message = processeur.autoReglage.messageActuel();
    if (message != dernierMessage)
    {
        dernierMessage = std::move (message);
        ecran->repaint();
    }

    ecran->majSpectre();

    majPanneauPoint();
    majComp();
    majDynamique();

    // The live gain moves without any change of state, so its strip is repainted each tick. The
    // test follows majDynamique to use this tick's state, and 18 pixels cover the 16 of the text.
    if (etatDynamique == 1)
        repaint (zoneDynamique.withTrimmedTop (zoneDynamique.getHeight() - 18));
}

void QuorvaneEditor::majPanneauPoint()
{
    const bool lineaire = processeur.brutPhase != nullptr && processeur.brutPhase->load (std::memory_order_relaxed) > 0.5f;

    // The two pills must show opposite states, so a mismatch in either one rewrites both. The null
    // test on the first stands for the pair: they have to exist together.
    if (piluleZeroLatence != nullptr && (piluleZeroLatence->choisie == lineaire || piluleLineaire->choisie != lineaire))
    {
        piluleZeroLatence->choisie = ! lineaire;
        piluleLineaire->choisie = lineaire;
        piluleZeroLatence->repaint();
        piluleLineaire->repaint();
    }

    const auto& bande = POINTS[static_cast<size_t> (pointChoisi)];
    const bool coupe = pointChoisi == 0 || pointChoisi == 6;
    pilulePente->setVisible (coupe);

    if (coupe)
    {
        pilulePente->texte = allume (processeur, bande.idPente) ? "24 dB/oct" : "12 dB/oct";
        pilulePente->repaint();
    }

    ecran->repaint();
}

void QuorvaneEditor::majComp()
{
    const bool actif = allume (processeur, "compActif");

    // An `etatComp` that is neither 0 nor 1 counts as a change and forces a full update.
    if ((actif ? 1 : 0) != etatComp)
    {
        etatComp = actif ? 1 : 0;
        piluleComp->choisie = actif;
        piluleComp->texte = actif ? "ON" : "OFF";
        piluleComp->repaint();

        for (auto* c : std::initializer_list<juce::Component*> { boutonCompSeuil.get(), boutonCompRatio.get(), boutonCompAttaque.get(),
                                                               boutonCompRelache.get(), boutonCompGain.get(), boutonCompMix.get(),
                                                               vuReduction.get() })
            c->setAlpha (actif ? 1.0f : 0.35f);

        repaint (zoneComp);
    }

    float cible = actif ? processeur.compresseur.reductionActuelle.load (std::memory_order_relaxed) : 0.0f;
    // Tested before the clamp, because jlimit would let NaN through and the meter would then keep
    // it.
    cible = std::isfinite (cible) ? juce::jlimit (0.0f, 60.0f, cible) : 0.0f;

    const float avant = vuReduction->valeur;
    // The meter rises at once and falls by one step per tick without passing its target: from 6.0
    // towards 0 it shows 5.6, and from 0.3 it goes straight to 0.
    const float apres = avant > cible ? juce::jmax (avant - chuteVu, cible) : cible;
    vuReduction->valeur = apres;

    if (std::abs (apres - avant) > 0.005f)
        vuReduction->repaint();
}

void QuorvaneEditor::majDynamique()
{
    if (estCloche (pointChoisi))
    {
        const int etat = allume (processeur, POINTS[static_cast<size_t> (pointChoisi)].idDyn) ? 1 : 0;

        if (etat == etatDynamique)
            return;

        etatDynamique = etat;
        piluleDynamique->choisie = etat == 1;
        piluleDynamique->texte = etat == 1 ? "ON" : "OFF";
        piluleDynamique->repaint();
        boutonSeuil->setAlpha (etat == 1 ? 1.0f : 0.35f);
    }
    else
    {
        if (etatDynamique == -1)
            return;

        // -1 stands for a point that is not a bell. Since it differs from 0 and 1, choosing a bell
        // again always refreshes the pill and the threshold button.
        etatDynamique = -1;
    }

    repaint (zonePoint);
    ecran->repaint();
}
