/*
 * Keeps a play list of weak references in step with the inputs of a JUCE mixer, and carries the
 * thumbnail cache between memory and disk. A sound enters and leaves both through AddSound and
 * RemoveSound, which hold the play-list lock across the two changes. Preparing, releasing and
 * mixing go straight to the base mixer, wrapped in the block lock. The cache is read on
 * construction and written on destruction, and both steps do nothing when no cache path can be
 * worked out.
 */
#include "framework/plugin/ZTSoundManager.h"

#include "framework/component/ZTCore.h"
#include "framework/plugin/ThumbnailCacheFormat.h"
#include "framework/plugin/ZTSound.h"
#include "platform/AtomicFile.h"
#include "services/ZTPrefs.h"

ZTSoundManager::ZTSoundManager (ZTCore& instanceCore)
    : owner (instanceCore)
{
    formatManager.registerBasicFormats();
    LoadThumbnailCache();
}

ZTSoundManager::~ZTSoundManager()
{
    SaveThumbnailCache();
}

ZTSoundManager* ZTSoundManager::Of (ZTCore* core)
{
    // The cast answers null both for a core without a manager and for one whose manager is another
    // type.
    return core != nullptr ? dynamic_cast<ZTSoundManager*> (core->GetSoundManager()) : nullptr;
}

//==============================================================================
void ZTSoundManager::AddSound (juce::WeakReference<ZTSound> sound)
{
    auto* s = sound.get();

    if (s == nullptr)
        return;

    const juce::ScopedLock sl (playListLock);

    // Searching under the same lock as the add keeps a sound to one entry, however often it is
    // handed in.
    for (auto& entry : playList)
        if (entry.get() == s)
            return;

    playList.add (sound);
    // With false the mixer never deletes the sound on removal, so ownership stays outside.
    addInputSource (s, false);
}

void ZTSoundManager::RemoveSound (juce::WeakReference<ZTSound> sound)
{
    auto* s = sound.get();

    if (s == nullptr)
        return;

    const juce::ScopedLock sl (playListLock);

    // Walking backwards keeps the remaining indices valid after a removal: in [A, gone, B],
    // removing B takes index 2, then the gone entry at 1, and leaves A at 0.
    for (int i = playList.size(); --i >= 0;)
    {
        auto* entry = playList.getReference (i).get();

        if (entry == s)
        {
            removeInputSource (s);
            playList.remove (i);
        }
        else if (entry == nullptr)
        {
            playList.remove (i);   // went without being stopped; its destructor left the mixer
        }
    }
}

bool ZTSoundManager::IsInPlayList (juce::WeakReference<ZTSound> sound) const
{
    auto* s = sound.get();

    if (s == nullptr)
        return false;

    const juce::ScopedLock sl (playListLock);

    for (auto& entry : playList)
        if (entry.get() == s)
            return true;

    return false;
}

int ZTSoundManager::GetNumPlaying() const
{
    const juce::ScopedLock sl (playListLock);
    int live = 0;

    // Entries of destroyed sounds stay until the next RemoveSound, so the list's size could count
    // too many: three entries with one gone give 2.
    for (auto& entry : playList)
        live += entry.get() != nullptr ? 1 : 0;

    return live;
}

//==============================================================================
void ZTSoundManager::prepareToPlay (int blockSize, double rate)
{
    const juce::ScopedLock sl (blockLock);
    // Set before the base call, so GetSampleRate already answers the new rate while the inputs are
    // being prepared.
    sampleRate = rate;
    juce::MixerAudioSource::prepareToPlay (blockSize, rate);
}

void ZTSoundManager::releaseResources()
{
    const juce::ScopedLock sl (blockLock);
    juce::MixerAudioSource::releaseResources();
}

void ZTSoundManager::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (blockLock);
    juce::MixerAudioSource::getNextAudioBlock (info);
}

//==============================================================================
juce::String ZTSoundManager::GetThumbnailCacheFile() const
{
    // Reading the folder needs the preferences; a headless core never made them and must not
    // leave a singleton behind.
    if (ZTPrefs::GetUserCount() <= 0)
        return {};

    const auto folder = ZTPrefs::getInstance()->GetProductFolder ({}, false);

    if (folder.isEmpty())
        return {};

    return juce::File (folder).getChildFile ("Cache").getChildFile ("ZTSoundsThumb.db").getFullPathName();
}

void ZTSoundManager::SaveThumbnailCache()
{
    if (const auto path = GetThumbnailCacheFile(); path.isNotEmpty())
        SaveThumbnailCacheTo (juce::File (path));
}

void ZTSoundManager::LoadThumbnailCache()
{
    if (const auto path = GetThumbnailCacheFile(); path.isNotEmpty())
        LoadThumbnailCacheFrom (juce::File (path));
}

void ZTSoundManager::ClearThumbnailCache()
{
    // Memory must be emptied as well as the file, since the destructor saves whatever the cache
    // still holds.
    thumbnailCache.clear();

    if (const auto path = GetThumbnailCacheFile(); path.isNotEmpty())
        juce::File (path).deleteFile();
}

bool ZTSoundManager::SaveThumbnailCacheTo (const juce::File& file)
{
    // 16384 is only the starting size; the stream grows as needed.
    juce::MemoryOutputStream bytes (16384);
    thumbnailCache.writeToStream (bytes);

    return olvane::platform::writeFileAtomically (file, [&bytes] (juce::OutputStream& out)
    {
        return out.write (bytes.getData(), bytes.getDataSize());
    });
}

bool ZTSoundManager::LoadThumbnailCacheFrom (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return false;

    const auto checked = ThumbnailCacheFormat::CheckedCopy (bytes.getData(), bytes.getSize(), maxThumbnails);

    if (! checked.has_value())
        return false;

    // With false the stream reads the checked block in place, so that block must outlive it.
    juce::MemoryInputStream in (*checked, false);
    return thumbnailCache.readFromStream (in);
}
