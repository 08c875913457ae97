#pragma once

#include "catalog/CatalogStoreLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class ZTInternet;

/** The status strip along the bottom of the main window: turns the store client's and the
    catalog's events into one line of text ("Getting Your Stuff", a download line with the item's
    place in the batch and its percentage, failures (a download that failed apart from one that
    arrived whole and was refused), whether a preset was saved), with dots that
    grow while work goes on. A finished or failed state stays for six seconds, then fades out
    over six seconds; a failure fades the strip in first, so that an offline start says so at
    once, and a failed fetch keeps its line for those six seconds against the lines of the steps
    after it. The download line ends with the last download, whatever event comes after it. Others may show a text for a given time (ShowTimedNotice), which holds off every
    event until it ends.

    Threads: message thread only. The broadcasters deliver on it and both timers are message
    timers; what it reads of the store client's downloads the client copies under its own lock.
*/
class WebStatusNoticeWindow : public juce::Component,
                              public juce::ActionListener,
                              public juce::MultiTimer,
                              public juce::ComponentListener,
                              public juce::ComponentAnimator
{
public:
    enum TimerIds
    {
        dotsTimer = 1,
        endTimer = 2
    };

    // The animator is a timer of its own; these are the strip's two.
    using juce::MultiTimer::startTimer;
    using juce::MultiTimer::stopTimer;
    using juce::MultiTimer::isTimerRunning;
    using juce::MultiTimer::getTimerInterval;

    static constexpr int dotsIntervalMs = 500;
    static constexpr int finalTextMs = 6000;
    static constexpr int fadeInMs = 300;
    static constexpr int fadeOutMs = 6000;

    /** Listens to the store client and its catalog; starts hidden and without text. The owner
        adds it as a hidden child and lays it out; the strip itself needs nothing of it. */
    WebStatusNoticeWindow (juce::Component* owner, ZTInternet& storeClient);
    ~WebStatusNoticeWindow() override;

    /** Shows a text for a while; every event is ignored until it ends. */
    void ShowTimedNotice (const juce::String& text, int milliseconds);

    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerID) override;
    void paint (juce::Graphics&) override;
    void resized() override {}
    void componentMovedOrResized (juce::Component&, bool, bool) override {}

    /** The line as painted: the text, the pages of a paged request read so far, the percentage of
        a tracked download and the dots. */
    juce::String GetDisplayLine() const;

    const juce::String& GetNoticeText() const noexcept      { return noticeText; }
    const juce::String& GetTrackedProductID() const noexcept { return trackedProductID; }
    int GetDotCount() const noexcept                        { return dotCount; }
    bool IsShowingTimedNotice() const noexcept              { return showingTimedNotice; }
    bool IsHoldingFailure() const noexcept                  { return holdingFailure; }

    /** The texts of free wording. */
    static inline const juce::String refreshingText { "Exchanging Data With The Server" },
                                     exchangeFailedText { "Could Not Exchange Data With The Server" },
                                     pricesUpdatingText { "Updating Your Store Prices" },
                                     pricesRetrievedText { "Retrieved Your Store Prices" },
                                     addressRefusedText { "Store Address Refused: It Must Use HTTPS Unless It Is On This Machine." };

private:
    enum class Mode { activity, final };

    /** The row of the event table the message selects: the new text (empty: unchanged). */
    struct Row
    {
        juce::String text;
        Mode mode = Mode::final;
        bool finish = false;
        bool failure = false;   // shown even when the strip is hidden
        std::optional<CatalogStoreLink::PageKind> pages;    // whose pages the line counts
        bool holds = false;     // a failed fetch: kept in sight for its time (see actionListenerCallback)
    };

    /** A failure text shown at once, fading the strip in when it is hidden. */
    void ShowFailure (const juce::String& text);

    Row SelectRow (const juce::String& message);
    juce::String DownloadLine();

    /** The download line is in sight, but nothing downloads any more. */
    bool DownloadLineOutlived() const;

    static inline const juce::String downloadLinePrefix { "Downloading [ " };

    ZTInternet& storeClient;

    juce::String lastMessage, trackedProductID, noticeText;
    std::optional<CatalogStoreLink::PageKind> pagesShown;
    int dotCount = 0;
    int downloadPercent = 0;
    bool showingTimedNotice = false;
    bool holdingFailure = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebStatusNoticeWindow)
};
