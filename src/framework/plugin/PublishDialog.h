#pragma once

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogListener.h"
#include "store/PublishInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class MessageBoxRunner;
class PublishSuccessDialog;
class SafeMsgDialog;

/** The developer's dialog for publishing a module build to the store: the manufacturer, the
    release comments and the five files (resource, Windows and macOS release files and,
    optionally, their demo files). Each path shows its file's size and modification time, and
    each platform pair turns red while its files' times are too far apart. "Publish" checks the
    entries, the manufacturer and the times, hands a PublishInfo to the store client, follows its
    progress every 250 ms and becomes "Cancel" meanwhile; a success closes the dialog and shows
    the published product's address.

    Message thread only: the store client's publish events arrive there, and the progress is an
    atomic the timer copies. */
class PublishDialog : public juce::Component,
                      public juce::ActionListener,
                      public juce::Timer,
                      public SafeDialogListener,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener,
                      public juce::ComboBox::Listener
{
public:
    /** Fills what the dialog does not edit (name, product id, account address, build number). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void FillPublishInfo (PublishInfo& info) = 0;
    };

    /** loginParent: where the store client shows its login window when the server refuses the
        access token. The record gives the fields the dialog does not edit. */
    PublishDialog (juce::Component* loginParent, const PublishInfo& initial);
    ~PublishDialog() override;

    /** Shows the dialog in a frame of its own over the parent. */
    void Show (juce::Component* parent);

    void addListener (Listener* listener)                   { listeners.add (listener); }
    void removeListener (Listener* listener)                { listeners.remove (listener); }

    /** Runs a file chooser for one file (title, pattern); nothing when cancelled. The native
        chooser unless replaced. */
    std::function<std::optional<juce::File> (const juce::String&, const juce::String&)> chooseFile;

    /** The blocking file-time question goes through this runner; a modal one unless replaced. */
    void SetMessageBoxRunner (std::unique_ptr<MessageBoxRunner> runner);

    void SetPublishing (bool start);
    bool IsPublishing() const noexcept                      { return publishing; }
    bool WindowsTimesMatch() const noexcept;
    bool MacTimesMatch() const noexcept;

    /** The greeting's name: the account's e-mail up to its "@", first letter upper-cased. */
    static juce::String FirstNameOf (const juce::String& accountName);

    static constexpr juce::int64 windowsTolerance = 1800000, macTolerance = 500;

    //==============================================================================
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* combo) override;
    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    //==============================================================================
    // What tests and the developer program reach.
    const PublishInfo& GetPublishInfo() const noexcept      { return publishInfo; }
    double GetProgress() const noexcept                     { return progress; }
    SafeDialog* GetFrame() const noexcept                   { return frame.getComponent(); }
    SafeMsgDialog& GetMessageDialog() noexcept              { return *messageDialog; }
    PublishSuccessDialog& GetSuccessDialog() noexcept       { return *successDialog; }
    juce::Button& GetPublishButton() noexcept               { return *publishButton; }
    juce::ProgressBar& GetProgressBar() noexcept            { return *progressBar; }
    juce::ComboBox& GetManufacturerCombo() noexcept         { return *manufacturerCombo; }
    juce::TextEditor& GetBuildCommentsEditor() noexcept     { return *buildCommentsEditor; }
    juce::TextEditor& GetResourceFileEditor() noexcept      { return *resourceFileEditor; }
    juce::TextEditor& GetWindowsFileEditor() noexcept       { return *windowsFileEditor; }
    juce::TextEditor& GetWindowsDemoFileEditor() noexcept   { return *windowsDemoFileEditor; }
    juce::TextEditor& GetMacFileEditor() noexcept           { return *macFileEditor; }
    juce::TextEditor& GetMacDemoFileEditor() noexcept       { return *macDemoFileEditor; }
    juce::Label& GetResourceStatusLabel() noexcept          { return *resourceStatusLabel; }
    juce::Label& GetWindowsStatusLabel() noexcept           { return *windowsStatusLabel; }
    juce::Label& GetWindowsDemoStatusLabel() noexcept       { return *windowsDemoStatusLabel; }
    juce::Label& GetMacStatusLabel() noexcept               { return *macStatusLabel; }
    juce::Label& GetMacDemoStatusLabel() noexcept           { return *macDemoStatusLabel; }
    juce::Button& GetWindowsBrowseButton() noexcept         { return *windowsBrowseButton; }

private:
    struct PathRow;

    void browse (juce::TextEditor& editor, const juce::String& title, const juce::String& pattern);
    juce::Label* statusLabelFor (juce::TextEditor& editor) const;
    juce::int64* storedTimeFor (juce::TextEditor& editor);
    bool validate();
    bool checkFile (const juce::String& path, const juce::String& id, const juce::String& title, const juce::String& text);
    void showMessage (const juce::String& id, const juce::String& title, const juce::String& text);
    void listenToStore (bool listen);
    void fillManufacturers();

    PublishInfo publishInfo;
    juce::Component::SafePointer<SafeDialog> frame;
    double progress = 0.0;
    juce::Component::SafePointer<juce::Component> loginParent;
    bool publishing = false, listening = false;
    std::unique_ptr<SafeMsgDialog> messageDialog;
    std::unique_ptr<PublishSuccessDialog> successDialog;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<MessageBoxRunner> boxes;
    juce::int64 macFileTime = 0, macDemoFileTime = 0, windowsFileTime = 0, windowsDemoFileTime = 0;

    std::unique_ptr<juce::Button> publishButton;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::ComboBox> manufacturerCombo;
    std::unique_ptr<juce::TextEditor> buildCommentsEditor;
    std::unique_ptr<juce::TextEditor> resourceFileEditor;
    std::unique_ptr<juce::Button> resourceBrowseButton;
    std::unique_ptr<juce::TextEditor> windowsFileEditor;
    std::unique_ptr<juce::Button> windowsBrowseButton;
    std::unique_ptr<juce::TextEditor> windowsDemoFileEditor;
    std::unique_ptr<juce::Button> windowsDemoBrowseButton;
    std::unique_ptr<juce::TextEditor> macFileEditor;
    std::unique_ptr<juce::Button> macBrowseButton;
    std::unique_ptr<juce::TextEditor> macDemoFileEditor;
    std::unique_ptr<juce::Button> macDemoBrowseButton;
    std::unique_ptr<juce::Label> resourceStatusLabel, windowsStatusLabel, windowsDemoStatusLabel, macStatusLabel,
                                 macDemoStatusLabel;
    std::unique_ptr<juce::Drawable> firstPicture, secondPicture;
    juce::OwnedArray<juce::Label> captions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PublishDialog)
};
