/*
 * Builds the form for publishing a module release, checks its fields, and starts, follows or
 * cancels the publish that ZTInternet carries out. Edits to the path fields go through
 * textEditorTextChanged, which shows a file's size and time and stores the times used to compare
 * release and demo files. The Publish button copies the fields into publishInfo, passes it to the
 * listeners, validates it and then calls SetPublishing, which switches between idle and running.
 * While running, a timer polls the progress and the store's action messages end the run.
 */
#include "framework/plugin/PublishDialog.h"

#include "dialogs/SafeDialog.h"
#include "dialogs/SafeMsgDialog.h"
#include "framework/plugin/MessageBoxRunner.h"
#include "framework/plugin/PublishSuccessDialog.h"
#include "platform/DesktopOpener.h"
#include "services/Events.h"
#include "store/ZTInternet.h"

#include <chrono>
#include <filesystem>

namespace publishdialog
{
const juce::Colour white (0xFFFFFFFF), red (0xFFFF0000);

std::unique_ptr<juce::TextEditor> makePathEditor (juce::Component& owner, const juce::String& name, juce::Rectangle<int> bounds)
{
    auto editor = std::make_unique<juce::TextEditor> (name);
    editor->setBounds (bounds);
    // The parent does not own the control: the returned pointer does, so the caller must keep it
    // as long as the control should exist.
    owner.addAndMakeVisible (*editor);
    return editor;
}

std::unique_ptr<juce::Button> makeBrowseButton (juce::Component& owner, juce::Rectangle<int> bounds)
{
    auto button = std::make_unique<juce::TextButton> ("...");
    button->setTooltip (TRANS ("Browse"));
    button->setBounds (bounds);
    owner.addAndMakeVisible (*button);
    return button;
}

std::unique_ptr<juce::Label> makeStatusLabel (juce::Component& owner, juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<juce::Label> (juce::String(), "(Enter path)");
    label->setFont (juce::Font (13.0f));
    label->setBounds (bounds);
    owner.addAndMakeVisible (*label);
    return label;
}

std::unique_ptr<juce::Drawable> makePicture (const juce::String& text)
{
    auto picture = std::make_unique<juce::DrawableText>();
    picture->setText (text);
    // The second argument makes the text take its height from the font; without it the 22-point
    // size would not be applied.
    picture->setFont (juce::Font (22.0f, juce::Font::bold), true);
    picture->setColour (juce::Colour (0xFFD5D5D5));
    picture->setJustification (juce::Justification::centred);
    // The box has the same 69 by 54 size as the areas paint() draws into, so the text is not
    // scaled there.
    picture->setBoundingBox (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 69.0f, 54.0f)));
    return picture;
}

/** Milliseconds since 1970, 0 when unreadable. JUCE reads whole seconds here, too coarse for the
    half-second tolerance of the macOS pair. */
juce::int64 modificationMillis (const juce::File& file)
{
    // Passing an error code keeps a vanished or locked file from throwing; it gives 0 instead.
    std::error_code error;
    const auto written = std::filesystem::last_write_time (file.getFullPathName().toStdString(), error);

    if (error)
        return 0;

    // The file clock's epoch depends on the platform, so the time is converted to the system clock
    // before it is counted from 1970.
    const auto sinceEpoch = std::chrono::file_clock::to_sys (written).time_since_epoch();
    return (juce::int64) std::chrono::duration_cast<std::chrono::milliseconds> (sinceEpoch).count();
}

bool timesMatch (juce::int64 a, juce::int64 b, juce::int64 tolerance)
{
    // The bound itself is excluded: with a tolerance of 500, times 499 ms apart match and times
    // 500 ms apart do not. The order of the two times does not matter.
    return std::abs (a - b) < tolerance;
}
} // namespace publishdialog

PublishDialog::PublishDialog (juce::Component* parentForLogin, const PublishInfo& initial)
    : publishInfo (initial), loginParent (parentForLogin)
{
    using namespace publishdialog;

    // Takes this dialog twice; the answers to its questions come back through DialogResult.
    messageDialog = std::make_unique<SafeMsgDialog> (this, this);
    successDialog = std::make_unique<PublishSuccessDialog>();
    boxes = std::make_unique<ModalMessageBoxRunner>();

    const auto caption = [this] (const juce::String& text, juce::Rectangle<int> bounds)
    {
        // The captions array owns the labels, since adding them to the dialog only makes them
        // children. The text is translated here, so callers pass the English wording.
        auto* label = captions.add (std::make_unique<juce::Label> (juce::String(), TRANS (text)));
        label->setJustificationType (juce::Justification::centredRight);
        label->setBounds (bounds);
        addAndMakeVisible (label);
    };

    publishButton = std::make_unique<juce::TextButton> (TRANS ("Publish"));
    publishButton->setBounds (620, 452, 110, 30);
    addAndMakeVisible (*publishButton);

    // The bar keeps a reference to the progress member and reads it by itself, so timerCallback
    // only has to write the number.
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    progressBar->setBounds (30, 452, 570, 30);
    // Added without being made visible; SetPublishing shows it for the length of a run.
    addChildComponent (*progressBar);

    caption ("Manufacturer:", { 30, 20, 110, 26 });
    manufacturerCombo = std::make_unique<juce::ComboBox> ("manufacturer");
    manufacturerCombo->setBounds (145, 20, 300, 26);
    addAndMakeVisible (*manufacturerCombo);

    caption ("Release comments:", { 20, 368, 120, 24 });
    buildCommentsEditor = std::make_unique<juce::TextEditor> ("buildComments");
    buildCommentsEditor->setMultiLine (true, true);
    buildCommentsEditor->setReturnKeyStartsNewLine (true);
    buildCommentsEditor->setBounds (145, 368, 585, 70);
    addAndMakeVisible (*buildCommentsEditor);

    caption ("Resource file:", { 20, 328, 120, 26 });
    resourceFileEditor = makePathEditor (*this, "resourceFile", { 145, 328, 330, 26 });
    resourceBrowseButton = makeBrowseButton (*this, { 480, 328, 34, 26 });
    resourceStatusLabel = makeStatusLabel (*this, { 518, 328, 212, 26 });

    caption ("Release:", { 130, 84, 90, 26 });
    windowsFileEditor = makePathEditor (*this, "windowsFile", { 225, 84, 250, 26 });
    windowsBrowseButton = makeBrowseButton (*this, { 480, 84, 34, 26 });
    caption ("Demo:", { 130, 134, 90, 26 });
    windowsDemoFileEditor = makePathEditor (*this, "windowsDemoFile", { 225, 134, 250, 26 });
    windowsDemoBrowseButton = makeBrowseButton (*this, { 480, 134, 34, 26 });

    caption ("Release:", { 130, 208, 90, 26 });
    macFileEditor = makePathEditor (*this, "macFile", { 225, 208, 250, 26 });
    macBrowseButton = makeBrowseButton (*this, { 480, 208, 34, 26 });
    caption ("Demo:", { 130, 262, 90, 26 });
    macDemoFileEditor = makePathEditor (*this, "macDemoFile", { 225, 262, 250, 26 });
    macDemoBrowseButton = makeBrowseButton (*this, { 480, 262, 34, 26 });

    windowsStatusLabel = makeStatusLabel (*this, { 518, 84, 208, 26 });
    windowsDemoStatusLabel = makeStatusLabel (*this, { 518, 134, 208, 26 });
    macStatusLabel = makeStatusLabel (*this, { 518, 208, 208, 26 });
    macDemoStatusLabel = makeStatusLabel (*this, { 518, 262, 208, 26 });

    // The pictures are plain drawables, not child components, so paint() has to draw them.
    firstPicture = makePicture ("WIN");
    secondPicture = makePicture ("MAC");

    for (auto* button : { publishButton.get(), resourceBrowseButton.get(), windowsBrowseButton.get(),
                          windowsDemoBrowseButton.get(), macBrowseButton.get(), macDemoBrowseButton.get() })
        button->addListener (this);

    // The comments editor is left out because it has no status label; its text is read when
    // Publish is pressed.
    for (auto* editor : { resourceFileEditor.get(), windowsFileEditor.get(), windowsDemoFileEditor.get(),
                          macFileEditor.get(), macDemoFileEditor.get() })
        editor->addListener (this);

    manufacturerCombo->addListener (this);
    fillManufacturers();

    // Held as a replaceable function, so another chooser can be put in its place. This one blocks
    // until the user answers and gives no value on cancel, which browse() takes as "leave the path
    // alone".
    chooseFile = [] (const juce::String& title, const juce::String& pattern) -> std::optional<juce::File>
    {
        juce::FileChooser chooser (title, {}, pattern, true, false);

        if (! chooser.browseForFileToOpen())
            return std::nullopt;

        return chooser.getResult();
    };

    // Every control has a fixed position, so a new size means moving them by hand. The Publish
    // button sets the limit now: it ends at 620 + 110 = 730 across and 452 + 30 = 482 down.
    setSize (760, 500);
}

PublishDialog::~PublishDialog()
{
    // The frame shows this component and has it as its listener, so it must go while this object
    // is still whole. The pointer reads null once the frame has been deleted elsewhere, which
    // prevents a second delete.
    if (auto* dying = frame.getComponent())
    {
        dying->CloseDialog();
        delete dying;
    }

    messageDialog.reset();
    successDialog.reset();
    stopTimer();

    // Goes to the store client only while it still has references, so that teardown does not call
    // on it after its last user has let go.
    if (ZTInternet::getReferenceCount() > 0)
        listenToStore (false);
}

void PublishDialog::SetMessageBoxRunner (std::unique_ptr<MessageBoxRunner> runner)
{
    // Null brings back the modal runner, so boxes is never null and SetPublishing can use it
    // unchecked.
    boxes = runner != nullptr ? std::move (runner) : std::make_unique<ModalMessageBoxRunner>();
}

void PublishDialog::fillManufacturers()
{
    manufacturerCombo->clear (juce::dontSendNotification);
    const auto user = ZTInternet::getInstance()->GetUserInfo();
    // Item ids start at 1 because a JUCE combo box keeps 0 for "nothing selected".
    int itemId = 1;

    for (auto& manufacturer : user.manufacturers)
        manufacturerCombo->addItem (manufacturer.name, itemId++);

    for (int i = 0; i < user.manufacturers.size(); ++i)
    {
        if (user.manufacturers.getReference (i).id == publishInfo.manufacturerID)
        {
            // No notification is sent, so comboBoxChanged does not run and the name has to be set
            // here as well. If no manufacturer has the initial id, nothing is selected and the id
            // stays as it was.
            manufacturerCombo->setSelectedItemIndex (i, juce::dontSendNotification);
            publishInfo.manufacturerName = user.manufacturers.getReference (i).name;
        }
    }
}

void PublishDialog::Show (juce::Component* parent)
{
    // A frame that still exists is used again. After a successful publish the old one has been
    // deleted, the pointer is null and a new one is made.
    if (frame == nullptr)
        frame = new SafeDialog (true, false, false);

    frame->listener = this;
    frame->ShowCentred (parent, this, TRANS ("Publish Module"), "publishDlg");
}

void PublishDialog::listenToStore (bool listen)
{
    // Makes repeated calls harmless: SetPublishing (false) and the destructor can both ask to stop
    // listening, and the listener is added and removed once per run.
    if (listen == listening)
        return;

    listening = listen;

    if (listen)
        ZTInternet::getInstance()->addActionListener (this);
    else
        ZTInternet::getInstance()->removeActionListener (this);
}

//==============================================================================
bool PublishDialog::WindowsTimesMatch() const noexcept
{
    return publishdialog::timesMatch (windowsFileTime, windowsDemoFileTime, windowsTolerance);
}

bool PublishDialog::MacTimesMatch() const noexcept
{
    return publishdialog::timesMatch (macFileTime, macDemoFileTime, macTolerance);
}

juce::String PublishDialog::FirstNameOf (const juce::String& accountName)
{
    // Drops everything from the first @ and raises only the first letter: " pat w " becomes "Pat
    // w". An empty name stays empty, and SetPublishing then words its question without a name.
    auto name = accountName.trim();

    if (name.containsChar ('@'))
        name = name.upToFirstOccurrenceOf ("@", false, false);

    return name.substring (0, 1).toUpperCase() + name.substring (1);
}

juce::Label* PublishDialog::statusLabelFor (juce::TextEditor& editor) const
{
    // Editors are told apart by address, so a new path field needs a line here, and one in
    // storedTimeFor if its time is to be compared.
    if (&editor == resourceFileEditor.get())     return resourceStatusLabel.get();
    if (&editor == windowsFileEditor.get())      return windowsStatusLabel.get();
    if (&editor == windowsDemoFileEditor.get())  return windowsDemoStatusLabel.get();
    if (&editor == macFileEditor.get())          return macStatusLabel.get();
    if (&editor == macDemoFileEditor.get())      return macDemoStatusLabel.get();
    return nullptr;
}

juce::int64* PublishDialog::storedTimeFor (juce::TextEditor& editor)
{
    if (&editor == windowsFileEditor.get())      return &windowsFileTime;
    if (&editor == windowsDemoFileEditor.get())  return &windowsDemoFileTime;
    if (&editor == macFileEditor.get())          return &macFileTime;
    if (&editor == macDemoFileEditor.get())      return &macDemoFileTime;
    // The resource file ends up here: it belongs to no release and demo pair, so its time is shown
    // but not kept.
    return nullptr;
}

void PublishDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    using namespace publishdialog;
    auto* label = statusLabelFor (editor);

    if (label == nullptr)
        return;

    // This runs on every change, so half-typed paths are normal. A path that is not absolute
    // becomes an empty File, which does not exist, because JUCE asserts when a File is built from
    // a relative path.
    const auto path = editor.getText();
    juce::String status;
    auto colour = white;

    if (path.isEmpty())
    {
        status = "(Enter path)";
    }
    else if (const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File(); file.existsAsFile())
    {
        // Size and time come from the file's entry: a file of any size is never read here.
        const auto size = file.getSize();
        // An unreadable time arrives as 0 and is therefore shown as a date around the start of
        // 1970.
        const juce::Time modified (publishdialog::modificationMillis (file));
        // The size is shown in units of 1024 bytes with one decimal, so 1536 bytes reads "1.5KB".
        // The time is printed without seconds, so two files can show the same text and still fail
        // the finer comparison.
        status = juce::String ((double) size / 1024.0, 1) + "KB (" + modified.toString (true, true, false, false) + ")";
        colour = size == 0 ? red : white;

        if (auto* stored = storedTimeFor (editor))
            *stored = modified.toMilliseconds();
    }
    else
    {
        status = "missing!";
        colour = red;
    }

    if (&editor == windowsFileEditor.get() || &editor == windowsDemoFileEditor.get())
        colour = WindowsTimesMatch() ? white : red;
    else if (&editor == macFileEditor.get() || &editor == macDemoFileEditor.get())
        colour = MacTimesMatch() ? white : red;

    label->setColour (juce::Label::textColourId, colour);
    label->setText (status, juce::dontSendNotification);

    // Both labels of a pair show whether the pair belongs together.
    if (&editor == windowsFileEditor.get() || &editor == windowsDemoFileEditor.get())
        for (auto* pair : { windowsStatusLabel.get(), windowsDemoStatusLabel.get() })
            pair->setColour (juce::Label::textColourId, colour);

    if (&editor == macFileEditor.get() || &editor == macDemoFileEditor.get())
        for (auto* pair : { macStatusLabel.get(), macDemoStatusLabel.get() })
            pair->setColour (juce::Label::textColourId, colour);
}

void PublishDialog::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo != manufacturerCombo.get())
        return;

    // The name is used for display and messages, while the id decides in SetPublishing whether the
    // user may publish.
    publishInfo.manufacturerName = combo->getText();
    ManufacturerInfo manufacturer;

    if (ZTInternet::getInstance()->GetManufacturerInfo (publishInfo.manufacturerName, manufacturer))
        publishInfo.manufacturerID = manufacturer.id;
}

void PublishDialog::browse (juce::TextEditor& editor, const juce::String& title, const juce::String& pattern)
{
    if (! chooseFile)
        return;

    // Setting the text with a notification leads to textEditorTextChanged, so a chosen file gets
    // the same status and stored time as a typed path. A cancelled chooser changes nothing.
    if (auto chosen = chooseFile (title, pattern); chosen.has_value() && *chosen != juce::File())
        editor.setText (chosen->getFullPathName(), true);
}

void PublishDialog::buttonClicked (juce::Button* button)
{
    if (button == resourceBrowseButton.get())          browse (*resourceFileEditor, "Locate the resource file", "*.resource");
    else if (button == windowsBrowseButton.get())      browse (*windowsFileEditor, "Locate the windows data file", "*.dll");
    else if (button == windowsDemoBrowseButton.get())  browse (*windowsDemoFileEditor, "Locate the windows demo data file", "*.dll");
    else if (button == macBrowseButton.get())          browse (*macFileEditor, "Locate the macos data file", "*");
    else if (button == macDemoBrowseButton.get())      browse (*macDemoFileEditor, "Locate the macos demo data file", "*");
    else if (button != publishButton.get())            return;

    // The browse branches above have done their work by now; only the Publish button goes on.
    if (button != publishButton.get())
        return;

    // A running publish is cancelled whatever the fields say, or an emptied path would make it
    // impossible to stop.
    if (publishing)
    {
        ZTInternet::getInstance()->CancelPublish();
        // The answer arrives in DialogResult under the id "pub_cancel", so the two strings must
        // stay equal.
        messageDialog->AskYesNo ("pub_cancel", 2, "Publish Canceled!",
                                 "Your publish was canceled.  Would you like to go to your account online to clean things up?",
                                 "Yes", "No", {});
        // Also removes the store listener, so a late event from the cancelled publish cannot
        // report success or failure here.
        SetPublishing (false);
        return;
    }

    publishInfo.buildComments = buildCommentsEditor->getText();
    publishInfo.resourceFile = resourceFileEditor->getText();
    publishInfo.windowsFile = windowsFileEditor->getText();
    publishInfo.windowsDemoFile = windowsDemoFileEditor->getText();
    publishInfo.macFile = macFileEditor->getText();
    publishInfo.macDemoFile = macDemoFileEditor->getText();

    // Listeners are called once the fields have been copied and before validation, so they see
    // what the user entered.
    listeners.call ([this] (Listener& l) { l.FillPublishInfo (publishInfo); });

    // Passing validation does not yet mean a run: SetPublishing can still refuse and leave the
    // dialog idle.
    if (validate())
        SetPublishing (true);
}

void PublishDialog::showMessage (const juce::String& id, const juce::String& title, const juce::String& text)
{
    messageDialog->ShowMessageBox (id, 2, title, text, {}, {});
}

bool PublishDialog::checkFile (const juce::String& path, const juce::String& id, const juce::String& title, const juce::String& text)
{
    // The absolute-path test comes first for the same reason as in textEditorTextChanged. A folder
    // fails too, since existsAsFile accepts only files.
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (file.existsAsFile() && file.getSize() > 0)
        return true;

    showMessage (id, title, text);
    return false;
}

bool PublishDialog::validate()
{
    auto& info = publishInfo;

    if (info.resourceFile.isEmpty() || info.windowsFile.isEmpty() || info.macFile.isEmpty())
    {
        showMessage ("pub_missing_data", "All Files Must Be Set!", "Please fill in all the data.");
        return false;
    }

    // Cleared before the demo checks, so a return from them cannot leave a true value from an
    // earlier attempt.
    info.hasDemo = false;

    if (info.windowsDemoFile.isNotEmpty() && info.macDemoFile.isEmpty())
    {
        showMessage ("pub_demo_missing", "Both Demo Files Must Be Set", "Please fill in the Mac Demo File.");
        return false;
    }

    if (info.macDemoFile.isNotEmpty() && info.windowsDemoFile.isEmpty())
    {
        showMessage ("pub_demo_missing", "Both Demo Files Must Be Set", "Please fill in the Windows Demo File.");
        return false;
    }

    // Past the two checks above, the demo paths are either both set or both empty; one without the
    // other never gets here.
    info.hasDemo = info.windowsDemoFile.isNotEmpty() && info.macDemoFile.isNotEmpty();

    // The chain stops at the first bad file, so the user sees one message at a time. Demo files
    // are looked at only when hasDemo is set.
    return checkFile (info.resourceFile, "resource_file_missing", "Resource File Problem!",
                      "The resource file either doesn't exist or is of size 0 bytes!")
        && checkFile (info.windowsFile, "win_file_missing", "Windows Code File Problem!",
                      "The windows release code file either doesn't exist or is of size 0 bytes!")
        && checkFile (info.macFile, "mac_file_missing", "Mac Code File Problem!",
                      "The macos release code file either doesn't exist or is of size 0 bytes!")
        && (! info.hasDemo
            || (checkFile (info.windowsDemoFile, "win_file_missing", "Windows Demo Code File Problem!",
                           "The windows demo code file either doesn't exist or is of size 0 bytes!")
                && checkFile (info.macDemoFile, "mac_file_missing", "Mac Demo Code File Problem!",
                              "The macos demo code file either doesn't exist or is of size 0 bytes!")));
}

//==============================================================================
void PublishDialog::SetPublishing (bool start)
{
    auto* store = ZTInternet::getInstance();

    // The idle state is restored in full here, so cancel, success, failure and a lost connection
    // all end through the same steps.
    if (! start)
    {
        publishing = false;
        stopTimer();
        progressBar->setVisible (false);
        publishButton->setButtonText (TRANS ("Publish"));
        listenToStore (false);
        return;
    }

    bool member = false;

    // Checked at each start because the id may still be the initial one, which need not belong to
    // any manufacturer in the user's list.
    for (auto& manufacturer : store->GetUserInfo().manufacturers)
        member = member || manufacturer.id == publishInfo.manufacturerID;

    if (! member)
    {
        showMessage ("pub_bad_publisher_id", "Incorrect Manufacturer",
                     "You are not part of the manufacturer '" + publishInfo.manufacturerName + "' and cannot publish this module!");
        return;
    }

    // A mismatch is only a warning: "Yes" goes on with the publish, "No" returns before any state
    // has changed.
    if (! MacTimesMatch() || ! WindowsTimesMatch())
    {
        const auto firstName = FirstNameOf (store->GetAccount().userName);
        const auto text = firstName.isEmpty()
                              ? juce::String ("The plugin file times don't appear to match. Proceed anyway?")
                              : juce::String ("Sorry, %USER%, but the plugin file times don't appear to match. Proceed anyway?")
                                    .replace ("%USER%", firstName);

        if (! boxes->AskOkCancel (juce::MessageBoxIconType::QuestionIcon, "Plugin Times Mismatch", text, "Yes", "No"))
            return;
    }

    store->PublishProduct (loginParent, publishInfo);

    publishButton->setButtonText (TRANS ("Cancel"));
    progress = 0.0;
    progressBar->setVisible (true);
    progressBar->setPercentageDisplay (true);
    progressBar->setTextToDisplay (TRANS ("Publishing..."));
    // Polls four times a second; stopping the run stops the timer.
    startTimer (250);
    publishing = true;
    listenToStore (true);
}

void PublishDialog::timerCallback()
{
    progress = ZTInternet::getInstance()->GetPublishProgress();
}

void PublishDialog::actionListenerCallback (const juce::String& message)
{
    auto* store = ZTInternet::getInstance();

    if (message == Events::publishSuccess)
    {
        // The run is ended before the windows change, so the timer and the store listener are
        // already off when the frame goes.
        SetPublishing (false);

        if (auto* dying = frame.getComponent())
        {
            dying->CloseDialog();
            delete dying;
        }

        // Uses the login parent because this dialog's own frame has just been deleted.
        successDialog->Show (loginParent.getComponent(), store->GetPublishEditURL());
    }
    else if (message == Events::publishFailed)
    {
        SetPublishing (false);
        showMessage ("pub_fail", "Publish Failed!", store->GetPublishError());
    }
    else if (message == Events::noInternet && publishing)
    {
        // The store client gives up on a connection without a publish event: the dialog would
        // otherwise say "Publishing..." for ever.
        SetPublishing (false);
        showMessage ("pub_fail", "Publish Failed!", "The store could not be reached.");
    }
}

bool PublishDialog::DialogResult (const juce::String& dialogId, int result, juce::var)
{
    // Only a "Yes" to the cancel question opens the account page; the plain messages also arrive
    // here and need no action.
    if (dialogId == "pub_cancel" && result == SafeMsgDialog::yesResult)
        olvane::platform::openWebAddress (publishInfo.accountURL);

    return true;
}

void PublishDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
    g.setColour (juce::Colour (0xFFD5D5D5));
    // The frame around the Mac rows spans 193 to 313 and holds the fields from 208 to 288. The
    // next one spans 70 to 183 for the Windows fields from 84 to 160. Moving those controls in the
    // constructor means changing these numbers too.
    g.drawRoundedRectangle (juce::Rectangle<float> (30.0f, 193.0f, 699.0f, 120.0f), 10.0f, 1.0f);
    g.drawRoundedRectangle (juce::Rectangle<float> (28.0f, 70.0f, 701.0f, 113.0f), 10.0f, 1.0f);

    g.setColour (juce::Colour (0xFF000000));

    if (firstPicture != nullptr)
        firstPicture->drawWithin (g, { 53.0f, 96.0f, 69.0f, 54.0f }, juce::RectanglePlacement::centred, 1.0f);

    if (secondPicture != nullptr)
        secondPicture->drawWithin (g, { 57.0f, 228.0f, 69.0f, 54.0f }, juce::RectanglePlacement::centred, 1.0f);
}
