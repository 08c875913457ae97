#pragma once

#include "InstallerManifest.h"
#include "support/TemporarySystemRoot.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace olvane::test
{
/** A temporary machine to run the stand-in programs in as real child processes: packs installers
    for it, writes the program's options file, runs programs to their end and lists what they left.
    The children inherit the temporary system root through the environment. */
class StandInFixture
{
public:
    StandInFixture() = default;

    TemporarySystemRoot root;

    static juce::File installerProgram();
    static juce::File uninstallerProgram();

    /** An installer description the tests start from: product 3012, version 1.2.0.7. */
    static installer::InstallerManifest makeManifest();

    /** Packs an installer where the program downloads it: Downloads/<id>/<id>-<build>.exe. */
    juce::File packInstaller (const installer::InstallerManifest& manifest, int build = 7) const;

    struct Options
    {
        juce::String vst2Folder;
        bool standalone = true, aax = true, vst2 = true, vst3 = true, shortcut = true;
    };

    /** "setupvars.ini" byte for byte as the program writes it, beside the installer. */
    static juce::String makeOptionsText (const Options& options);
    juce::File writeOptions (const juce::File& installer, const Options& options) const;

    struct Result
    {
        bool started = false;
        bool finished = false;
        int exitCode = -1;
        juce::String output;
    };

    /** Runs a program to its end (or the time-out), collecting what it printed. */
    static Result run (const juce::StringArray& commandLine, int timeoutMs = 20000);

    static bool isExecutable (const juce::File& file);

    /** Waits until the stand-ins' log holds an entry of the program and event. */
    static bool waitForLogEntry (const juce::String& program, const juce::String& event, int timeoutMs = 10000);

    /** Every file below the system root, as paths relative to the whole temporary folder, without
        the log and the registry. */
    juce::StringArray listFiles() const;

    /** A registry value of the product key the description's installer records under. */
    static juce::String registryValue (const juce::String& productKey, const juce::String& name);

    juce::File programFiles() const;
    juce::File makerFolder() const { return programFiles().getChildFile ("Vaskel Audio"); }
    juce::File commonFiles() const { return programFiles().getChildFile ("Common Files"); }
    juce::File desktop() const { return root.systemRoot().getChildFile ("Desktop"); }
};

} // namespace olvane::test
