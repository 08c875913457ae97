// The preferences file ("<full name>.settings") as the program reads it at start-up.
#include "FuzzSupport.h"

#include "services/ZTPrefs.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = olvane::fuzz::Environment::get();

    // The preferences ask JUCE whether this is an application, as the program is.
    static const bool madeApplication = []
    {
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        return true;
    }();
    juce::ignoreUnused (madeApplication);

    environment.writeFile ("home/.config/VaskelAudio/Olvane/Settings/Vaskel Audio Olvane.settings", data, size);

    ZTPrefs::Retain();
    auto* prefs = ZTPrefs::getInstance();
    prefs->SetProductInfo ("Vaskel Audio Olvane", "Olvane", "1.0.24", "secret", "46", "basic", "0", "6648", "6649");
    prefs->SetStorageOptions();
    prefs->LoadPrefs();
    prefs->ReadAudioDeviceSettings();
    ZTPrefs::Release();
    return 0;
}
