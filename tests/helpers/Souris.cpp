/*
 * Fakes mouse input for component tests: souris builds the events, and SurLeBureau gives the
 * component a real window meanwhile.
 */
#include "helpers/Souris.h"

namespace essai
{

juce::MouseEvent souris (juce::Component& composant, juce::Point<float> position, juce::ModifierKeys touches, int clics,
                         juce::Point<float> depart)
{
    // A negative x means that no start was given: the press is then at `position` and the event is
    // not a drag. From (2, 5) to (10, 5), it is one.
    if (depart.x < 0.0f)
        depart = position;

    const auto maintenant = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, touches,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &composant, &composant, maintenant, depart,
                             maintenant, clics, depart != position);
}

SurLeBureau::SurLeBureau (juce::Component& c)
    : composant (c)
{
    fenetre.setBounds (composant.getBounds().withPosition (40, 40));
    composant.setTopLeftPosition (0, 0);
    fenetre.addAndMakeVisible (composant);
    fenetre.addToDesktop (0);
    fenetre.setVisible (true);
}

SurLeBureau::~SurLeBureau()
{
    // Detached but not deleted: the component must outlive this object, and it stays at (0, 0).
    fenetre.removeChildComponent (&composant);
}

} // namespace essai
