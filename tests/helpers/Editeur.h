#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace essai
{

// Closes an editor as a host does: its processor hears of it before it goes.
struct FermerEditeur
{
    void operator() (juce::AudioProcessorEditor* e) const
    {
        if (e == nullptr)
            return;
        e->processor.editorBeingDeleted (e);
        delete e;
    }
};

// An editor from `createEditorIfNeeded`, closed as a host closes it.
template <typename Type = juce::AudioProcessorEditor>
using Editeur = std::unique_ptr<Type, FermerEditeur>;

} // namespace essai
