#pragma once

#include <juce_core/juce_core.h>

class ZTHost;
class ZTModule;

/** Loads a product module: its resource file through the container, then its code library, in
    the order the framework relies on, and undoes what it did when a step fails. It opens only
    the library its caller names; nothing inside a module's files chooses what is opened.

    Threads: message thread only. The module object lives until Unload or the loader's
    destruction; the library stays open as long as the module object exists. */
class ModuleLoader
{
public:
    /** The parts of the plugin instance a load goes through. */
    class Target
    {
    public:
        virtual ~Target() = default;

        /** Reads the module's resource file; creates the host on success. */
        virtual bool LoadModuleFromFile (const juce::String& resourcePath) = 0;
        virtual ZTHost* GetHost() = 0;
        virtual void ApplyComponentProperties() = 0;
        virtual void SetModuleApiLevel (int) {}
        /** The module object the instance calls from now on; null when it goes. */
        virtual void SetModule (ZTModule* module) = 0;
        virtual void ReloadState() = 0;
        /** Binds automation parameters; only when running as a plugin. */
        virtual void BindAutoParameters() {}
        /** Gives back what LoadModuleFromFile took. */
        virtual void UnloadModule() = 0;
        /** True while a module is being loaded or unloaded. */
        virtual void SetModuleLoading (bool) {}
    };

    explicit ModuleLoader (Target& target);
    ~ModuleLoader();

    /** Loads the module; false, with the reason in the log, when any step fails, and then the
        instance holds nothing of it. */
    bool Load (const juce::File& library, const juce::File& resourceFile);

    /** Frees the module object, gives back its resources and closes its library. */
    void Unload();

    ZTModule* GetModule() const noexcept   { return module; }
    int GetModuleApiLevel() const noexcept { return apiLevel; }

private:
    bool fail (const juce::String& reason);
    void freeModule();

    Target& target;
    juce::DynamicLibrary library;
    ZTModule* module = nullptr;
    int apiLevel = 0;

    JUCE_DECLARE_NON_COPYABLE (ModuleLoader)
};
