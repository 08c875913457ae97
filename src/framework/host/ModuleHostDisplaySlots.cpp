// The host slots of the display widgets (LED, meters, digital counter, image) and the creation
// steps every widget's create slot shares. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/component/GuiManager.h"
#include "framework/component/ModuleContainerLink.h"
#include "framework/component/ZTCore.h"
#include "framework/host/ModuleHostLink.h"
#include "framework/widgets/ZTAnalogVUMeter.h"
#include "framework/widgets/ZTDigitalCounter.h"
#include "framework/widgets/ZTImage.h"
#include "framework/widgets/ZTLED.h"
#include "framework/widgets/ZTVUMeter.h"
#include "services/SharedHelpers.h"
#include "ui/ResourceManager.h"

namespace
{
// Turns a module's UTF-8 text into a juce::String, with null becoming empty, for the image slots
// below. Since null and "" end up alike, the slots that take a pair of names can use one isEmpty
// test to see whether a second name was given.
juce::String displayTextOf (const char* text)
{
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
}
} // namespace

// Gives the core that the create slots pass to each widget's constructor, or null when the link
// has no GUI manager.
ZTCore* ModuleHost::widgetCore()
{
    auto* gui = link.GetGuiManager();
    return gui != nullptr ? &gui->GetCore() : nullptr;
}

// The shared last step of the create slots: checks the surroundings, applies the descriptor,
// registers the widget and puts it on screen. It returns the widget's id, or 0 on failure. It owns
// the widget until registration succeeds, so each early return destroys it, and a raw pointer kept
// by a create slot is valid only after a non-zero result. The widget itself must not be null,
// because it is used without a test.
int ModuleHost::adoptWidget (std::unique_ptr<ZTComponent> widget, ZTControlDescriptor* descriptor)
{
    auto* container = link.GetContainer();

    // Checked before anything is changed. Both JUCE components are needed later: the container's
    // as parent and the widget's as child.
    if (container == nullptr || container->GetOwner() == nullptr || widget->GetOwner() == nullptr)
        return 0;

    // The descriptor and both names are in place before RegisterComponent sees the widget. A null
    // descriptor is allowed and simply leaves the names as they were constructed.
    widget->SetDescriptor (descriptor);

    if (descriptor != nullptr)
    {
        widget->SetName (descriptor->GetName());
        widget->SetDisplayName (descriptor->GetDisplayName());
    }

    // Registration gets a raw pointer while the unique_ptr still owns the widget, so a refusal
    // here frees it.
    if (! link.RegisterComponent (widget.get()))
        return 0;

    // Ownership is given up only now that registration has succeeded. Releasing earlier would leak
    // the widget on a refusal; not releasing would destroy a registered widget at the end of this
    // method.
    auto* registered = widget.release();
    auto* owner = registered->GetOwner();
    // addChildComponent, unlike addAndMakeVisible, does not show the child, so visibility is set
    // separately. The -1 places it in front of its siblings.
    owner->setVisible (true);
    container->GetOwner()->addChildComponent (owner, -1);
    return registered->GetId();
}

// Follows the same path as moduleResource but always asks for the "image" type.
juce::Uuid ModuleHost::imageResource (const char* name)
{
    auto* gui = link.GetGuiManager();
    auto* containerLink = gui != nullptr ? gui->GetContainer() : nullptr;
    return containerLink != nullptr ? containerLink->LookupResource (displayTextOf (name), "image") : juce::Uuid::null();
}

//==============================================================================
int ModuleHost::LEDCreate (ZTControlDescriptor* descriptor)
{
    return adoptWidget (std::make_unique<ZTLED> (widgetCore()), descriptor);
}

void ModuleHost::LEDFlash (int id, int milliseconds)
{
    if (auto* led = findWidget<ZTLED> (id))
        led->Flash (milliseconds);
}

// The whole period comes first and the lit part second: a call with 500 and 100 requests a 500 ms
// cycle with 100 ms on.
void ModuleHost::LEDBlink (int id, int periodMs, int onTimeMs)
{
    if (auto* led = findWidget<ZTLED> (id))
        led->Blink (periodMs, onTimeMs);
}

void ModuleHost::LEDStopBlink (int id)
{
    if (auto* led = findWidget<ZTLED> (id))
        led->StopBlink();
}

int ModuleHost::AnalogVUMeterCreate (ZTControlDescriptor* descriptor)
{
    return adoptWidget (std::make_unique<ZTAnalogVUMeter> (widgetCore()), descriptor);
}

int ModuleHost::VUMeterCreate (ZTControlDescriptor* descriptor)
{
    return adoptWidget (std::make_unique<ZTVUMeter> (widgetCore()), descriptor);
}

//==============================================================================
int ModuleHost::DigitalCounterCreate (ZTControlDescriptor* descriptor, int digitCount)
{
    auto counter = std::make_unique<ZTDigitalCounter> (widgetCore());
    auto* created = counter.get();
    const int id = adoptWidget (std::move (counter), descriptor);

    // The digit count is applied after adoption, and only for a non-zero id, because a refused
    // counter has already been destroyed.
    if (id != 0)
        created->SetDigits (digitCount);

    return id;
}

void ModuleHost::DigitalCounterClearSegments (int id, int digit)
{
    if (auto* counter = findWidget<ZTDigitalCounter> (id))
        counter->ClearSegments (digit);
}

void ModuleHost::DigitalCounterSetSegments (int id, int digit, int mask)
{
    if (auto* counter = findWidget<ZTDigitalCounter> (id))
        counter->SetSegments (digit, mask);
}

void ModuleHost::DigitalCounterSetJustification (int id, int index)
{
    if (auto* counter = findWidget<ZTDigitalCounter> (id))
    {
        // Begins from left, where ButtonSetJustification begins with no flags, before the index is
        // applied to it.
        juce::Justification justification (juce::Justification::left);
        ApplyJustificationIndex (justification, index);
        counter->SetJustification (justification);
    }
}

//==============================================================================
int ModuleHost::ImageCreate (ZTControlDescriptor* descriptor, bool animation)
{
    return adoptWidget (std::make_unique<ZTImage> (widgetCore(), animation), descriptor);
}

void ModuleHost::ImageSetImage (int id, const char* name)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetImage (imageResource (name), juce::Uuid::null());
}

// Adds a frame with one picture; the null Uuid fills the place of the second picture that
// ImageAddFramePair can supply.
void ModuleHost::ImageAddFrame (int id, const char* name)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->AddFrameFromResource (imageResource (name), juce::Uuid::null());
}

void ModuleHost::ImageAddFrameFromMemory (int id, const void* data, int size)
{
    // Without bytes there is nothing to copy: no block of undefined contents is made.
    if (data == nullptr || size <= 0)
        return;

    // The MemoryBlock copies the bytes, so the module may reuse or free its buffer after the call.
    // The cast is sound because the test above let only positive sizes through; -1 would have
    // turned into a huge size_t.
    if (auto* image = findWidget<ZTImage> (id))
        image->AddFrameFromMemory (juce::MemoryBlock (data, (size_t) size));
}

void ModuleHost::ImageClearFrames (int id)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->ClearFrames (true);
}

int ModuleHost::ImageGetFrameCount (int id)
{
    auto* image = findWidget<ZTImage> (id);
    // An unknown id counts as an image with no frames.
    return image != nullptr ? image->GetFrameCount() : 0;
}

void ModuleHost::ImageSetFrame (int id, int frame)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetFrame (frame);
}

int ModuleHost::ImageGetFrame (int id)
{
    auto* image = findWidget<ZTImage> (id);
    return image != nullptr ? image->GetFrame() : 0;
}

void ModuleHost::ImageSetSpeed (int id, int intervalMs, float framesPerTick, bool restartNow)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetSpeed (intervalMs, framesPerTick, restartNow);
}

void ModuleHost::ImageSetInterval (int id, int intervalMs, bool restartNow)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetInterval (intervalMs, restartNow);
}

void ModuleHost::ImageSetLoop (int id, bool loop)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetLoop (loop);
}

void ModuleHost::ImageSetPlayMode (int id, int mode)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetPlayMode (mode);
}

void ModuleHost::ImagePlay (int id, int mode, bool loop, int intervalMs, int startFrame)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->Play (mode, loop, intervalMs, startFrame);
}

// Gives a module direct access to the bytes of a named image resource. The id only has to belong
// to an image widget; the data is found by name and need not be what that widget shows. No copy is
// made here, so the caller must not free the pointer and should be done with it before calling
// ImageReleaseData for the same name.
const void* ModuleHost::ImageGetData (int id, const char* name, int* size)
{
    // Cleared first so that every failing return below leaves a size of 0 beside the null pointer.
    // The size pointer itself is optional.
    if (size != nullptr)
        *size = 0;

    if (findWidget<ZTImage> (id) == nullptr)
        return nullptr;

    auto* resource = ResourceManager::FindResource (imageResource (name), true);

    if (resource == nullptr)
        return nullptr;

    if (size != nullptr)
        *size = (int) resource->GetData().getSize();

    return resource->GetData().getData();
}

// The counterpart of ImageGetData: it needs an id with an image widget and the same name, from
// which it looks up the same resource id.
void ModuleHost::ImageReleaseData (int id, const char* name)
{
    if (findWidget<ZTImage> (id) != nullptr)
        ResourceManager::ReleaseResource (imageResource (name));
}

void ModuleHost::ImageSetImagePair (int id, const char* name, const char* secondName)
{
    // A null or empty second name skips the lookup and gives a null Uuid, which makes the call
    // identical to ImageSetImage.
    if (auto* image = findWidget<ZTImage> (id))
        image->SetImage (imageResource (name), displayTextOf (secondName).isEmpty() ? juce::Uuid::null() : imageResource (secondName));
}

void ModuleHost::ImageAddFramePair (int id, const char* name, const char* secondName)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->AddFrameFromResource (imageResource (name),
                                     displayTextOf (secondName).isEmpty() ? juce::Uuid::null() : imageResource (secondName));
}

void ModuleHost::ImageSetFilmstrip (int id, bool on, int frameWidth, int frameHeight)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetFilmstrip (on, frameWidth, frameHeight);
}

void ModuleHost::ImageSetFrameGrid (int id, int rows, int columns, int frameCount)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetFrameGrid (rows, columns, frameCount);
}

void ModuleHost::ImageStop (int id)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->Stop();
}

// The context pointer is passed on untouched and this slot takes no ownership of it, so the module
// must keep it alive for as long as the callback may run.
void ModuleHost::ImageSetFrameCallback (int id, ZTImageFrameCallback callback, void* context)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetFrameCallback (callback, context);
}

// The angle is passed on without conversion. It is in radians, so a quarter turn is about 1.571,
// not 90.
void ModuleHost::ImageSetRotation (int id, float radians)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetRotation (radians);
}

void ModuleHost::ImageSetRotationCentre (int id, juce::Point<float> centre)
{
    if (auto* image = findWidget<ZTImage> (id))
        image->SetRotationCentre (centre);
}
