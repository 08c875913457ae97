#include "PluginCheck.h"

#include "ScreenGrab.h"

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
        formats.addFormat (new juce::VST3PluginFormat());
    else
        formats.addFormat (new juce::LV2PluginFormat());
}

PluginCheck::~PluginCheck()
{
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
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
    else
    {
        // JUCE's LV2 host reads no LV2_PATH: the folder that holds the bundle is the search path.
        const auto uris = pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                               false, false);

        for (const auto& uri : uris)
            pluginFormat->findAllTypesForFile (found, uri);
    }

    for (auto* description : found)
        if (description->name == pluginName)
            return std::make_unique<juce::PluginDescription> (*description);

    return nullptr;
}

bool PluginCheck::load()
{
    if (! bundle.exists())
        return fail ("no bundle at " + bundle.getFullPathName());

    const auto description = findDescription();

    if (description == nullptr)
        return fail ("no plug-in named " + juce::String (pluginName) + " in " + bundle.getFullPathName());

    juce::String message;
    instance = formats.createPluginInstance (*description, pluginCheckRate, pluginCheckBlock, message);

    if (instance == nullptr)
        return fail ("the plug-in could not be created: " + message);

    pluginCheckPinLoadedLibraries();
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
