#pragma once

#include "PresetFixture.h"

#include "dialogs/SafeMsgDialog.h"
#include "framework/component/GuiManager.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/midi/ControlMappingManager.h"
#include "framework/modular/midi/MPEMappingManager.h"
#include "framework/presets/PresetManager.h"

#include <functional>
#include <memory>
#include <vector>

namespace olvane::test
{
/** A headless plugin instance (no module; the real MPE and mapping managers) on a temporary
    machine, with preset managers made on demand. The first manager is the instance's preset
    service; every manager shares the one database they make. */
struct PresetManagerFixture : PresetFixture
{
    PresetManagerFixture()
    {
        core = std::make_unique<ZTCore> (makeSeams());
        gui().Initialize();
    }

    ~PresetManagerFixture() override
    {
        if (auto* shared = PresetDB::GetShared())
            shared->removeActionListener (&scans);

        gui().SetPresetService (nullptr);
        managers.clear();
        core.reset();
    }

    static ZTCore::Seams makeSeams()
    {
        ZTCore::Seams seams;
        seams.createControlMapping = [] (ZTCore& c) -> std::unique_ptr<ControlMappingService>
        { return std::make_unique<ControlMappingManager> (c); };
        seams.createMPEMapping = [] (ZTCore& c) -> std::unique_ptr<MPEMappingService>
        { return std::make_unique<MPEMappingManager> (c); };
        return seams;
    }

    GuiManager& gui()               { return *core->GetGuiManager(); }
    PresetDB& shared()              { return *PresetDB::GetShared(); }
    MPEMappingManager& mpe()        { return *MPEMappingManager::Of (*core); }

    PresetManager& addManager()
    {
        managers.push_back (std::make_unique<PresetManager> (core.get(), &gui()));

        if (managers.size() == 1)
            gui().SetPresetService (managers.front().get());

        return *managers.back();
    }

    PresetManager& manager()
    {
        if (managers.empty())
            addManager();

        return *managers.front();
    }

    /** A scan of both preset roots, returning once every manager has rebuilt its lists. */
    void scan()
    {
        manager();
        shared().removeActionListener (&scans);
        shared().addActionListener (&scans);   // after the managers: it hears the update last
        scans.clear();

        if (scanned)
            shared().RequestRescan();
        else
            shared().LoadAndStartScanner();

        scanned = true;
        ASSERT_TRUE (scans.waitFor (Events::pdbUpdateEverything, 20000));
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! shared().IsScanning(); }, 20000));
        deliverQueued();
        settleChecks();
    }

    /** Waits until the file checks the lists asked for have answered and their update was heard. */
    void settleChecks()
    {
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! shared().IsChecking(); }, 20000));
        deliverQueued();
    }

    /** Waits until the database's edits asked for by the window have ended and their update
        was heard. */
    void settleEdits()
    {
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! shared().IsEditing(); }));
        deliverQueued();
        settleChecks();
    }

    /** Waits for a deferred load to finish. */
    void settle()
    {
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! manager().IsLoading(); }));
    }

    /** Loads a file as the window does (read off the message thread) and waits for the outcome:
        whether it was applied. */
    bool loadFile (const juce::String& path, bool deferFinish = false)
    {
        auto outcome = std::make_shared<int> (-1);

        if (! manager().LoadPresetFile (path, deferFinish, [outcome] (bool loaded, bool) { *outcome = loaded ? 1 : 0; }))
            return false;

        EXPECT_TRUE (EventRecorder::pumpUntil ([outcome] { return *outcome >= 0; }));
        return *outcome == 1;
    }

    /** Waits until every disk call started without waiting has answered, and what it started
        (a load after a check) has finished. */
    void settleDisk()
    {
        ASSERT_TRUE (EventRecorder::pumpUntil ([this] { return ! manager().IsWaitingForDisk() && ! manager().IsLoading(); }));
    }

    /** The display names of a listed category, in list order. */
    juce::StringArray listed (const juce::String& category)
    {
        juce::StringArray names;

        for (const auto& c : manager().GetCategories())
            if (c.name == category)
                for (const auto& p : c.presets)
                    names.add (p.displayName);

        return names;
    }

    juce::StringArray categoryList()
    {
        juce::StringArray names;

        for (const auto& c : manager().GetCategories())
            names.add (c.name);

        return names;
    }

    /** Selects a category and loads its preset of that display name. */
    bool loadListed (const juce::String& category, const juce::String& displayName)
    {
        manager().SelectCategory (category);
        const bool loaded = manager().LoadPresetAtIndex (manager().FindPresetIndexByDisplayName (displayName));
        settle();
        return loaded;
    }

    /** A click that deletes or restores a listed preset, and the preset it is made on. */
    struct EditClick
    {
        const char* what;
        const char* category;
        const char* name;
        juce::File file;
        std::function<void (const PresetInfo&)> click;
    };

    /** Writes and lists a user preset and an edited factory preset; the delete of the one and the
        factory restore of the other, each answered Yes. */
    std::vector<EditClick> deleteAndRestoreClicks()
    {
        writePreset (factoryRoot(), "Synths/Leads/Saw");
        const auto edited = writePreset (userRoot(), "Synths/Leads/Saw");
        const auto own = writePreset (userRoot(), "User Presets/Pads/Soft");
        scan();

        return {
            { "a delete", "Pads", "Soft", own,
              [this] (const PresetInfo& p) { EXPECT_TRUE (manager().DialogResult ("del_preset", SafeMsgDialog::yesResult, p.presetID)); } },
            { "a factory restore", "Leads", "Saw", edited,
              [this] (const PresetInfo& p) { EXPECT_TRUE (manager().DialogResult ("restore_factory", SafeMsgDialog::yesResult, p.collection)); } },
        };
    }

    /** Loads the preset a click is made on from its collection's list, as the user does; whether
        it is the current preset now. */
    bool loadForClick (const EditClick& c)
    {
        manager().SetCurrentCollection (c.file.isAChildOf (userRoot().getChildFile ("User Presets")) ? "User Presets" : "Synths");
        return loadListed (c.category, c.name) && manager().GetCurrentPreset().location == c.file.getFullPathName();
    }

    /** The pitch bend range a preset file holds (-1 without a file): the part of the sound the
        save tests change. */
    static int savedBend (const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            return -1;

        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
        return tree.getChildWithName ("mpe").getProperty ("pitchBendRange", -1);
    }

    /** A preset file with module state, as the preset manager writes one; hides the database
        fixture's, whose files hold no module state and so never load. */
    static juce::File writePreset (const juce::File& presetRoot, const juce::String& relativePath,
                                   const PresetContent& content = {})
    {
        const auto file = presetRoot.getChildFile (relativePath + ".preset");
        auto tree = presetTree (content.presetName.isNotEmpty() ? content.presetName : file.getFileNameWithoutExtension());
        tree.setProperty ("presetType", content.presetType, nullptr);
        tree.setProperty ("optionalKeywords", content.keywords, nullptr);
        return writeTree (file, tree);
    }

    /** A preset file laid out as the preset manager writes it. */
    static juce::File writeTree (const juce::File& file, const juce::ValueTree& tree)
    {
        file.getParentDirectory().createDirectory();
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }

    static juce::ValueTree presetTree (const juce::String& name, double tempo = 120.0, bool withPd = true)
    {
        juce::ValueTree tree ("main");
        tree.setProperty ("preset_File_Version", 1, nullptr);
        tree.setProperty ("presetName", name, nullptr);
        tree.setProperty ("presetType", 2, nullptr);
        tree.setProperty ("optionalKeywords", "", nullptr);
        tree.setProperty ("standaloneTempo", tempo, nullptr);

        if (withPd)
            tree.appendChild (juce::ValueTree ("pd"), nullptr);

        tree.appendChild (juce::ValueTree ("mpe"), nullptr);
        tree.appendChild (juce::ValueTree ("mappings"), nullptr);
        return tree;
    }

    std::unique_ptr<ZTCore> core;
    std::vector<std::unique_ptr<PresetManager>> managers;
    EventRecorder scans;
    bool scanned = false;
};

} // namespace olvane::test
