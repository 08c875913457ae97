/*  A product module for the host's tests: a real shared library the tests open with dlopen. It
    keeps a private JUCE copy and exports nothing but its C entry points. Every call it gets is
    recorded as one line: the module-table slot, the entry's name, its arguments and the calling
    thread; the tests read the lines through OlvaneTestModule_Calls and set its answers (texts,
    state bytes, API version) through OlvaneTestModule_SetScript.

    Threads: the record and the script are guarded by one mutex; a module object itself is called
    on the message thread, and ProcessSample on the audio thread. */

#include "framework/component/ZTControlDescriptor.h"
#include "framework/host/ZTHost.h"
#include "framework/host/ZTModule.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define OLVANE_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
std::mutex lock;
std::vector<std::string> calls;
std::map<std::string, std::string> script;
std::string callsText;
int modulesMade = 0;

/** The scripted answer, else the environment's OLVANE_TEST_MODULE_<key>: tests that must hold no
    handle of their own to this library (so that closing the loader's unmaps it) script it there. */
std::string scripted (const std::string& key, const std::string& fallback = {})
{
    std::lock_guard<std::mutex> guard (lock);

    if (const auto found = script.find (key); found != script.end())
        return found->second;

    const auto* fromEnvironment = std::getenv (("OLVANE_TEST_MODULE_" + key).c_str());
    return fromEnvironment != nullptr ? fromEnvironment : fallback;
}

/** While raised (OlvaneTestModule_HoldDemoValues), the demo knob's take of a new value waits, as
    a module's slow work holds the thread that hands it a value; checked lock-free first, so an
    unheld take costs nothing. */
std::atomic<bool> demoValuesHeld { false };
std::mutex demoHoldLock;
std::condition_variable demoHoldReleased;

void waitWhileDemoValuesHeld()
{
    if (! demoValuesHeld.load())
        return;

    std::unique_lock<std::mutex> held (demoHoldLock);
    demoHoldReleased.wait (held, [] { return ! demoValuesHeld.load(); });
}

std::string threadName()
{
    std::ostringstream out;
    out << std::hash<std::thread::id>() (std::this_thread::get_id());
    return out.str();
}

/** The demo's own sound, made when no file is named: 0.6 s of a plucked fifth at 44.1 kHz that
    dies away, written as a WAV file into the temporary folder. Its path, empty when it could not
    be written. */
std::string writeDemoSound()
{
    constexpr double rate = 44100.0;
    constexpr int frames = 26460;
    juce::AudioBuffer<float> samples (1, frames);

    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        const double pluck = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                           + 0.6 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t);
        samples.setSample (0, i, (float) (0.55 * pluck * std::exp (-5.0 * t) * std::min (1.0, t * 400.0)));
    }

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("olvane-demo-sound.wav");
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (stream->failedToOpen())
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));

    if (writer == nullptr)
        return {};

    stream.release();   // the writer owns it now
    writer->writeFromAudioSampleBuffer (samples, 0, frames);
    return file.getFullPathName().toStdString();
}

class TestModule final : public ZTModule
{
public:
    explicit TestModule (ZTHost* h) : host (h), number (++modulesMade) {}
    ~TestModule() override { record (0, "~TestModule", ""); }

    void Initialise() override
    {
        record (1, "Initialise", "");
        recordMidi = scripted ("processMidi") == "on";
        demo = scripted ("demo") == "on";

        if (demo)
            buildDemoWidgets();

        if (scripted ("displayWidgets") == "on")
            buildDisplayWidgets();

        if (scripted ("controlWidgets") == "on")
            buildControlWidgets();

        if (scripted ("toolbarWidget") == "on")
            buildToolbarWidgets();

        if (scripted ("valueWidgets") == "on")
            buildValueWidgets();

        if (scripted ("envelopeWidgets") == "on")
            buildEnvelopeWidgets();

        if (scripted ("curveWidgets") == "on")
            buildCurveWidgets();

        if (scripted ("jackWidgets") == "on")
            buildJackWidgets();

        if (scripted ("keyboardWidgets") == "on")
            buildKeyboardWidgets();

        if (scripted ("soundWidgets") == "on")
            buildSoundWidgets();

        if (const auto knobs = std::atoi (scripted ("knobGrid", "0").c_str()); knobs > 0)
            buildKnobGrid (knobs);

        // From here on the record stays as it is and events cost next to nothing, as in a real
        // module: what the host does around them is what a benchmark wants to see.
        quiet = scripted ("quiet") == "on";
    }

    void HandleEvent (ZTControlDescriptor* descriptor, int code, double value, int a, int b, int c, void* pointer) override
    {
        // The host's reset: the demo voice falls silent.
        if (descriptor == nullptr && code == 43)
            voiceOn = false;

        if (quiet.load (std::memory_order_relaxed))
            return;

        std::ostringstream args;
        args << "descriptor=" << (descriptor != nullptr ? descriptor->name : "null") << " code=" << code
             << " value=" << value << " ints=" << a << "," << b << "," << c;

        // Theme changes hand over the host's string holding the theme name.
        if (code == 47 && pointer != nullptr)
            args << " text=" << static_cast<juce::String*> (pointer)->toStdString();

        // Dialog answers hand over a zero-terminated text: the question's tag or the entry; a
        // dropped file its path.
        if ((code == 22 || code == 48 || code == 52) && pointer != nullptr)
            args << " text=" << static_cast<const char*> (pointer);

        // The envelope's values: the record a module reads during the call.
        if (code == 53 && pointer != nullptr)
        {
            const auto* v = static_cast<const EnvelopeValues*> (pointer);
            args << " adsr=" << v->attack << "," << v->decay << "," << v->sustain << "," << v->release
                 << "," << (int) v->finished;
        }

        record (3, "HandleEvent", args.str());
    }

    void Shutdown() override                   { record (2, "Shutdown", ""); }

    void SetSampleRate (double sampleRate, int maximumBlockSize) override
    {
        std::ostringstream args;
        args << "rate=" << sampleRate << " block=" << maximumBlockSize;
        record (8, "SetSampleRate", args.str());

        if (sampleRate > 0.0)
            rate = sampleRate;
    }

    const char* GetControlText (ZTControlDescriptor* descriptor) override
    {
        record (4, "GetControlText", descriptor != nullptr ? descriptor->name : "null");
        controlText = scripted (std::string ("text.") + (descriptor != nullptr ? descriptor->name : ""));
        return controlText.c_str();
    }

    const void* GetStateData (int* size) override
    {
        record (5, "GetStateData", "");
        state = scripted ("state");
        *size = (int) state.size();
        return state.data();
    }

    void SetStateData (const void* data, int size) override
    {
        record (6, "SetStateData", std::string (static_cast<const char*> (data), (size_t) size));
    }

    void ProcessSample() override
    {
        if (demo)
        {
            processDemo();
            return;
        }

        if (! recordMidi)
        {
            record (7, "ProcessSample", "");
            return;
        }

        std::ostringstream args;
        const auto* midi = host->GetMidiInput();
        args << "midi=" << (midi != nullptr ? midi->getNumEvents() : 0);

        if (midi != nullptr)
            for (const auto event : *midi)
            {
                args << " at=" << event.samplePosition << " bytes=" << std::hex;

                for (int i = 0; i < event.numBytes; ++i)
                    args << (i > 0 ? "," : "") << (int) event.data[i];

                args << std::dec;
            }

        record (7, "ProcessSample", args.str());
    }

    void ApplyUndo (const char* name, double value, const void* data) override
    {
        std::ostringstream args;
        args << "name=" << (name != nullptr ? name : "null") << " value=" << value
             << " data=" << (data != nullptr ? static_cast<const char*> (data) : "null");
        record (9, "ApplyUndo", args.str());
    }

    void JackConnected (ZTControlDescriptor* jack, ZTControlDescriptor* cable) override
    {
        record (10, "JackConnected", std::string ("jack=") + nameOf (jack) + " cable=" + nameOf (cable));
    }

    void JackDisconnected (ZTControlDescriptor* jack) override
    {
        record (11, "JackDisconnected", std::string ("jack=") + nameOf (jack));
    }

    ZTControlDescriptor* CreateCableControl (int cableType) override
    {
        auto* cable = describe (("cable" + std::to_string (++cablesMade)).c_str());
        cable->callbacks = &jackCallbacks;
        record (12, "CreateCableControl", "type=" + std::to_string (cableType) + " control=" + cable->name);
        return cable;
    }

    void ReleaseCableControl (ZTControlDescriptor* cable) override
    {
        record (13, "ReleaseCableControl", std::string ("control=") + nameOf (cable));
    }

    void TimerCallback (int timerId) override  { record (18, "TimerCallback", std::to_string (timerId)); }
    void HostNotice (int value) override       { record (19, "HostNotice", std::to_string (value)); }

    void SetValueFromText (ZTControlDescriptor*, const char* text, double value) override
    {
        record (20, "SetValueFromText", std::string (text != nullptr ? text : "null") + " " + std::to_string (value));
    }

    ZTHost* host;

private:
    ZTControlDescriptor* describe (const char* name)
    {
        auto& d = descriptors.emplace_back (std::make_unique<ZTControlDescriptor>());
        std::snprintf (d->name, sizeof (d->name), "%s", name);
        std::snprintf (d->displayName, sizeof (d->displayName), "%s", name);
        return d.get();
    }

    /** A light, both meters, a counter and an animation driven through their host slots. */
    void buildDisplayWidgets()
    {
        // Two 1 x 1 frames, red then green.
        static const unsigned char twoFrames[] = {
            'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0,
            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,
            0x3B };

        const int led = host->LEDCreate (describe ("led"));
        host->LEDFlash (led, 60000);

        const int meter = host->VUMeterCreate (describe ("meter"));
        host->ComponentSetValue (meter, 0.5, false);

        const int counter = host->DigitalCounterCreate (describe ("counter"), 3);
        host->ComponentSetValue (counter, -42.0, false);
        host->DigitalCounterSetJustification (counter, 7);

        const int needle = host->AnalogVUMeterCreate (describe ("needle"));
        host->ComponentSetValue (needle, 1.0, false);

        const int picture = host->ImageCreate (describe ("picture"), true);
        host->ImageAddFrameFromMemory (picture, twoFrames, (int) sizeof (twoFrames));
        host->ImagePlay (picture, 0, true, 60000, 5);

        std::ostringstream args;
        args << "created=" << (led > 0 && meter > 0 && counter > 0 && needle > 0 && picture > 0)
             << " frames=" << host->ImageGetFrameCount (picture) << " frame=" << host->ImageGetFrame (picture)
             << " wrongKind=" << host->ImageGetFrameCount (led);
        record (1, "DisplayWidgets", args.str());
    }

    /** The control callbacks of the widgets buildControlWidgets makes: every value, notification
        and text a widget sends is recorded with its control's name. */
    struct ControlCallbacks final : ZTControlCallbacks
    {
        explicit ControlCallbacks (TestModule& m) : module (m) {}

        void ValueChanged (ZTControlDescriptor& d, double value, int, int, int) override
        {
            std::ostringstream args;
            args << "control=" << d.name << " value=" << value;
            module.record (8, "ControlValue", args.str());
        }

        void Notify (ZTControlDescriptor& d, int code, double, int a, int, int, void*) override
        {
            std::ostringstream args;
            args << "control=" << d.name << " code=" << code << " a=" << a;
            module.record (50, "ControlNotify", args.str());
        }

        void TextChanged (ZTControlDescriptor& d, const char* text) override
        {
            module.record (52, "ControlText", std::string ("control=") + d.name + " text=" + (text != nullptr ? text : "null"));
        }

        void MPEChanged (ZTControlDescriptor& d, bool on) override
        {
            d.mpeOn = on ? 1 : 0;
            module.record (46, "ControlMPE", std::string ("control=") + d.name + " on=" + (on ? "1" : "0"));
        }

        double GetMPELevel (ZTControlDescriptor& d) override    { return scriptedNumber (std::string ("mpeLevel.") + d.name); }

        TestModule& module;
    };

    /** A button, a toggle, a number label, the three shapes and a scroll bar, each made and set
        up through its host slots, with callbacks that record what the widgets send. */
    void buildControlWidgets()
    {
        auto control = [this] (const char* name)
        {
            auto* d = describe (name);
            d->callbacks = &controlCallbacks;
            return d;
        };

        const int button = host->ButtonCreate (control ("button"));
        host->ComponentSetSkin (button, "FlatButton");
        host->ComponentSetPosition (button, 10, 10);
        host->ComponentSetSize (button, 40, 40);
        host->ButtonSetText (button, "Go");
        host->ButtonShowContent (button, true);
        host->ButtonSetJustification (button, 7);
        host->ButtonSetTextColour (button, 0xFFFFFFFFu);

        const int toggle = host->ToggleCreate (control ("toggle"), 1, 0);
        host->ComponentSetPosition (toggle, 60, 10);
        host->ComponentSetSize (toggle, 40, 40);

        const int label = host->LabelCreate (control ("number"), "50");
        host->ComponentSetPosition (label, 110, 10);
        host->ComponentSetSize (label, 60, 20);
        host->LabelSetNumberEditing (label, true);
        host->LabelSetNumberRange (label, 0, 100);
        host->LabelSetNumberStep (label, 5);
        host->LabelSetTextColour (label, 255, 255, 255, 255);
        host->LabelSetBackgroundColour (label, 40, 40, 40, 255);

        const int rectangle = host->RectangleCreate (control ("rectangle"));
        host->ComponentSetPosition (rectangle, 180, 10);
        host->ComponentSetSize (rectangle, 30, 30);
        host->RectangleSetFillColour (rectangle, 200, 40, 40, 255);

        const int ellipse = host->EllipseCreate (control ("ellipse"));
        host->ComponentSetPosition (ellipse, 220, 10);
        host->ComponentSetSize (ellipse, 30, 30);

        auto* lineControl = control ("line");
        const int line = host->LineCreate (lineControl);
        host->LineSetThickness (line, 4.0f);
        host->LineSetColour (line, 255, 255, 0, 255);
        host->LineSetPoints (line, 10, 70, 110, 70);

        const int bar = host->ScrollbarCreate (control ("bar"), false, true);
        host->ComponentSetPosition (bar, 10, 90);
        host->ComponentSetSize (bar, 200, 14);
        host->ScrollbarSetRangeLimits (bar, 0, 100);
        host->ScrollbarSetRangeSize (bar, 20);
        host->ScrollbarSetPosition (bar, 90);

        std::ostringstream args;
        args << "created=" << (button > 0 && toggle > 0 && label > 0 && rectangle > 0 && ellipse > 0 && line > 0 && bar > 0)
             << " lineBounds=" << lineControl->bounds[0] << "," << lineControl->bounds[1] << ","
             << lineControl->bounds[2] << "," << lineControl->bounds[3]
             << " wrongKind=" << host->ButtonDragFileOut (label, "/tmp/none");
        record (1, "ControlWidgets", args.str());
    }

    /** A label and a button the module moves into the plugin window's toolbar, after "Help". */
    void buildToolbarWidgets()
    {
        auto* labelControl = describe ("toolbarLabel");
        labelControl->callbacks = &controlCallbacks;
        const int label = host->LabelCreate (labelControl, "Module Meter");
        host->ComponentSetSize (label, 120, 30);
        host->LabelSetTextColour (label, 255, 230, 0, 255);
        host->LabelSetBackgroundColour (label, 20, 60, 90, 255);
        host->AddToToolbar (label);

        auto* buttonControl = describe ("toolbarButton");
        buttonControl->callbacks = &controlCallbacks;
        const int button = host->ButtonCreate (buttonControl);
        host->ComponentSetSkin (button, "FlatButton");
        host->ComponentSetSize (button, 40, 30);
        host->AddToToolbar (button);

        // The toolbar shows them whatever the module's visibility calls say.
        host->ComponentSetVisible (button, false);

        std::ostringstream args;
        args << "created=" << (label > 0 && button > 0);
        record (1, "ToolbarWidgets", args.str());
    }

    /** A stepped knob and a five-step vertical slider made and set up through their host slots,
        each given a value by the module; what the user does with them reaches the module through
        the recording control callbacks. */
    void buildValueWidgets()
    {
        auto* knobControl = describe ("knob");
        knobControl->callbacks = &controlCallbacks;
        const int knob = host->KnobCreate (knobControl, 0.0, 1.0, 0.0);
        host->ComponentSetPosition (knob, 10, 120);
        host->ComponentSetSize (knob, 40, 40);
        host->KnobSetRange (knob, 0.0, 10.0, 5.0, false, 11);
        host->KnobSetDragSensitivity (knob, 2.0);
        host->ComponentSetValue (knob, 7.4, false);

        auto* sliderControl = describe ("slider");
        sliderControl->callbacks = &controlCallbacks;
        const int slider = host->SliderCreate (sliderControl, 1, 0.0, 1.0, 0.5, 5);
        host->ComponentSetPosition (slider, 60, 120);
        host->ComponentSetSize (slider, 20, 100);
        host->SliderSetRelativeDrag (slider, true);
        host->SliderSetDragSensitivity (slider, 1.0);
        host->ComponentSetValue (slider, 0.3, false);

        // Both take MPE: the host writes their channel values into blocks the module owns.
        for (auto* d : { knobControl, sliderControl })
        {
            d->acceptsMPE = 1;
            d->mpeValues = mpeValueBlocks.emplace_back (std::make_unique<double[]> (16)).get();
        }

        record (1, "ValueWidgets", std::string ("created=") + (knob > 0 && slider > 0 ? "1" : "0"));
    }

    /** An ADSR envelope of 400 x 100 in opaque red with its nodes shown, and its progress
        marker set from a thread of the module's own. */
    void buildEnvelopeWidgets()
    {
        const int adsr = host->ADSRCreate (describe ("adsr"));
        host->ComponentSetPosition (adsr, 10, 120);
        host->ComponentSetSize (adsr, 400, 100);
        host->ADSRSetLineColour (adsr, 255, 0, 0, 255);
        host->ADSRShowNodes (adsr, true);
        host->ADSRSetProgress (adsr, false, 0, 0.0);

        std::thread player ([this, adsr] { host->ADSRSetProgress (adsr, true, 1, 0.5); });
        player.join();

        std::ostringstream args;
        args << "created=" << (adsr > 0);
        record (1, "EnvelopeWidgets", args.str());
    }

    /** What event 53 points at. */
    struct EnvelopeValues
    {
        double attack, decay, sustain, release;
        unsigned char finished;
    };

    /** A y-driven curve editor set up through its slots, with what its getters answer for it,
        for an unknown id and for a widget of another kind. */
    void buildCurveWidgets()
    {
        const int curve = host->CurveCreate (describe ("curve"));
        host->ComponentSetPosition (curve, 10, 120);
        host->ComponentSetSize (curve, 200, 100);
        host->CurveSetRange (curve, 1.0f, 0.0f);
        host->CurveSetStartLevel (curve, 0.0f);
        host->CurveSetEndLevel (curve, 1.0f);
        host->CurveSetControlMode (curve, 1);
        host->CurveSetControlPoint1 (curve, 0.25f, 0.75f);
        host->CurveSetCurveThickness (curve, 3.0f);
        host->CurveSetBorderThickness (curve, 2.0f);
        host->CurveSetRoundedCorners (curve, false);
        host->CurveSetBackgroundColour (curve, 0xFF202020u, 5);
        host->CurveSetCurveColour (curve, 0xFFFFFF00u, 5);
        host->CurveSetCurveColour (curve, 0xFFFF0000u, 7);
        host->CurveSetBorderColour (curve, 0xFF00FF00u, 5);
        host->CurveSetGuideColour (curve, 0xFF0000FFu, 2);

        const int other = host->RectangleCreate (describe ("notACurve"));
        const int unknown = curve + 100000;
        const auto point = host->CurveEvaluate (curve, 0.5f);
        const auto nowhere = host->CurveGetPoint (unknown, 0.5f);

        float x1 = -7.0f, y1 = -7.0f, x2 = -7.0f, y2 = -7.0f;
        juce::Point<float> p1 { -7.0f, -7.0f }, p2 = p1;
        host->CurveGetNormalisedControlPoints (unknown, &x1, &y1, &x2, &y2);
        host->CurveGetControlPointPositions (other, &p1, &p2);
        host->CurveGetEndPointPositions (unknown, &p1, &p2);
        const bool untouched = x1 == -7.0f && y1 == -7.0f && x2 == -7.0f && y2 == -7.0f && p1 == p2 && p1.x == -7.0f;

        std::ostringstream args;
        args << "created=" << (curve > 0) << " mode=" << host->CurveGetControlMode (curve)
             << " order=" << host->CurveGetOrder (curve) << " editable=" << host->CurveIsEditable (curve)
             << host->CurveGetEditable (curve) << " point=" << point.x << "," << point.y
             << " unknown=" << host->CurveIsEditable (unknown) << host->CurveGetEditable (unknown)
             << host->CurveGetControlMode (unknown) << host->CurveGetOrder (unknown)
             << " wrongKind=" << host->CurveIsEditable (other) << host->CurveGetEditable (other)
             << " nowhere=" << nowhere.x << "," << nowhere.y << " untouched=" << untouched;
        record (1, "CurveWidgets", args.str());
    }

    /** The "demo" script's sound: the input times the "gain" knob, plus one sine voice that a
        note-on starts at the note's pitch and its note-off (or the host's reset) stops. It records
        nothing and allocates nothing, as a real module's audio path must not. */
    struct DemoCallbacks final : ZTControlCallbacks
    {
        explicit DemoCallbacks (TestModule& m) : module (m) {}
        void ValueChanged (ZTControlDescriptor&, double value, int, int, int) override
        {
            waitWhileDemoValuesHeld();
            module.gain = value;
        }

        TestModule& module;
    };

    void buildDemoWidgets()
    {
        auto* knobControl = describe ("gain");
        knobControl->callbacks = &demoCallbacks;
        const int knob = host->KnobCreate (knobControl, 0.0, 1.0, 0.5);
        host->ComponentSetPosition (knob, 10, 10);
        host->ComponentSetSize (knob, 40, 40);
        // The host's first parameter: hosts turn the gain as the knob does.
        host->ComponentMakeAutomatable (knob, 0);

        // A knob draws only from a skin: the demo's own, from the resource file.
        host->ComponentSetSkin (knob, "DemoKnob");
        record (1, "DemoWidgets", std::string ("created=") + (knob > 0 ? "1" : "0"));
    }

    void processDemo()
    {
        if (const auto* midi = host->GetMidiInput())
            for (const auto event : *midi)
            {
                const auto message = event.getMessage();

                if (message.isNoteOn())
                {
                    voiceNote = message.getNoteNumber();
                    voiceLevel = message.getFloatVelocity();
                    voiceStep = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (voiceNote) / rate;
                    voiceOn = true;
                }
                else if (message.isNoteOff() && message.getNoteNumber() == voiceNote)
                {
                    voiceOn = false;
                }
            }

        double left = 0.0, right = 0.0;
        host->GetAudioInput (0, &left, &right);

        double voice = 0.0;

        if (voiceOn)
        {
            voice = voiceLevel * std::sin (voicePhase);
            voicePhase += voiceStep;

            if (voicePhase >= juce::MathConstants<double>::twoPi)
                voicePhase -= juce::MathConstants<double>::twoPi;
        }

        const double g = gain.load();
        host->SetAudioOutput (0, left * g + voice, right * g + voice);
    }

    static const char* nameOf (const ZTControlDescriptor* d) { return d != nullptr ? d->name : "null"; }

    static double scriptedNumber (const std::string& key)
    {
        const auto text = scripted (key, "0");
        return std::strtod (text.c_str(), nullptr);
    }

    /** The callbacks of jacks, multi-jacks, cables and the canvas: the jacks' connections in the
        form of modules below API version 2, members made and dropped through the host when a
        group asks, scripted signals, and a canvas picture of one scripted colour. */
    struct JackCallbacks final : ZTControlCallbacks
    {
        explicit JackCallbacks (TestModule& m) : module (m) {}

        void Connected (ZTControlDescriptor& jack, ZTControlDescriptor* cable) override
        {
            module.record (53, "Connected", std::string ("jack=") + jack.name + " cable=" + nameOf (cable));
        }

        void Disconnected (ZTControlDescriptor& jack) override
        {
            module.record (54, "Disconnected", std::string ("jack=") + jack.name);
        }

        int AddJack (ZTControlDescriptor& group) override
        {
            int id = 0;

            if (scripted ("addJack") != "refuse")
                id = module.addMember (group);

            module.record (55, "AddJack", std::string ("group=") + group.name + " id=" + std::to_string (id));
            return id;
        }

        bool RemoveJack (ZTControlDescriptor& group, int jackId) override
        {
            const bool answer = scripted ("removeJack", "yes") == "yes";
            module.record (56, "RemoveJack", std::string ("group=") + group.name + " id=" + std::to_string (jackId)
                                             + " answer=" + (answer ? "1" : "0"));
            return answer;
        }

        bool GetCanvasImage (ZTControlDescriptor& canvas, int x, int y, int w, int h, ZTCanvasImage& picture) override
        {
            module.record (57, "CanvasImage", std::string ("canvas=") + canvas.name + " area=" + std::to_string (x) + ","
                                              + std::to_string (y) + "," + std::to_string (w) + "," + std::to_string (h));

            if (w <= 0 || h <= 0)
                return false;

            const auto colour = (juce::uint32) std::stoul (scripted ("canvasColour", "ff00ff00"), nullptr, 16);
            module.canvasPixels.assign ((size_t) w * (size_t) h, colour);
            picture.pixels = module.canvasPixels.data();
            picture.width = w;
            picture.height = h;
            picture.lineStride = w;
            return true;
        }

        void SetCableId (ZTControlDescriptor& cable, int id) override
        {
            module.record (58, "SetCableId", std::string ("control=") + cable.name + " id=" + std::to_string (id));
        }

        double GetSignalValue (ZTControlDescriptor&) override          { return scriptedNumber ("signal"); }
        int GetChannelCount (ZTControlDescriptor&) override            { return (int) scriptedNumber ("channels"); }
        double GetChannelValue (ZTControlDescriptor&, int channel) override
        {
            return scriptedNumber ("channel." + std::to_string (channel));
        }

        TestModule& module;
    };

    /** One member more for a group, made and added through the host; its descriptor carries the
        group's name, as a member's should. */
    int addMember (ZTControlDescriptor& group)
    {
        const auto kind = groupKinds[&group];
        auto* d = describe (group.name);
        d->callbacks = &jackCallbacks;
        const int jack = host->CreateJack (d, kind);
        host->ComponentSetSize (jack, 20, 20);
        host->AddJackToMultiJack (jack, groupIds[&group]);
        return jack;
    }

    /** A group of each kind ("mj0" to "mj5", "jackCount" members each, 1 by default) in a row at
        y = 40 + 60 * kind, and a canvas of 100 x 50 ("canvas"). With "jackFirst" ("on") each
        group's first member is made before the group; with "jackSkin" ("on") the groups wear the
        "FlatJack" skin. */
    void buildJackWidgets()
    {
        const int members = std::stoi (scripted ("jackCount", "1"));
        const bool jackFirst = scripted ("jackFirst") == "on";
        int made = 0;

        for (int kind = 0; kind < 6; ++kind)
        {
            auto* group = describe (("mj" + std::to_string (kind)).c_str());
            group->callbacks = &jackCallbacks;
            auto* firstControl = jackFirst ? describe (group->name) : nullptr;
            const int first = firstControl != nullptr ? host->CreateJack (firstControl, kind) : 0;
            const int id = host->CreateMultiJack (group, kind);
            host->ComponentSetPosition (id, 40 + 100 * kind, 40 + 60 * kind);
            host->ComponentSetSize (id, 20, 20);
            groupIds[group] = id;
            groupKinds[group] = kind;

            if (scripted ("jackSkin") == "on")
                host->ComponentSetSkin (id, "FlatJack");

            if (first > 0)
            {
                firstControl->callbacks = &jackCallbacks;
                host->ComponentSetSize (first, 20, 20);
                host->AddJackToMultiJack (first, id);
                ++made;
            }

            for (int i = first > 0 ? 1 : 0; i < members; ++i)
                made += addMember (*group) > 0 ? 1 : 0;
        }

        auto* canvas = describe ("canvas");
        canvas->callbacks = &jackCallbacks;
        const int canvasId = host->CreateCanvas (canvas, 100, 50);

        record (1, "JackWidgets", "jacks=" + std::to_string (made) + " canvas=" + std::to_string (canvasId));
    }

    /** `count` knobs "grid0", "grid1" ... of 26 x 20 made through the host, 25 to a row on a
        28 x 22 pitch: 500 of them fill a 700 x 450 module as a dense real panel would. */
    void buildKnobGrid (int count)
    {
        int made = 0;

        for (int i = 0; i < count; ++i)
        {
            auto* d = describe (("grid" + std::to_string (i)).c_str());
            d->callbacks = &controlCallbacks;
            const int knob = host->KnobCreate (d, 0.0, 1.0, 0.5);
            host->ComponentSetPosition (knob, (i % 25) * 28, (i / 25) * 22);
            host->ComponentSetSize (knob, 26, 20);
            made += knob > 0 ? 1 : 0;
        }

        record (1, "KnobGrid", "made=" + std::to_string (made));
    }

    /** Two keyboards through slot 151, "kbh" (horizontal) and "kbv" (facing left), with every other
        keyboard entry driven once; the answers of 159 and 171 go into the record. */
    void buildKeyboardWidgets()
    {
        const int h = host->CreateKeyboard (describe ("kbh"), 0);
        const int v = host->CreateKeyboard (describe ("kbv"), 1);
        host->ComponentSetPosition (h, 10, 300);
        host->ComponentSetSize (h, 400, 60);
        host->ComponentSetPosition (v, 500, 40);
        host->ComponentSetSize (v, 60, 240);

        host->SetKeyboardColours (h, 0xff101010, 0xff202020, 0xff303030, 0xff404040, 0xff505050,
                                  0xff606060, 0xff707070, 0xff808080, 0xff909090, 0xffa0a0a0);
        host->SetKeyboardKeyWidth (h, 20.0f, 0.6f, 0.65f);
        host->SetKeyboardRange (h, 36, 96);
        host->SetKeyboardScrollButtonsVisible (h, false);
        host->SetKeyboardScrollButtonWidth (h, 20);
        host->SetKeyboardVelocity (h, 0.5f, false);
        host->SetKeyboardMidiChannel (h, 3);
        host->SetKeyboardKeyLabel (h, 60, "Do");
        host->SetKeyboardKeyLabel (h, 62, "R\xc3\xa9");
        host->SetKeyboardKeyLabel (h, 61, "gone");
        host->RemoveKeyboardKeyLabel (h, 61);
        host->SetKeyboardKeyLabel (v, 48, "cleared");
        host->ClearKeyboardKeyLabels (v);
        host->SetKeyboardKeyMapping (h, 'q', 0);
        host->SetKeyboardKeyMapping (h, 'w', 2);
        host->RemoveKeyboardKeyMapping (h, 2);
        host->SetKeyboardKeyMappingOctave (h, 4);
        host->SetKeyboardShowKeyLabels (h, true);
        host->SetKeyboardOctaveForMiddleC (h, 4);
        host->SetKeyboardOrientation (v, 2);
        host->KeyboardProcessMidiBuffer (h, nullptr);

        record (1, "KeyboardWidgets", "ids=" + std::to_string (h) + "," + std::to_string (v)
                                          + " middleC=" + std::to_string (host->GetKeyboardOctaveForMiddleC (h))
                                          + " noteOn=" + std::to_string ((int) host->IsKeyboardNoteOn (h, 1, 60)));
    }

    /** The "soundWidgets" script's button: a press plays "samplesSound" from its start. */
    struct SoundButtonCallbacks final : ZTControlCallbacks
    {
        explicit SoundButtonCallbacks (TestModule& m) : module (m) {}

        void ValueChanged (ZTControlDescriptor&, double value, int, int, int) override
        {
            if (value < 0.5)
                return;

            module.host->SetSoundPosition (module.samplesSound, 0);
            module.host->PlaySound (module.samplesSound, false);
        }

        TestModule& module;
    };

    /** Sounds loaded every way a module can: "fileSound" from the file "soundFile" names,
        "bytesSound" from that file's bytes as the module reads them, "resourceSound" from the
        resource "Click", "samplesSound" from 4410 samples of its own at 44100 Hz with no right
        channel, and a sound view "view" (400 x 60 at 10, 380, interactive, 10 ms per thumbnail
        sample) of the same bytes; plus a "playSound" button. Each sound's control records the
        events it hears. The record names every id and load answer, and the file's metadata value
        of the key "soundMetadataKey" ("null" for none). */
    void buildSoundWidgets()
    {
        auto sound = [this] (const char* name)
        {
            auto* d = describe (name);
            d->callbacks = &controlCallbacks;
            return host->CreateSound (d);
        };

        auto path = scripted ("soundFile");

        // The demo names no file: it shows a sound of its own.
        if (path.empty() && demo)
            path = writeDemoSound();

        juce::MemoryBlock bytes;
        juce::File (juce::String::fromUTF8 (path.c_str())).loadFileAsData (bytes);

        const int file = sound ("fileSound");
        const bool fileLoaded = host->LoadSoundFromFile (file, path.c_str());

        const int fromBytes = sound ("bytesSound");
        const bool bytesLoaded = host->LoadSoundFromMemory (fromBytes, bytes.getData(), (int) bytes.getSize());

        const int resource = sound ("resourceSound");
        const bool resourceLoaded = host->LoadSoundFromResource (resource, "Click");

        ownSamples.resize (4410);

        for (size_t i = 0; i < ownSamples.size(); ++i)
            ownSamples[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * (double) i / 44100.0);

        samplesSound = sound ("samplesSound");
        const bool samplesSet = host->SetSoundSamples (samplesSound, ownSamples.data(), nullptr, (int) ownSamples.size(), 44100.0);

        auto* viewControl = describe ("view");
        viewControl->callbacks = &controlCallbacks;
        const int view = host->CreateSoundView (viewControl, true, 10);
        host->ComponentSetPosition (view, 10, 380);
        host->ComponentSetSize (view, 400, 60);
        const bool viewLoaded = host->LoadSoundFromMemory (view, bytes.getData(), (int) bytes.getSize());

        auto* buttonControl = describe ("playSound");
        buttonControl->callbacks = &soundButtonCallbacks;
        const int button = host->ButtonCreate (buttonControl);
        host->ComponentSetPosition (button, 420, 380);
        host->ComponentSetSize (button, 60, 30);
        host->ButtonSetText (button, "Play");
        host->ButtonShowContent (button, true);

        const auto key = scripted ("soundMetadataKey", "none");
        const char* metadata = host->GetSoundMetadata (file, key.c_str());

        std::ostringstream args;
        args << "file=" << file << ":" << fileLoaded << " bytes=" << fromBytes << ":" << bytesLoaded
             << " resource=" << resource << ":" << resourceLoaded << " samples=" << samplesSound << ":" << samplesSet
             << " view=" << view << ":" << viewLoaded << " button=" << button
             << " metadata=" << (metadata != nullptr ? metadata : "null");
        record (1, "SoundWidgets", args.str());
    }

    void record (int slot, const char* name, const std::string& arguments) const
    {
        if (quiet.load (std::memory_order_relaxed))
            return;

        std::ostringstream line;
        line << "module=" << number << " slot=" << slot << " " << name;

        if (! arguments.empty())
            line << " " << arguments;

        line << " thread=" << threadName();
        std::lock_guard<std::mutex> guard (lock);
        calls.push_back (line.str());
    }

    const int number;
    bool recordMidi = false, demo = false;
    std::atomic<bool> quiet { false };
    std::atomic<double> gain { 0.5 };
    double rate = 48000.0, voicePhase = 0.0, voiceStep = 0.0, voiceLevel = 0.0;
    int voiceNote = -1;
    bool voiceOn = false;
    DemoCallbacks demoCallbacks { *this };
    ControlCallbacks controlCallbacks { *this };
    JackCallbacks jackCallbacks { *this };
    SoundButtonCallbacks soundButtonCallbacks { *this };
    std::vector<float> ownSamples;
    int samplesSound = 0;
    std::map<ZTControlDescriptor*, int> groupIds, groupKinds;
    std::vector<juce::uint32> canvasPixels;
    int cablesMade = 0;
    std::string controlText, state;
    std::vector<std::unique_ptr<ZTControlDescriptor>> descriptors;
    std::vector<std::unique_ptr<double[]>> mpeValueBlocks;
};
} // namespace

OLVANE_EXPORT ZTModule* GetModule (ZTHost* host)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        calls.push_back ("module=0 GetModule host=" + std::string (host != nullptr ? "set" : "null")
                         + " thread=" + threadName());
    }

    const auto getModule = scripted ("getModule");

    if (getModule == "null")
        return nullptr;

    // Fails after making widgets whose descriptors go with this call, as a module whose set-up
    // breaks half way would.
    if (getModule == "widgetsThenNull")
    {
        ZTControlDescriptor going;
        std::snprintf (going.name, sizeof (going.name), "%s", "orphan");
        host->LabelCreate (&going, "orphan");
        host->KnobCreate (&going, 0.0, 1.0, 0.0);
        return nullptr;
    }

    return new TestModule (host);
}

OLVANE_EXPORT int GetAPIVersion()
{
    return std::stoi (scripted ("apiVersion", "9"));
}

/** Every recorded call, one per line, oldest first. Valid until the next call of this. */
OLVANE_EXPORT const char* OlvaneTestModule_Calls()
{
    std::lock_guard<std::mutex> guard (lock);
    callsText.clear();

    for (const auto& call : calls)
        callsText += call + "\n";

    return callsText.c_str();
}

/** Forgets the record and the script, and numbers the next module object 1. */
OLVANE_EXPORT void OlvaneTestModule_Reset()
{
    std::lock_guard<std::mutex> guard (lock);
    calls.clear();
    script.clear();
    modulesMade = 0;
}

/** Sets one answer: "apiVersion", "getModule" ("null", or "widgetsThenNull": two widgets made,
    then null), "state", "text." + a control name,
    "displayWidgets" ("on": Initialise builds display widgets through the host),
    "controlWidgets" ("on": Initialise builds buttons, labels, shapes and a scroll bar),
    "toolbarWidget" ("on": Initialise moves a label and a button into the toolbar),
    "valueWidgets" ("on": Initialise builds a knob and a slider that take MPE), "mpeLevel." + a
    control name (the MPE level it reports),
    "envelopeWidgets" ("on": Initialise builds an ADSR envelope), "curveWidgets" ("on":
    Initialise builds a curve editor) or "jackWidgets" ("on": Initialise builds a multi-jack of
    each kind and a canvas), with "jackCount" (members per group), "jackFirst" and "jackSkin"
    (see buildJackWidgets), "addJack" ("refuse"),
    "removeJack" ("no"), "signal", "channels", "channel." + an index and "canvasColour"
    (hexadecimal ARGB), "keyboardWidgets" ("on": Initialise builds two keyboards and drives
    every keyboard entry), "soundWidgets" ("on": Initialise loads sounds every way a module can and
    shows one, see buildSoundWidgets; with "soundFile" and "soundMetadataKey"), "knobGrid" (a
    count: Initialise makes that many knobs in rows of 25, see buildKnobGrid), "quiet" ("on": after
    Initialise nothing more is recorded), "processMidi"
    ("on": each ProcessSample records the MIDI it sees) or
    "demo" ("on": a "gain" knob, and ProcessSample plays the input times the gain plus a sine
    voice started by note-ons, recording nothing). */
OLVANE_EXPORT void OlvaneTestModule_SetScript (const char* key, const char* value)
{
    std::lock_guard<std::mutex> guard (lock);
    script[key] = value;
}

namespace
{
ZTControlDescriptor moduleDescriptor;

std::vector<std::string> split (const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream in (text);

    for (std::string part; std::getline (in, part, '|');)
        parts.push_back (part);

    return parts;
}
} // namespace

/** Holds (non-zero) or lets go (0) the demo knob's take of new values, for a host that must see
    the plug-in's message thread late in handing a value to the module. */
OLVANE_EXPORT void OlvaneTestModule_HoldDemoValues (int held)
{
    {
        const std::lock_guard<std::mutex> guard (demoHoldLock);
        demoValuesHeld.store (held != 0);
    }

    demoHoldReleased.notify_all();
}

/** Calls one host slot the way a module does, with values built by this library's own JUCE copy.
    Answers what the slot answered (bools as 0 or 1), or -2 for an unknown operation. */
OLVANE_EXPORT int OlvaneTestModule_CallHost (ZTHost* host, const char* operation, const char* text, int a, int b, int c)
{
    const std::string op (operation);

    if (op == "SetPluginProperty.int")       { host->SetPluginProperty (text, juce::var (a)); return 0; }
    if (op == "SetPluginProperty.string")    { host->SetPluginProperty (text, juce::var (juce::String (text) + "-value")); return 0; }
    if (op == "SetPluginProperty.array")     { host->SetPluginProperty (text, juce::var (juce::Array<juce::var> { 1, 2 })); return 0; }
    if (op == "SetPluginPropertyData")       { host->SetPluginPropertyData (text, text, a); return 0; }
    if (op == "HasPluginProperty")           return host->HasPluginProperty (text) ? 1 : 0;
    if (op == "GetPluginProperty.int")       return (int) host->GetPluginProperty (text);
    if (op == "GetPluginProperty.length")    return host->GetPluginProperty (text).toString().length();
    if (op == "GetPluginPropertyDataSize")   return host->GetPluginPropertyDataSize (text);

    if (op == "ShowPopupMenu")
    {
        const auto parts = split (text);
        std::vector<const char*> texts;

        for (const auto& part : parts)
            texts.push_back (part.c_str());

        return host->ShowPopupMenu (texts.data(), (int) texts.size(), a, b);
    }

    if (op == "LayoutCreate")                { host->LayoutCreate (text, a, b); return 0; }
    if (op == "LayoutAddComponent")          return host->LayoutAddComponent (text, a, b, c) ? 1 : 0;
    if (op == "LayoutSelect")                { host->LayoutSelect (text); return 0; }
    if (op == "LayoutRemove")                { host->LayoutRemove (text); return 0; }

    if (op == "ComponentContainerCreate")
    {
        std::snprintf (moduleDescriptor.name, sizeof (moduleDescriptor.name), "%s", text);
        return host->ComponentContainerCreate (&moduleDescriptor);
    }

    if (op == "ComponentContainerAddGroup")  { host->ComponentContainerAddGroup (a, text); return 0; }
    if (op == "ComponentContainerAddToGroup") { host->ComponentContainerAddToGroup (a, b, text); return 0; }
    if (op == "ComponentContainerShowGroup") { host->ComponentContainerShowGroup (a, text); return 0; }
    if (op == "ComponentDelete")             { host->ComponentDelete (a); return 0; }

    if (op == "SetInitialSize")              { host->SetInitialSize (a, b); return 0; }
    if (op == "SetModuleSkin")               { host->SetModuleSkin (text); return 0; }
    if (op == "ShowAboutBox")                { host->ShowAboutBox(); return 0; }
    if (op == "SetMPEValue")                 { host->SetMPEValue (a, b, 0.25, 0.75, c != 0); return 0; }
    if (op == "ShowMessage")                 { host->ShowMessage (a, "Title", text); return 0; }
    if (op == "AddToToolbar")                { host->AddToToolbar (a); return 0; }
    if (op == "AskForText")                  { host->AskForText (text, a, "one", "two", "three"); return 0; }
    if (op == "AskQuestion")                 { host->AskQuestion (text, "Title", "Really?"); return 0; }
    if (op == "SetOversampling")             { host->SetOversampling (a); return 0; }
    if (op == "AddUndoValue")                return host->AddUndoValue (text, "Set Value", a, b) ? 1 : 0;
    // Sounds as a module loads them: a = the sound's id; the bytes are read by the module itself.
    if (op == "CreateSound")                 return host->CreateSound (&moduleDescriptor);
    if (op == "LoadSoundFromFile")           return host->LoadSoundFromFile (a, text) ? 1 : 0;

    if (op == "LoadSoundFromMemory")
    {
        juce::MemoryBlock bytes;
        juce::File (juce::String::fromUTF8 (text)).loadFileAsData (bytes);
        return host->LoadSoundFromMemory (a, bytes.getData(), (int) bytes.getSize()) ? 1 : 0;
    }

    if (op == "LoadSoundFromResource")       return host->LoadSoundFromResource (a, text) ? 1 : 0;

    if (op == "SetCanvasHighResolution")     { host->SetCanvasHighResolution (a, b != 0); return 0; }
    if (op == "RepaintCanvasArea")           { host->RepaintCanvasArea (a, b, c, 10, 10); return 0; }

    // The keyboard entries a module may call from its own thread, made there: a = id, b = note
    // (or channel for the all-notes-off), c = channel.
    if (op.rfind ("Keyboard", 0) == 0 && op.size() > 7 && op.compare (op.size() - 7, 7, ".thread") == 0)
    {
        const auto entry = op.substr (0, op.size() - 7);
        std::thread moduleThread ([&]
        {
            if (entry == "KeyboardNoteOn")            host->KeyboardNoteOn (a, c, b, 0.5f);
            else if (entry == "KeyboardNoteOff")      host->KeyboardNoteOff (a, c, b, 0.0f);
            else if (entry == "KeyboardAllNotesOff")  host->KeyboardAllNotesOff (a, b);
            else if (entry == "KeyboardProcessMidiBuffer")
            {
                juce::MidiBuffer buffer;
                buffer.addEvent (juce::MidiMessage::noteOn (c, b, (juce::uint8) 127), 0);
                buffer.addEvent (juce::MidiMessage::controllerEvent (c, 1, 64), 1);
                host->KeyboardProcessMidiBuffer (a, &buffer);
            }
        });
        moduleThread.join();
        return 0;
    }

    if (op == "SaveUserPreset")
    {
        // The name and the category travel as one text: "name|category".
        const auto parts = split (text);
        return host->SaveUserPreset (parts.size() > 0 ? parts[0].c_str() : nullptr,
                                     parts.size() > 1 ? parts[1].c_str() : nullptr) ? 1 : 0;
    }

    return -2;
}
