// The host slots of the ADSR envelope. Part of ModuleHost.

#include "framework/host/ModuleHost.h"

#include "framework/widgets/ZTGuiADSREnvelope.h"

namespace
{
// Reads a skin id from its text form, for the node and marker skin slots. Unlike the image slots,
// these take the id itself and not a resource name, so nothing is looked up in the container.
// juce::Uuid parses the text as hex digits, and a null pointer goes in as an empty string, which
// gives the null Uuid.
juce::Uuid idFromText (const char* text)
{
    return juce::Uuid (text != nullptr ? juce::String::fromUTF8 (text) : juce::String());
}
} // namespace

// Returns the id that the other envelope slots need, or 0 if adoptWidget refused the widget. Those
// slots ignore an id that has no envelope.
int ModuleHost::ADSRCreate (ZTControlDescriptor* descriptor)
{
    return adoptWidget (std::make_unique<ZTGuiADSREnvelope> (widgetCore()), descriptor);
}

// Attack, decay and release share one range method and are told apart by the segment constant, so
// a copied slot must change that constant as well as its name.
void ModuleHost::ADSRSetAttackTimeRange (int id, double minimum, double maximum)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSegmentTimeRange (ZTGuiADSREnvelope::attackSegment, minimum, maximum);
}

void ModuleHost::ADSRSetDecayTimeRange (int id, double minimum, double maximum)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSegmentTimeRange (ZTGuiADSREnvelope::decaySegment, minimum, maximum);
}

// Sustain is a level and not a length of time, so it has its own range, value and skew methods and
// no segment constant.
void ModuleHost::ADSRSetSustainLevelRange (int id, double minimum, double maximum)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSustainLevelRange (minimum, maximum);
}

void ModuleHost::ADSRSetReleaseTimeRange (int id, double minimum, double maximum)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSegmentTimeRange (ZTGuiADSREnvelope::releaseSegment, minimum, maximum);
}

void ModuleHost::ADSRSetAttackTime (int id, double time)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSegmentTime (ZTGuiADSREnvelope::attackSegment, time);
}

void ModuleHost::ADSRSetDecayTime (int id, double time)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSegmentTime (ZTGuiADSREnvelope::decaySegment, time);
}

void ModuleHost::ADSRSetSustainLevel (int id, double level)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSustainLevel (level);
}

void ModuleHost::ADSRSetReleaseTime (int id, double time)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSegmentTime (ZTGuiADSREnvelope::releaseSegment, time);
}

void ModuleHost::ADSRShowNodes (int id, bool show)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetShowNodes (show);
}

// There is no segment argument, so one colour is given for the envelope's line as a whole. Alpha
// comes last, and 0 makes the line fully transparent.
void ModuleHost::ADSRSetLineColour (int id, juce::uint8 red, juce::uint8 green, juce::uint8 blue, juce::uint8 alpha)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSegmentColour (juce::Colour (red, green, blue, alpha));
}

void ModuleHost::ADSRSetNodeSkin (int id, const char* skinId)
{
    // A null skinId still reaches the envelope, as a null Uuid; it is not treated as "keep the
    // current skin".
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetNodeSkinId (idFromText (skinId));
}

void ModuleHost::ADSRSetLineThickness (int id, float thickness)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSegmentThickness (thickness);
}

void ModuleHost::ADSRSetAttackSkew (int id, double skew)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetTimeSkew (ZTGuiADSREnvelope::attackSegment, skew);
}

void ModuleHost::ADSRSetDecaySkew (int id, double skew)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetTimeSkew (ZTGuiADSREnvelope::decaySegment, skew);
}

// Goes to SetSustainSkew, while the other three skews go to SetTimeSkew with a segment.
void ModuleHost::ADSRSetSustainSkew (int id, double skew)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetSustainSkew (skew);
}

void ModuleHost::ADSRSetReleaseSkew (int id, double skew)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetTimeSkew (ZTGuiADSREnvelope::releaseSegment, skew);
}

// Moves the progress marker. The segment number comes straight from the module and is not checked
// here, unlike the fixed constants in the time slots.
void ModuleHost::ADSRSetProgress (int id, bool show, int segment, double progress)
{
    // Only the marker update goes through UpdateMarkerThreadSafe; the findWidget lookup before it
    // runs directly on the calling thread.
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->UpdateMarkerThreadSafe (show, segment, progress);
}

void ModuleHost::ADSRSetMarkerSkin (int id, const char* skinId)
{
    if (auto* envelope = findWidget<ZTGuiADSREnvelope> (id))
        envelope->SetMarkerSkinId (idFromText (skinId));
}
