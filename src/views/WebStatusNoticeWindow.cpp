#include "views/WebStatusNoticeWindow.h"

#include "store/ZTInternet.h"

WebStatusNoticeWindow::WebStatusNoticeWindow (juce::Component*, ZTInternet& client)
    : storeClient (client)
{
    storeClient.addActionListener (this);
    storeClient.GetCatalog().addActionListener (this);
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    setVisible (false);

    // An address the program refused leaves it offline for the whole run: the user hears why
    // before the first request fails.
    if (storeClient.getServerUrl().isEmpty())
        ShowFailure (juce::translate (addressRefusedText));
}

WebStatusNoticeWindow::~WebStatusNoticeWindow()
{
    stopTimer (dotsTimer);
    stopTimer (endTimer);
    cancelAllAnimations (false);

    if (ZTInternet::getReferenceCount() > 0)
    {
        storeClient.removeActionListener (this);
        storeClient.GetCatalog().removeActionListener (this);
    }
}

//==============================================================================
void WebStatusNoticeWindow::ShowTimedNotice (const juce::String& text, int milliseconds)
{
    if (! isVisible())
        fadeIn (this, fadeInMs);

    showingTimedNotice = true;
    pagesShown.reset();
    dotCount = 0;
    stopTimer (dotsTimer);
    stopTimer (endTimer);
    startTimer (endTimer, milliseconds);
    noticeText = text;
    repaint();
}

WebStatusNoticeWindow::Row WebStatusNoticeWindow::SelectRow (const juce::String& m)
{
    const auto t = [] (const char* text) { return juce::translate (text); };
    const bool managerMode = storeClient.IsProductManagerMode();
    const Row unchangedActivity { {}, Mode::activity };

    if (m == "login_failed")                return { t ("Failed To Log In. )="), Mode::final, false, true };
    if (m == "no_internet")
        return { storeClient.getServerUrl().isEmpty() ? juce::translate (addressRefusedText)
                                                       : t ("Failed To Log In Due To Internet/Firewall Reasons."), Mode::final, false, true };
    if (m == "refreshing_from_server")      return { juce::translate (refreshingText), Mode::activity };
    if (m == "got_user_info")               return { {}, Mode::final };
    using Pages = CatalogStoreLink::PageKind;

    if (m == "user_getProducts" || m == "user_getProducts_success")
        return { t ("Getting Your Stuff"), Mode::activity, false, false, Pages::library };
    if (m == "full_user_catalog_received")  return { t ("Retrieved Your Stuff"), Mode::final };

    if (m == "catalog_getInfo" || m == "catalog_getInfo_success")
        return managerMode ? Row { t ("Updating Catalog"), Mode::activity, false, false, Pages::catalog } : unchangedActivity;
    if (m == "full_catalog_received")
        return managerMode ? Row { t ("Retrieved The Catalog"), Mode::final } : unchangedActivity;

    // Every fetch of the start-up that failed says so, and its line stays against the steps after
    // it: the prices, the cart and the notifications as much as the library and the catalog.
    if (m == "user_getProducts_fail" || m == "catalog_getInfo_fail" || m == "user_getStoreView_fail"
        || m == "cart_fail" || m == "notifications_fail")
        return { juce::translate (exchangeFailedText), Mode::final, false, true, {}, true };
    if (m == "plugin_downloaded")           return unchangedActivity;

    if (m == "userStoreView_getInfo" || m == "user_getStoreView_success")
        return managerMode ? Row { juce::translate (pricesUpdatingText), Mode::activity, false, false, Pages::storeView } : unchangedActivity;
    if (m == "full_user_view_received")
        return managerMode ? Row { juce::translate (pricesRetrievedText), Mode::final } : unchangedActivity;

    if (m == "downloading_image")           return { t ("Downloading Images"), Mode::activity };
    if (m == "downloading_sound")           return { t ("Downloading Sound"), Mode::activity };
    if (m == "downloading_item")            return { DownloadLine(), Mode::activity };
    if (m.contains ("downloaded_file_"))    return { t ("Finished Downloading"), Mode::final };
    // Said at once and kept in sight: the next download's line would otherwise hide it.
    for (auto [prefix, text] : { std::pair { "download_failed_file_", "Failed To Download" },
                                 std::pair { "download_not_stored_file_", "Unable To Import" } })
    {
        if (! m.startsWith (prefix))
            continue;

        const auto id = m.fromFirstOccurrenceOf (prefix, false, false);
        ProductRecord record;
        const auto name = storeClient.GetCatalog().FindProduct (id, record) >= 0 && record.name.isNotEmpty() ? record.name : id;
        return { t (text) + " " + name, Mode::final, false, true, {}, true };
    }
    if (m == "done")                        return { {}, Mode::final };
    if (m == "saved_preset")                return { t ("Saved"), Mode::activity, true };
    if (m == "preset_not_saved")            return { t ("Preset Not Saved"), Mode::final, false, true };
    // Nothing failed: a change of the preset clicked after the save (here or in another copy of
    // the program) stands in its file. Shown as a failure is, even when the strip is hidden.
    if (m == "preset_save_overtaken")       return { t ("A Later Change Stands"), Mode::final, false, true };
    // A load or save still under way past its bound: nothing failed, the click waits for the folder.
    if (m == "preset_folder_slow")          return { t ("Preset Folder Slow, Waiting"), Mode::final, false, true };
    // Another's change stood in the preset's file and stays: the save went beside it, under the
    // name it took, or the delete or restore left it. Shown as a failure is: the user must know.
    if (m.startsWith ("preset_saved_beside:"))
        return { t ("Saved As") + " " + m.fromFirstOccurrenceOf (":", false, false), Mode::final, false, true };
    if (m == "preset_others_change_kept")   return { t ("Another Copy's Change Kept"), Mode::final, false, true };
    // Nothing lost either: the save is kept and lands once its preset folder is back.
    if (m == "preset_save_waits_for_folder") return { t ("Preset Folder Not There, Save Waits For It"), Mode::final, false, true };

    return { {}, Mode::final };
}

void WebStatusNoticeWindow::ShowFailure (const juce::String& text)
{
    noticeText = text;
    pagesShown.reset();
    fadeIn (this, fadeInMs);
    dotCount = 0;
    stopTimer (dotsTimer);
    startTimer (endTimer, finalTextMs);
    repaint();
}

juce::String WebStatusNoticeWindow::DownloadLine()
{
    const auto name = storeClient.GetCurrentDownloadName();
    trackedProductID = storeClient.GetCurrentDownloadID();
    const auto inBatch = storeClient.GetDownloadsQueuedCount();

    if (name.isEmpty() || inBatch <= 0)
        return {};

    return downloadLinePrefix + juce::String (storeClient.GetDownloadsFinishedCount() + 1) + " / "
         + juce::String (inBatch) + " ] " + name;
}

bool WebStatusNoticeWindow::DownloadLineOutlived() const
{
    return noticeText.startsWith (downloadLinePrefix) && ! storeClient.IsDownloading();
}

void WebStatusNoticeWindow::actionListenerCallback (const juce::String& message)
{
    if (showingTimedNotice || message == lastMessage)
        return;

    // A failed fetch is followed at once by the start-up's next steps: their lines would replace
    // the failure before anyone could read it. It stays for its time, unless another failure
    // comes or the fetch starts again.
    auto row = SelectRow (message);

    if (holdingFailure && ! row.failure && message != "refreshing_from_server" && message != "user_getProducts")
        return;

    lastMessage = message;
    holdingFailure = row.holds;

    if (row.text.isNotEmpty())
    {
        noticeText = row.text;
        pagesShown = row.pages;
    }

    if (trackedProductID.isNotEmpty() && ! storeClient.IsDownloading())
        trackedProductID = {};

    // The store client's events about a download can come after the one that ended the last
    // download: the download line ends with the downloads, whatever comes after it.
    if (row.mode == Mode::activity && row.text.isEmpty() && DownloadLineOutlived())
        row.mode = Mode::final;

    if (row.mode == Mode::activity)
    {
        fadeIn (this, fadeInMs);

        if (! isTimerRunning (dotsTimer))
        {
            dotCount = 0;
            startTimer (dotsTimer, dotsIntervalMs);
        }

        repaint();
    }
    else
    {
        if (row.failure)
            fadeIn (this, fadeInMs);

        repaint();
        dotCount = 0;
        stopTimer (dotsTimer);
        startTimer (endTimer, finalTextMs);
    }

    if (row.finish && isVisible() && storeClient.GetDownloadsQueuedCount() == 0)
    {
        repaint();
        dotCount = 0;
        startTimer (endTimer, finalTextMs);
    }
}

void WebStatusNoticeWindow::timerCallback (int timerID)
{
    if (timerID == dotsTimer)
    {
        if (DownloadLineOutlived())
        {
            dotCount = 0;
            stopTimer (dotsTimer);
            startTimer (endTimer, finalTextMs);
            repaint();
            return;
        }

        downloadPercent = trackedProductID.isNotEmpty() ? storeClient.GetDownloadProgress (trackedProductID) : 0;
        dotCount = dotCount + 1 > 7 ? 0 : dotCount + 1;
        repaint();
    }
    else if (timerID == endTimer)
    {
        stopTimer (dotsTimer);
        stopTimer (endTimer);
        lastMessage = {};
        holdingFailure = false;

        if (isVisible())
        {
            // The proxy fades a picture of the strip, so the strip itself can go at once and is
            // ready to fade in again underneath. The proxy needs a parent and a display to
            // measure its picture against; without them the strip simply goes.
            if (getParentComponent() != nullptr && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
                animateComponent (this, getBounds(), 0.0f, fadeOutMs, true, 1.0, 1.0);

            setVisible (false);
        }

        showingTimedNotice = false;
    }
}

//==============================================================================
juce::String WebStatusNoticeWindow::GetDisplayLine() const
{
    auto line = noticeText;

    // A large library comes in hundreds of pages while the start-up animation runs: the count
    // shows that it moves.
    if (pagesShown.has_value())
    {
        const auto [read, last] = storeClient.GetPagesRead (*pagesShown);

        if (last > 1)
            line << " (" << read << " / " << last << ")";
    }

    if (noticeText.contains ("Downloading") && trackedProductID.isNotEmpty())
        line << " [" << downloadPercent << "%] ";

    return line + juce::String::repeatedString (".", dotCount);
}

void WebStatusNoticeWindow::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff141414));
    g.fillRect (g.getClipBounds());
    g.setColour (juce::Colour (0xff17b4b4));
    g.drawText (GetDisplayLine(), juce::Rectangle<int> (5, 0, juce::jmax (0, getWidth() - 5), getHeight()),
                juce::Justification::centredLeft, true);
}
