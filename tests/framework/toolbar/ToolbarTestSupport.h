#pragma once

#include "framework/component/PresetService.h"
#include "services/ZTPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace olvane::test
{
/** Counts the change messages of broadcasters, delivering them at once on request (they are
    otherwise posted to the message loop). */
struct ClickCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override { sources.add (source); }

    /** Delivers what the broadcaster has queued and answers how many arrived in all. */
    int deliver (juce::ChangeBroadcaster& b)
    {
        b.dispatchPendingMessages();
        return sources.size();
    }

    juce::Array<juce::ChangeBroadcaster*> sources;
};

/** A mouse event on a component, as JUCE delivers it. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, position.toFloat(), now, 1, false);
}

inline const juce::ModifierKeys leftMouse { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightMouse { juce::ModifierKeys::rightButtonModifier };

/** A press and a release at one point with the given buttons. */
inline void clickAt (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = leftMouse)
{
    c.mouseDown (mouseEventAt (c, at, mods));
    c.mouseUp (mouseEventAt (c, at, mods));
}

/** Holds the preferences, as a plugin's processor does before it builds its core. */
struct PreferencesUser
{
    PreferencesUser()  { ZTPrefs::Retain(); }
    ~PreferencesUser() { ZTPrefs::Release(); }
};

/** The instance's preset manager, recording what it is asked. */
struct PresetDouble : PresetService, juce::ChangeBroadcaster
{
    PresetInfo GetCurrentPreset() override { return current; }
    bool IsLoading() override { return false; }
    bool IsRestoringLastSession() override { return false; }
    bool IsFavorite (const juce::String& id) override { return favourites.contains (id); }
    void SetFavorite (const juce::String& id, bool on) override
    {
        calls.add ("favourite " + id + " " + juce::String ((int) on));
        if (on) favourites.addIfNotAlreadyThere (id); else favourites.removeString (id);
    }
    void LoadPresetFile (const juce::File& file) override { calls.add ("load " + file.getFullPathName()); }
    void LoadAdjacentPreset (int step) override { calls.add ("adjacent " + juce::String (step)); }
    bool SavePreset (const PresetInfo& p, bool, bool) override { calls.add ("save " + p.name); return true; }
    void ShowSaveDialog() override { calls.add ("save dialog"); }
    bool IsDropListShowing() override { return dropListShowing; }
    void ShowDropList (juce::Point<int> at) override { calls.add ("show list " + at.toString().removeCharacters (" ")); dropListShowing = true; }
    void HideDropList (bool clearSearch) override { calls.add ("hide list " + juce::String ((int) clearSearch)); dropListShowing = false; }
    juce::ChangeBroadcaster* GetChangeBroadcaster() override { return this; }
    bool IsImporting() const override { return importing; }

    PresetInfo current;
    bool importing = false;
    juce::StringArray favourites;
    juce::StringArray calls;
    bool dropListShowing = false;
};

/** Sets the product flags and whether this is the standalone application for one test, and puts
    both back afterwards. Declare it after the preferences user. */
struct ProductSetup
{
    ProductSetup() : saved (ZTPrefs::getInstance()->GetFrameworkSwitches()),
                     savedFactory (juce::JUCEApplicationBase::createInstance) {}
    ~ProductSetup()
    {
        ZTPrefs::getInstance()->GetFrameworkSwitches() = saved;
        juce::JUCEApplicationBase::createInstance = savedFactory;
    }

    ZTPrefs::FrameworkSwitches& flags() { return ZTPrefs::getInstance()->GetFrameworkSwitches(); }

    void setStandalone (bool standalone)
    {
        if (standalone)
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        else
            juce::JUCEApplicationBase::createInstance = nullptr;
    }

    ZTPrefs::FrameworkSwitches saved;
    decltype (juce::JUCEApplicationBase::createInstance) savedFactory;
};

} // namespace olvane::test
