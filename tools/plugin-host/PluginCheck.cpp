#include "PluginCheck.h"

#include "ScreenGrab.h"

#include "framework/plugin/XEventQueueWatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <link.h>

namespace
{
constexpr double pluginCheckRate = 48000.0;
constexpr int pluginCheckBlock = 512;

/** Pumps the message loop until `done` holds or `timeoutMs` has passed. */
template <typename Condition>
bool pluginCheckPumpUntil (Condition done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    return true;
}

/** Keeps every library loaded so far, the plug-in's included, until the process exits. A host
    unloads a plug-in with its last instance; what the plug-in's statics still hold would then be
    reported as leaked from code the sanitizer can no longer name. Pinned, their addresses stay
    named and reachable, and whatever really leaks is reported with its source lines. */
void pluginCheckPinLoadedLibraries()
{
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*)
                     {
                         if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
                             dlopen (info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

                         return 0;
                     },
                     nullptr);
}

/** The body of the plug-in's own state tree (its properties and children, without the root's
    type: a state kept while the module was missing comes back typed "failedState") inside a
    block a format's wrapper made. Found by the type name, raw or inside the encoded chunks of
    JUCE's VST3 host ("VC2!", then an XML element whose children hold the chunks) or in the
    state string of JUCE's LV2 wrapper (a Turtle preset). Empty when there is none. */
juce::MemoryBlock pluginCheckStateBody (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto* end = bytes + block.getSize();

    for (const juce::String type : { "savedState", "failedState" })
    {
        const auto* name = type.toRawUTF8();
        const auto* at = std::search (bytes, end, name, name + type.length() + 1);

        if (at == end)
            continue;

        // Our own plug-in's output, read to find where the tree ends.
        juce::MemoryInputStream in (at, (size_t) (end - at), false);

        if (juce::ValueTree::readFromStream (in).isValid())
        {
            const auto bodyStart = (size_t) type.length() + 1;
            return juce::MemoryBlock (at + bodyStart, (size_t) in.getPosition() - bodyStart);
        }
    }

    if (block.getSize() > 8 && std::memcmp (bytes, "VC2!", 4) == 0)
    {
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 8)))
        {
            for (auto* chunk : xml->getChildIterator())
            {
                juce::MemoryBlock decoded;

                if (decoded.fromBase64Encoding (chunk->getAllSubText().trim()))
                    if (auto found = pluginCheckStateBody (decoded); ! found.isEmpty())
                        return found;
            }
        }
    }

    const auto text = block.toString();
    const juce::String stateString (":StateString> \"");

    if (const int at = text.indexOf (stateString); at >= 0)
    {
        juce::MemoryBlock decoded;

        if (decoded.fromBase64Encoding (text.substring (at + stateString.length()).upToFirstOccurrenceOf ("\"", false, false)))
            return pluginCheckStateBody (decoded);
    }

    return {};
}

/** The URI of the plug-in a bundle's manifest describes (the subject typed lv2:Plugin, as JUCE's
    LV2 helper writes it); empty when there is none. */
juce::String pluginCheckLv2Uri (const juce::File& bundle)
{
    juce::String subject;

    for (auto line : juce::StringArray::fromLines (bundle.getChildFile ("manifest.ttl").loadFileAsString()))
    {
        line = line.trim();

        if (line.startsWithChar ('<') && line.endsWithChar ('>'))
            subject = line.substring (1, line.length() - 1);
        else if (line.startsWith ("a lv2:Plugin") && subject.isNotEmpty())
            return subject;
        else
            subject.clear();
    }

    return {};
}

/** The window the editor lives in while it is checked. */
class PluginCheckWindow final : public juce::DocumentWindow
{
public:
    explicit PluginCheckWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("ZTPlugin editor", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }
};
} // namespace

//==============================================================================
PluginCheck::PluginCheck (Format f, const juce::File& b) : format (f), bundle (b)
{
    if (format == Format::vst3)
    {
        formats.addFormat (new juce::VST3PluginFormat());
        return;
    }

    // JUCE's LV2 host reads no LV2_PATH: when it is made it loads every bundle of its fixed
    // folders (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2), and each search loads them all again,
    // losing memory each time. It is made while HOME names a folder of this check's own whose
    // .lv2 holds only a link to the bundle, so that the one load at its making finds the bundle,
    // and it is never asked to search.
    lv2Home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("olvane-plugin-host-lv2", {});
    const auto link = lv2Home.getChildFile (".lv2").getChildFile (bundle.getFileName());

    if (! link.getParentDirectory().createDirectory() || ! bundle.createSymbolicLink (link, true))
        fail ("cannot link the bundle into " + link.getParentDirectory().getFullPathName());

    const auto* home = std::getenv ("HOME");
    const std::optional<std::string> previousHome = home != nullptr ? std::optional<std::string> (home) : std::nullopt;
    setenv ("HOME", lv2Home.getFullPathName().toRawUTF8(), 1);
    formats.addFormat (new juce::LV2PluginFormat());

    if (previousHome)
        setenv ("HOME", previousHome->c_str(), 1);
    else
        unsetenv ("HOME");
}

PluginCheck::~PluginCheck()
{
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
    lv2Home.deleteRecursively();
}

bool PluginCheck::fail (const juce::String& message)
{
    error = message;
    return false;
}

std::unique_ptr<juce::PluginDescription> PluginCheck::findDescription()
{
    auto* pluginFormat = formats.getFormat (0);
    juce::OwnedArray<juce::PluginDescription> found;

    if (format == Format::vst3)
    {
        pluginFormat->findAllTypesForFile (found, bundle.getFullPathName());
    }
    else if (const auto uri = pluginCheckLv2Uri (bundle); uri.isNotEmpty())
    {
        pluginFormat->findAllTypesForFile (found, uri);
    }

    for (auto* candidate : found)
        if (candidate->name == pluginName)
            return std::make_unique<juce::PluginDescription> (*candidate);

    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> PluginCheck::createInstance()
{
    if (! bundle.exists())
    {
        fail ("no bundle at " + bundle.getFullPathName());
        return nullptr;
    }

    if (description == nullptr)
        description = findDescription();

    if (description == nullptr)
    {
        fail ("no plug-in named " + juce::String (pluginName) + " in " + bundle.getFullPathName());
        return nullptr;
    }

    juce::String message;
    auto created = formats.createPluginInstance (*description, pluginCheckRate, pluginCheckBlock, message);

    if (created == nullptr)
        fail ("the plug-in could not be created: " + message);
    else
        pluginCheckPinLoadedLibraries();

    return created;
}

bool PluginCheck::load()
{
    instance = createInstance();
    return instance != nullptr;
}

void PluginCheck::unload()
{
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
}

bool PluginCheck::checkStateRoundTrip (juce::MemoryBlock& saved)
{
    if (instance == nullptr)
        return fail ("no instance");

    saved.reset();
    instance->getStateInformation (saved);

    if (saved.isEmpty())
        return fail ("the instance saved an empty block");

    auto second = createInstance();

    if (second == nullptr)
        return false;

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    second.reset();

    if (again != saved)
        return fail ("a second instance gave back " + juce::String ((int) again.getSize()) + " bytes for "
                     + juce::String ((int) saved.getSize()) + " it was given, or other bytes");

    return true;
}

bool PluginCheck::checkStateKeptWithoutModule (const juce::MemoryBlock& saved)
{
    if (instance == nullptr)
        return fail ("no instance");

    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    instance->getStateInformation (again);

    // The format's wrapper adds data of its own (VST3: the bypass state, which an instance
    // without its module's parameters answers differently); the plug-in's own tree must hold
    // what it was given.
    const auto savedBody = pluginCheckStateBody (saved);
    const auto returnedBody = pluginCheckStateBody (again);

    if (savedBody.isEmpty())
        return fail ("no state tree in the block: " + saved.toString().substring (0, 200) + " ...");

    if (returnedBody != savedBody)
        return fail ("an instance without its module gave back a state tree of " + juce::String ((int) returnedBody.getSize())
                     + " bytes for " + juce::String ((int) savedBody.getSize()) + " it was given, or other bytes");

    return true;
}

bool PluginCheck::checkIdentity()
{
    if (instance == nullptr)
        return fail ("no instance");

    if (instance->getName() != pluginName)
        return fail ("the instance calls itself \"" + instance->getName() + "\"");

    const auto stereo = juce::AudioChannelSet::stereo();

    if (instance->getBusCount (true) < 1 || instance->getChannelLayoutOfBus (true, 0) != stereo)
        return fail ("the main input is not stereo");

    if (instance->getBusCount (false) < 1 || instance->getChannelLayoutOfBus (false, 0) != stereo)
        return fail ("the main output is not stereo");

    if (! instance->acceptsMidi())
        return fail ("the instance takes no MIDI");

    return true;
}

bool PluginCheck::checkNoteSounds()
{
    if (instance == nullptr)
        return fail ("no instance");

    instance->setRateAndBufferSizeDetails (pluginCheckRate, pluginCheckBlock);
    instance->prepareToPlay (pluginCheckRate, pluginCheckBlock);

    const int channels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, pluginCheckBlock);
    float loudest = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        juce::MidiBuffer midi;

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);

        instance->processBlock (buffer, midi);

        for (int channel = 0; channel < instance->getTotalNumOutputChannels(); ++channel)
            loudest = juce::jmax (loudest, buffer.getMagnitude (channel, 0, pluginCheckBlock));
    }

    if (! std::isfinite (loudest) || loudest < 0.01f)
        return fail ("a note gave no sound (loudest sample " + juce::String (loudest) + ")");

    return true;
}

bool PluginCheck::checkEditor (const juce::File& screenshot)
{
    if (instance == nullptr)
        return fail ("no instance");

    if (! instance->hasEditor())
        return fail ("the instance has no editor");

    // An LV2 editor is a window of the plug-in's own X connection, which JUCE's LV2 host embeds in
    // a holder window that it sizes only once it has read the reparent, configure and embedding
    // events about it. The round trips made on JUCE's connection meanwhile (whether a window
    // shows is a property read) pull those events into Xlib's queue, where JUCE, reading only
    // when its socket wakes it, never looks: the holder stays 1x1 and the screen shows black. The
    // watch hands them to JUCE; made first, it outlives the window and the editor's removal.
    const XEventQueueWatch embeddingEvents;

    auto* editor = instance->createEditorIfNeeded();

    if (editor == nullptr)
        return fail ("the editor could not be created");

    auto window = std::make_unique<PluginCheckWindow> (editor);

    if (! pluginCheckPumpUntil ([&] { return window->isShowing() && editor->getWidth() > 0; }, 10000))
        return fail ("the editor window never showed");

    // The plug-in paints into its own X window inside ours: what the screen shows is the proof.
    // A blank or half-mapped window has a handful of colours; the toolbar's icons bring many.
    juce::Image shot;
    const bool painted = pluginCheckPumpUntil ([&]
    {
        shot = ScreenGrab::grab (window->getScreenBounds());
        return shot.isValid() && ScreenGrab::countColours (shot) >= ScreenGrab::maxColoursCounted;
    }, 15000);

    if (! shot.isValid())
        return fail ("the screen could not be read");

    if (screenshot != juce::File())
    {
        screenshot.deleteFile();
        juce::FileOutputStream out (screenshot);
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (shot, out))
            return fail ("the screenshot could not be written to " + screenshot.getFullPathName());
    }

    if (! painted)
        return fail ("the editor's window shows nothing of it");

    window.reset();

    if (! pluginCheckPumpUntil ([&] { return instance->getActiveEditor() == nullptr; }, 10000))
        return fail ("the editor stayed after its window closed");

    return true;
}
