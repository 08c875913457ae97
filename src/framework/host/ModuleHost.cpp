/*
 * Answers the calls a loaded module makes on its host. Widgets are named by integer ids, which
 * find turns into components through the link, and the other GUI requests go through the same link
 * to the GUI manager, container, timer or shell. Audio calls work one sample at a time on the
 * shared audio state, whose buffers, bus table and current sample must be set before the module
 * asks. Text arrives as UTF-8 pointers and is converted on entry. A target that does not exist,
 * such as an unknown id or an instance without a GUI manager, mostly turns a call into a no-op or
 * a false or null answer.
 */
#include "framework/host/ModuleHost.h"

#include "framework/component/AutoParameter.h"
#include "framework/component/GuiManager.h"
#include "framework/component/MPEMappingService.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/PluginShell.h"
#include "framework/component/PresetService.h"
#include "framework/component/ZTComponent.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/host/ModuleUndo.h"

#include <cmath>
#include <cstring>

namespace
{
// A null pointer becomes an empty string, so a module may leave out optional texts. The conversion
// is explicit because juce::String's plain char constructor expects ASCII and would garble
// accented characters.
juce::String textFrom (const char* text)
{
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}

// Takes its own copy, so the module may free or reuse its memory as soon as the call returns. Null
// data, or a size of zero or less, gives an empty block; the check also keeps a negative size from
// becoming a huge one in the cast.
juce::MemoryBlock copyOf (const void* data, int size)
{
    return data != nullptr && size > 0 ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// Asks for the manager without creating it, since creating one from an arbitrary thread would make
// that the message thread. With no manager the answer is false, so the callers that depend on it
// decline.
bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// The default chooserRunner. It blocks in a modal loop until the user answers, so it belongs on
// the message thread; chooseFile checks that before it calls. Cancelling gives nullopt, which is
// distinct from a file that turns out to be unusable.
std::optional<juce::File> runNativeChooser (const juce::String& title, const juce::File& initial,
                                            const juce::String& patterns, bool save)
{
    juce::FileChooser chooser (title, initial, patterns);
    // The false argument turns off JUCE's own question about overwriting an existing file.
    const bool confirmed = save ? chooser.browseForFileToSave (false) : chooser.browseForFileToOpen();

    if (! confirmed)
        return std::nullopt;

    return chooser.getResult();
}
} // namespace

// Keeps references to the link and the audio state, so both must outlive this object. The MIDI
// buffer gets its room here, before the module can send anything.
ModuleHost::ModuleHost (ModuleHostLink& l, HostAudioState& a)
    : link (l), audio (a), chooserRunner (runNativeChooser)
{
    PrepareMidiOutput (defaultMidiOutputBytes);
}

// Only ever enlarges the storage. A negative size counts as 0, because cast to size_t a value such
// as -1 would ask for an enormous block.
void ModuleHost::PrepareMidiOutput (int maximumBytes)
{
    // The module adds to this buffer on the audio thread, where growing it would allocate.
    midiOutput.ensureSize ((size_t) juce::jmax (0, maximumBytes));
}

ModuleHost::~ModuleHost() = default;

// The way from a module's id to its component. Zero and negative ids name nothing. The result is a
// weak reference that can be null, either because the id is unknown or because the component has
// since been deleted, so callers test it before use.
juce::WeakReference<ZTComponent> ModuleHost::find (int id)
{
    if (id <= 0)
        return {};

    // Ids the module names may be restored ones: no later widget may be given one of them.
    ZTComponent::EnsureIdAbove (id);
    return link.FindComponent (id);
}

// For calls that act on the JUCE component itself and not on its ZTComponent. Null when the id is
// unknown or the component has no owner.
juce::Component* ModuleHost::findOwner (int id)
{
    auto component = find (id);
    return component != nullptr ? component->GetOwner() : nullptr;
}

//==============================================================================
template <typename Sample>
void ModuleHost::readInput (juce::AudioBuffer<Sample>& buffer, const HostAudioState::Bus& bus, double* left, double* right)
{
    // Scales by 5.0, so a buffer sample of 0.5 reaches the module as 2.5; writeOutput undoes this
    // with 0.2. A null pointer means the module does not want that side. When the channel or the
    // sample lies outside the buffer, the module's variable keeps the value it had.
    auto sample = [&] (int channel, double* out)
    {
        if (out == nullptr || channel >= buffer.getNumChannels() || audio.currentSample >= buffer.getNumSamples())
            return;

        if (const auto* data = buffer.getReadPointer (channel))
            *out = (double) data[audio.currentSample] * 5.0;
    };

    const int f = bus.firstChannel;

    // A mono bus feeds both sides from its one channel; otherwise the pair is firstChannel and the
    // one after it. A bus with firstChannel 2, for example, reads channels 2 and 3.
    if (bus.numChannels == 1)
    {
        sample (f, left);
        sample (f, right);
    }
    else
    {
        sample (f, left);
        sample (f + 1, right);
    }
}

// Called for one sample at a time, at audio.currentSample. The host processes in either float or
// double, and the float buffer wins if both are set.
void ModuleHost::GetAudioInput (int busIndex, double* left, double* right)
{
    // The index test must stay first, as the later tests use it to read the bus table. A bus with
    // no channels, or one that starts beyond the channels the host gave, counts as not connected.
    const bool valid = juce::isPositiveAndBelow (busIndex, HostAudioState::numBuses)
                       && audio.inputBuses[(size_t) busIndex].numChannels > 0
                       && audio.inputBuses[(size_t) busIndex].firstChannel >= 0
                       && audio.inputBuses[(size_t) busIndex].firstChannel < audio.numInputChannels;

    // An unconnected input reads as silence on both sides, so the module need not know which buses
    // the host has enabled.
    if (! valid)
    {
        if (left != nullptr)  *left = 0.0;
        if (right != nullptr) *right = 0.0;
        return;
    }

    const auto& bus = audio.inputBuses[(size_t) busIndex];

    if (audio.floatBuffer != nullptr)
        readInput (*audio.floatBuffer, bus, left, right);
    else if (audio.doubleBuffer != nullptr)
        readInput (*audio.doubleBuffer, bus, left, right);
}

template <typename Sample>
void ModuleHost::writeOutput (juce::AudioBuffer<Sample>& buffer, int busIndex, double left, double right)
{
    const auto& bus = audio.outputBuses[(size_t) busIndex];
    const int f = bus.firstChannel;
    // Below a total factor of 2 there are no extra sub-samples to drop, so the filter is bypassed
    // and the value goes straight to the buffer.
    const bool filtered = audio.totalOversampling >= 2;

    // The filter sections carry state from one call to the next and are indexed by bus, so the
    // module must write a given bus once per sub-sample. Without sections the value passes
    // unfiltered, but sub-samples that are not kept are still dropped.
    auto store = [&] (int channel, double value, BiquadSection* sections)
    {
        if (filtered)
        {
            // The filter runs on every sub-sample; only the kept one reaches the buffer.
            if (sections != nullptr)
                value = sections[busIndex].Process (value);

            if (! audio.keepThisSubSample)
                return;
        }

        if (channel >= buffer.getNumChannels() || audio.currentSample >= buffer.getNumSamples())
            return;

        // Taking the write pointer marks the buffer as not clear.
        if (auto* data = buffer.getWritePointer (channel))
            data[audio.currentSample] = (Sample) value;
    };

    // 0.1 is the 0.2 output scale times one half, so mono is the average of both sides: 2.5 and
    // 2.5 give 0.5, as on a stereo bus, while 2.5 and 0 give 0.25. The mono sum runs through the
    // left filter only.
    if (bus.numChannels == 1)
    {
        store (f, (left + right) * 0.1, audio.leftSections);
    }
    else
    {
        store (f, left * 0.2, audio.leftSections);
        store (f + 1, right * 0.2, audio.rightSections);
    }
}

// Output for a bus that is out of range, has no channels or starts beyond the host's output
// channels is dropped. The tests come before writeOutput, which indexes the bus table and filter
// sections unchecked. Storing replaces the sample, so a second write to the same bus does not mix
// with the first.
void ModuleHost::SetAudioOutput (int busIndex, double left, double right)
{
    if (! juce::isPositiveAndBelow (busIndex, HostAudioState::numBuses))
        return;

    const auto& bus = audio.outputBuses[(size_t) busIndex];

    if (bus.numChannels <= 0 || bus.firstChannel < 0 || bus.firstChannel >= audio.numOutputChannels)
        return;

    if (audio.floatBuffer != nullptr)
        writeOutput (*audio.floatBuffer, busIndex, left, right);
    else if (audio.doubleBuffer != nullptr)
        writeOutput (*audio.doubleBuffer, busIndex, left, right);
}

juce::MidiBuffer* ModuleHost::GetMidiInput()
{
    return audio.midiInput;
}

// The event is stamped with the current sample, which keeps its position inside the block.
// addEvent copies the message, so the module keeps ownership of its own.
void ModuleHost::SendMidiMessage (const juce::MidiMessage* message)
{
    if (message != nullptr)
        midiOutput.addEvent (*message, audio.currentSample);
}

void ModuleHost::SetOversampling (int factor)
{
    if (auto* core = widgetCore())
        core->SetOversampling (factor);
}

//==============================================================================
void ModuleHost::SetInitialSize (int width, int height)
{
    link.SetInitialSize (width, height, false);
}

void ModuleHost::ShowAboutBox()
{
    auto* gui = link.GetGuiManager();

    if (auto* shell = gui != nullptr ? gui->GetShell() : nullptr)
        shell->ShowAboutBox();
}

void ModuleHost::SetMPEValue (int dimension, int channel, double value, double secondValue, bool force)
{
    auto* core = widgetCore();

    if (auto* mapping = core != nullptr ? core->GetMPEMapping() : nullptr)
        mapping->HandleMPEValue (dimension, channel, value, secondValue, force);
}

// Gives the GUI manager only when a dialog may open now: on the message thread and with no file
// chooser showing. Otherwise it is null and the request is dropped, not queued.
GuiManager* ModuleHost::dialogGuiManager()
{
    // A dialog over an open file chooser would be modal under a modal window.
    auto* gui = link.GetGuiManager();
    return isMessageThread() && gui != nullptr && ! gui->IsFileDialogOpen() ? gui : nullptr;
}

void ModuleHost::ShowMessage (int kind, const char* title, const char* message)
{
    if (auto* gui = dialogGuiManager())
        gui->ShowMessageDialog ("ModuleMessage", textFrom (title), textFrom (message), kind, false, {}, false, {});
}

// Returns nothing to the module; the tag travels with the dialog to identify the question.
void ModuleHost::AskQuestion (const char* tag, const char* title, const char* question)
{
    if (auto* gui = dialogGuiManager())
        gui->ShowMessageDialog ("ModuleQuestion", textFrom (title), textFrom (question), 1, true, textFrom (tag), false, {});
}

void ModuleHost::AskForText (const char* tag, int kind, const char* text1, const char* text2, const char* text3)
{
    if (auto* gui = dialogGuiManager())
        gui->ShowTextInputDialog ("ModuleText", kind, textFrom (text1), textFrom (text2), textFrom (text3), textFrom (tag));
}

// An id without an on-screen owner is ignored before any flag changes, so a component is not
// marked as a toolbar item when there is nothing to show.
void ModuleHost::AddToToolbar (int id)
{
    auto component = find (id);
    auto* owner = component != nullptr ? component->GetOwner() : nullptr;

    if (owner == nullptr)
        return;

    // From now on the module's visibility calls leave it alone: the toolbar shows it.
    component->SetInToolbar (true);
    // Shown directly on the JUCE component, because the module's own visibility calls no longer
    // apply once the flag is set.
    owner->setVisible (true);

    if (auto* gui = link.GetGuiManager())
        gui->AddModuleToolbarItem (*owner);
}

//==============================================================================
void ModuleHost::SetModuleSkin (const char* name)
{
    auto* gui = link.GetGuiManager();
    auto* containerLink = gui != nullptr ? gui->GetContainer() : nullptr;
    auto* container = link.GetContainer();

    if (containerLink == nullptr || container == nullptr)
        return;

    // The name is looked up among resources of type "module". An unknown name gives a null id and
    // leaves the current skin in place.
    if (const auto skinId = containerLink->LookupResource (textFrom (name), "module"); ! skinId.isNull())
        container->SetSkinId (skinId);
}

//==============================================================================
bool ModuleHost::addUndo (const char* name, const char* transaction, double undoValue, juce::MemoryBlock undoData,
                          double redoValue, juce::MemoryBlock redoData)
{
    auto* gui = link.GetGuiManager();

    if (gui == nullptr)
        return false;

    // Starting a transaction for each call makes it a separate step for the user to undo, even
    // when several calls follow one another closely.
    auto& undoManager = gui->GetUndoManager();
    undoManager.beginNewTransaction (textFrom (transaction));

    // The undo manager takes ownership of the action. The action asks the link for the module when
    // it runs and holds no module pointer, since the history can outlive a module that was
    // unloaded. The lambda refers to the link, so the link must outlive the history.
    return undoManager.perform (new ModuleUndo ([&l = link] { return l.GetModule(); },
                                                undoValue, std::move (undoData),
                                                redoValue, std::move (redoData), textFrom (name)));
}

bool ModuleHost::AddUndoData (const char* name, const char* transaction, const void* undoData, int undoSize,
                              const void* redoData, int redoSize)
{
    return addUndo (name, transaction, 0.0, copyOf (undoData, undoSize), 0.0, copyOf (redoData, redoSize));
}

// Shares addUndo with the data form: here both blocks are empty, there both values are 0.0.
bool ModuleHost::AddUndoValue (const char* name, const char* transaction, double undoValue, double redoValue)
{
    return addUndo (name, transaction, undoValue, {}, redoValue, {});
}

//==============================================================================
juce::Point<int> ModuleHost::ZoomViewPosition (juce::Rectangle<int> bounds, juce::Point<int> size, double factor)
{
    // Centres the component in the view, in scaled coordinates. With x 400, width 200, view width
    // 1000 and factor 2, the view shows 500 unscaled units; half of the spare 300 is 150, so the
    // left edge is (400 - 150) * 2 = 500. The component then spans 800 to 1200, centred on 1000.
    // Near an edge the result can be negative; it is not clamped here.
    const auto x = (int) ((bounds.getX() - (int) ((size.x / factor - bounds.getWidth()) * 0.5)) * factor);
    const auto y = (int) ((bounds.getY() - (int) ((size.y / factor - bounds.getHeight()) * 0.5)) * factor);
    return { x, y };
}

void ModuleHost::ZoomToComponent (int id, double factor)
{
    // The toolbar's preset list would hang over a moving view: it hides for the zoom and then
    // shows again.
    auto* gui = link.GetGuiManager();
    auto* presets = gui != nullptr ? gui->GetPresetService() : nullptr;
    const bool listWasShowing = presets != nullptr && presets->IsDropListShowing();

    if (listWasShowing)
        presets->HideDropList (false);

    zoom (id, factor);

    // The gui pointer needs no test here: the list can only have been showing if the preset
    // service came from it.
    if (listWasShowing)
        if (auto* shell = gui->GetShell())
            shell->ShowPresetDropList();
}

void ModuleHost::zoom (int id, double factor)
{
    auto* container = link.GetContainer();

    // A factor that is not a finite positive number cannot scale anything: treat it as 1.0.
    if (id == 0 || factor == 1.0 || ! std::isfinite (factor) || factor <= 0.0)
    {
        link.ShowViewport (false);

        if (container != nullptr && container->GetOwner() != nullptr)
            container->GetOwner()->setTransform ({});

        return;
    }

    // Everything needed is checked before the view changes, so an unknown id leaves the present
    // zoom as it is.
    auto* owner = findOwner (id);

    if (owner == nullptr || container == nullptr || container->GetOwner() == nullptr)
        return;

    auto* view = container->GetOwner();
    // Must be read before SetScale below: it tells whether the scale really changes. If it stays
    // the same the view moves smoothly to the new position; if it changes, it goes there without
    // the smooth move.
    const auto currentScale = (double) view->getTransform().mat00;
    const auto position = ZoomViewPosition (owner->getBoundsInParent(), { view->getWidth(), view->getHeight() }, factor);

    link.ShowViewport (true);
    container->SetScale (factor);
    link.SetViewPosition (position, juce::approximatelyEqual (currentScale, factor));
}

const char* ModuleHost::GetPluginName()
{
    return "ZTPlugin";
}

//==============================================================================
void ModuleHost::StartGuiTimer (int timerId, int intervalMs)
{
    // Only timer 0 is logged, which keeps other timers a module starts and stops often from
    // filling the log.
    if (timerId == 0)
        juce::Logger::writeToLog ("Starting GUI timer (" + juce::String (intervalMs) + " ms).");

    if (auto* timer = link.GetModuleTimer())
        timer->startTimer (timerId, intervalMs);
}

void ModuleHost::StopGuiTimer (int timerId)
{
    if (timerId == 0)
        juce::Logger::writeToLog ("Stopping GUI timer.");

    if (auto* timer = link.GetModuleTimer())
        timer->stopTimer (timerId);
}

bool ModuleHost::IsGuiTimerRunning (int timerId)
{
    auto* timer = link.GetModuleTimer();
    return timer != nullptr && timer->isTimerRunning (timerId);
}

//==============================================================================
bool ModuleHost::QueryHost (int code, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                            std::intptr_t, void* argument8, std::intptr_t, std::intptr_t, void* argument11)
{
    // The code selects the request and the meaning of the arguments; only arguments 8 and 11 are
    // used. The return value is not a success flag throughout: codes 3 and 5 do their work and
    // still return false, as do unknown codes, while code 4 returns true even for a null buffer.
    switch (code)
    {
        case 2:
        {
            // JUCE's undo manager refuses new actions while it is undoing or redoing, so a module
            // can ask here before it records one.
            auto* gui = link.GetGuiManager();
            return gui != nullptr && gui->GetUndoManager().isPerformingUndoRedo();
        }

        case 3:
            // Modules write UTF-16, which is not wchar_t here.
            if (argument8 != nullptr)
                juce::Logger::writeToLog (juce::String (juce::CharPointer_UTF16 (static_cast<const juce::CharPointer_UTF16::CharType*> (argument8))));

            return false;

        case 4:
            if (auto* buffer = static_cast<char*> (argument11))
            {
                // The folder ends with a separator, so the module can append a file name directly.
                const auto folder = link.GetPreferencesFolder().getFullPathName()
                                    + juce::File::getSeparatorString();
                // strncpy pads a shorter path with zeros up to the given count, so the module's
                // buffer needs the full room even when the path is short.
                std::strncpy (buffer, folder.toRawUTF8(), maxPathBytes - 1);
            }

            return true;

        case 5:
            if (auto* flags = static_cast<int*> (argument8))
            {
                // Starts from the last modifiers JUCE has seen. When the mouse is over one of our
                // components, the mouse source's own state, which includes the buttons, replaces
                // them; that is looked up on the message thread only.
                auto mods = juce::ModifierKeys::currentModifiers;

                if (isMessageThread() && juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr)
                    mods = juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers();

                *flags = mods.getRawFlags();
            }

            return false;

        case 6:
            return link.IsStandalone();

        default:
            return false;
    }
}

//==============================================================================
bool ModuleHost::chooseFile (const char* title, const char* initialPath, const char* patterns, char* result, bool save)
{
    // The native chooser needs the message thread, so a call from elsewhere fails at once. On each
    // false return the module's result buffer is left untouched.
    if (! isMessageThread() || result == nullptr)
        return false;

    auto* gui = link.GetGuiManager();

    const auto initialText = textFrom (initialPath);
    juce::File initial;

    // Only an existing absolute path is used as the starting point. juce::File asserts on relative
    // text, so that is tested first; otherwise the chooser opens at its default place.
    if (juce::File::isAbsolutePath (initialText) && juce::File (initialText).exists())
        initial = juce::File (initialText);

    // While this flag is set, dialogGuiManager refuses message, question and text dialogs. It is
    // cleared straight after the chooser, before any of the early returns below, as leaving it set
    // would block those dialogs from then on.
    if (gui != nullptr)
        gui->SetFileDialogOpen (true);

    const auto chosen = chooserRunner != nullptr ? chooserRunner (textFrom (title), initial, textFrom (patterns), save)
                                                 : std::nullopt;

    if (gui != nullptr)
        gui->SetFileDialogOpen (false);

    if (! chosen.has_value())
        return false;

    // A save dialog may name a file that does not exist yet, but it must be in a real folder.
    const bool acceptable = chosen->exists() || (save && chosen->getParentDirectory().isDirectory());

    if (! acceptable)
        return false;

    const auto path = chosen->getFullPathName();
    // Counts the terminating zero, so with 2048 bytes the longest path accepted has 2047. A longer
    // one is refused and not cut, because a shortened path would name another file.
    const auto bytes = path.getNumBytesAsUTF8() + 1;

    // The module's buffer has no stated size; QueryHost 4 promises it 2048 bytes.
    if (bytes > (size_t) maxPathBytes)
        return false;

    std::memcpy (result, path.toRawUTF8(), bytes);
    return true;
}

bool ModuleHost::ChooseFileToOpen (const char* title, const char* initialPath, const char* patterns, char* result)
{
    return chooseFile (title, initialPath, patterns, result, false);
}

bool ModuleHost::ChooseFileToSave (const char* title, const char* initialPath, const char* patterns, char* result)
{
    return chooseFile (title, initialPath, patterns, result, true);
}

// Already on the message thread, the function runs directly. From another thread JUCE posts it and
// blocks until it has returned, so a caller holding a lock the message thread wants would
// deadlock. A null result can therefore come from the function itself or mean that it never ran.
void* ModuleHost::CallOnMessageThread (ZTMessageThreadFunction function, void* data)
{
    if (function == nullptr)
        return nullptr;

    if (isMessageThread())
        return function (data);

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr ? mm->callFunctionOnMessageThread (function, data) : nullptr;
}

void ModuleHost::AddModuleNote (const char* text)
{
    if (text != nullptr)
        link.AddModuleNote (juce::String::fromUTF8 (text));
}

// Compares the whole name and ignores case, so "<recent>" matches and "Recent" without the
// brackets does not. Without a preset manager no category is special.
bool ModuleHost::IsSpecialPresetCategory (const char* name)
{
    if (! link.HasPresetManager())
        return false;

    const auto text = textFrom (name);

    for (const auto* special : { "<All Presets>", "<Recent>", "<Favorites>" })
        if (text.equalsIgnoreCase (special))
            return true;

    return false;
}

bool ModuleHost::SaveUserPreset (const char* name, const char* category)
{
    auto* gui = link.GetGuiManager();
    auto* presets = gui != nullptr ? gui->GetPresetService() : nullptr;

    if (presets == nullptr)
        return false;

    // Both texts become parts of a path: neither may climb out of the user preset folder.
    auto folderName = juce::File::createLegalFileName (textFrom (category));

    // createLegalFileName removes separators but lets these two names through, as dots are legal
    // characters. They become an empty category.
    if (folderName == "." || folderName == "..")
        folderName = {};

    PresetInfo preset;
    preset.collection = "User Presets";
    preset.category = folderName;
    // The preset keeps the name as the module gave it; only the file name below is made legal. A
    // name with a slash is thus still displayed in full.
    preset.name = preset.displayName = textFrom (name);
    preset.presetID = juce::Uuid().toString();
    preset.presetType = 2;
    preset.location = presets->GetUserPresetFile (preset.collection, folderName,
                                                  juce::File::createLegalFileName (preset.name)).getFullPathName();

    return presets->SavePreset (preset, true, true);
}

//==============================================================================
void ModuleHost::ComponentSetValue (int id, double value, bool notifyHost)
{
    useComponent (id, [value, notifyHost] (ZTComponent& component)
    {
        auto* parameter = component.GetHostParameter();

        // Without notifying, the host's parameter takes the value quietly, so it is not echoed back.
        if (! notifyHost && parameter != nullptr)
            parameter->StoreValue ((float) component.ValueToNormalised (value));

        component.skipNextBubble = true;
        component.SetValueThreadSafe (value, true, false, false, false);

        // The host is told last, after the component has been given the new value.
        if (notifyHost && parameter != nullptr)
            component.NotifyHostThreadSafe();
    });
}

// Both ids must resolve before the parent is asked; otherwise the answer is false and nothing
// changes.
bool ModuleHost::ComponentAddChild (int parentId, int childId)
{
    auto parent = find (parentId);
    auto child = find (childId);
    return parent != nullptr && child != nullptr && parent->AddChild (child.get());
}

bool ModuleHost::ComponentRemoveChild (int parentId, int childId)
{
    auto parent = find (parentId);
    auto child = find (childId);
    return parent != nullptr && child != nullptr && parent->RemoveChild (child.get());
}

void ModuleHost::ComponentSetZOrder (int id, int index)
{
    if (auto component = find (id))
        component->SetZOrder (index);
}

// Transparency is the reverse of JUCE's alpha: 0.25 gives alpha 0.75. Values outside 0 to 1 are
// limited, so 2.0 is fully transparent.
void ModuleHost::ComponentSetTransparency (int id, double transparency)
{
    if (auto* owner = findOwner (id))
        owner->setAlpha (1.0f - juce::jlimit (0.0f, 1.0f, (float) transparency));
}

void ModuleHost::ComponentSetSkin (int id, const char* skinName)
{
    if (auto component = find (id))
        component->SetSkinName (textFrom (skinName));
}

void ModuleHost::ComponentSetEnabled (int id, bool enabled)
{
    useComponent (id, [&] (ZTComponent& component) { component.SetEnabled (enabled); });
}

void ModuleHost::ComponentSetVisible (int id, bool visible)
{
    useComponent (id, [&] (ZTComponent& component) { component.SetVisible (visible); });
}

void ModuleHost::ComponentSetPosition (int id, int x, int y)
{
    useComponent (id, [&] (ZTComponent& component) { component.SetPosition (x, y); });
}

void ModuleHost::ComponentSetSize (int id, int width, int height)
{
    if (auto component = find (id))
        component->SetSize (width, height);
}

void ModuleHost::ComponentSetMouseForwarded (int id, bool forwarded)
{
    if (auto component = find (id))
        component->SetMouseForwarded (forwarded);
}

// Deletion goes through the link and not through a plain delete here, so the side that registered
// the component can take it out. An id already deleted finds nothing, which makes a second call
// harmless.
void ModuleHost::ComponentDelete (int id)
{
    if (auto component = find (id))
        link.DeleteComponent (component.get());
}

void ModuleHost::ComponentMakeAutomatable (int id, int parameterIndex)
{
    if (auto component = find (id))
        component->MakeAutomatable (parameterIndex);
}

void ModuleHost::ComponentSetNotUndoable (int id)
{
    if (auto component = find (id))
        component->undoable = false;
}

void ModuleHost::ComponentSetForwardClicksWhenDisabled (int id, bool forward)
{
    if (auto component = find (id))
        component->SetForwardClicksWhenDisabled (forward);
}

void ModuleHost::ComponentToFront (int id, bool grabFocus)
{
    if (auto* owner = findOwner (id))
        owner->toFront (grabFocus);
}

void ModuleHost::ComponentToBack (int id)
{
    if (auto* owner = findOwner (id))
        owner->toBack();
}
