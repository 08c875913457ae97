#pragma once

#include "PluginFixture.h"

#include "support/EventRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace olvane::test
{
/** A plug-in fixture whose editor shows in a real window, as a host shows it, with presses
    delivered through the window's peer as the display delivers them. */
struct EditorOnScreenFixture : PluginFixture
{
    ~EditorOnScreenFixture() override { closeEditor(); }

    /** The processor's editor on the desktop at (20, 20); true once its window shows. */
    bool openEditor (ZtpluginAudioProcessor& processor)
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setTopLeftPosition (20, 20);
        editor->setVisible (true);
        return EventRecorder::pumpUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; });
    }

    /** Takes the editor off the desktop and tells its processor, as a host closing it does. */
    void closeEditor()
    {
        if (editor == nullptr)
            return;

        editor->removeFromDesktop();
        processors.back()->editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** One mouse event at a point of the editor, the left button down or up. */
    void mouseThroughPeer (juce::Point<float> inEditor, bool down)
    {
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inEditor, mods,
                                             juce::MouseInputSource::defaultPressure, 0.0f, time += 20);
    }

    /** A move there, a press and a release. */
    void clickThroughPeer (juce::Point<float> inEditor)
    {
        mouseThroughPeer (inEditor, false);
        mouseThroughPeer (inEditor, true);
        mouseThroughPeer (inEditor, false);
    }

    /** The centre of a component inside the editor, in the editor's coordinates. */
    juce::Point<float> centreOf (juce::Component& target)
    {
        return editor->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace olvane::test
