/*
 * Brings a module's code library into a running plugin instance and takes it out again. Load
 * clears the previous module, has the target read the resource file, opens the library, gets the
 * module object from its GetModule export and hands it to the target before initialising it. Later
 * failures go through fail, which undoes the work in the same order as Unload. The module object
 * must be freed while the library is still open, because its code lives there.
 */
#include "framework/host/ModuleLoader.h"

#include "framework/host/ZTModule.h"

namespace
{
using FreeModuleFunction = void (*) (ZTModule*);

/** Clears the instance's loading flag however the load ends. */
struct LoadingFlag
{
    explicit LoadingFlag (ModuleLoader::Target& t) : target (t) { target.SetModuleLoading (true); }
    ~LoadingFlag()                                               { target.SetModuleLoading (false); }
    ModuleLoader::Target& target;
};
} // namespace

ModuleLoader::ModuleLoader (Target& t)
    : target (t)
{
}

ModuleLoader::~ModuleLoader()
{
    Unload();
}

// Returns false in every case, so Load can log, undo and leave in one statement.
bool ModuleLoader::fail (const juce::String& reason)
{
    juce::Logger::writeToLog (reason);
    freeModule();
    target.UnloadModule();
    library.close();
    return false;
}

bool ModuleLoader::Load (const juce::File& libraryFile, const juce::File& resourceFile)
{
    // Runs before the flag below is set, because Unload's own flag object ends by setting it to
    // false.
    Unload();
    LoadingFlag loading (target);

    // Comes before the library is used, since a successful read creates the host that GetModule is
    // given.
    if (! target.LoadModuleFromFile (resourceFile.getFullPathName()))
    {
        // Nothing may stay held when the file was read only in part.
        target.UnloadModule();
        juce::Logger::writeToLog ("Failed to open plugin resource file");
        return false;
    }

    if (! libraryFile.existsAsFile() || ! library.open (libraryFile.getFullPathName()))
        return fail ("Failed to open module file: " + libraryFile.getFullPathName());

    auto getModule = reinterpret_cast<ZTGetModuleFunction> (library.getFunction ("GetModule"));

    if (getModule == nullptr)
        return fail ("Failed to find GetModule() function");

    module = getModule (target.GetHost());

    if (module == nullptr)
        return fail ("Failed to create new module");

    // Follows GetModule so that widgets registered during that call get their theme skins.
    target.ApplyComponentProperties();

    auto getApiVersion = reinterpret_cast<ZTGetAPIVersionFunction> (library.getFunction ("GetAPIVersion"));
    // A library without GetAPIVersion counts as level 0 and so gets no HostNotice.
    apiLevel = getApiVersion != nullptr ? getApiVersion() : 0;
    target.SetModuleApiLevel (apiLevel);
    target.SetModule (module);

    if (apiLevel >= 3)
        module->HostNotice (2);

    module->Initialise();
    // Follows Initialise, so the values set there become part of the default state.
    target.ReloadState();
    target.BindAutoParameters();
    return true;
}

void ModuleLoader::freeModule()
{
    if (module == nullptr)
        return;

    // The target lets go of the pointer first, so it does not call a module that is being
    // destroyed.
    target.SetModule (nullptr);

    // A module that frees its own object is asked to; otherwise its destructor runs.
    if (auto freeFunction = reinterpret_cast<FreeModuleFunction> (library.getFunction ("FreeModule")))
        freeFunction (module);
    else
        delete module;

    module = nullptr;
    apiLevel = 0;
}

void ModuleLoader::Unload()
{
    if (module == nullptr && library.getNativeHandle() == nullptr)
        return;

    LoadingFlag loading (target);
    freeModule();
    target.UnloadModule();
    library.close();
}
