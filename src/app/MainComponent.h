#pragma once

#include "app/ViewKit.h"
#include "dialogs/SafeDialogListener.h"
#include "dialogs/SafeMsgDialog.h"
#include "products/FirstInstallOptionsHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class ProductsManager;
class FirstTimeInstallDlg;
class ZTLookAndFeel;
class CatalogReadAhead;
class ProductDatabaseReadAhead;

/** The content of the main window and the owner of the running system: the products manager, the
    views, the tooltip window and the window's message dialog, plus one use of each shared service
    (preferences, store client, dialog registry, resource registry, drawable cache).

    The constructor builds everything in a fixed order (Initialize) and the destructor tears it down
    (Uninitialize). On the first start the licence agreement is asked before the preferences and
    the log start; declining asks the application to quit and leaves the component half-built, and
    a half-built component writes nothing when it goes, so the files of earlier runs stay as they
    were.

    It then routes the events of the store client, its catalog, the products manager and the banner
    to the views (the table in EventTable.h; MainComponentEvents.cpp), answers the window's
    questions, and scrolls the list to the product being worked on.

    Threads: everything here runs on the message thread; the store client and the products manager
    run their own threads and reach this component only through their broadcasters, which deliver
    on the message thread.
*/
class MainComponent : public juce::Component,
                      public juce::ActionListener,
                      public juce::AsyncUpdater,
                      public SafeDialogListener,
                      public FirstInstallOptionsHost,
                      public juce::Timer
{
public:
    /** What tests replace; the program leaves each empty. */
    struct Options
    {
        std::unique_ptr<ViewKit> views;             ///< empty: the program's views
        std::function<bool()> askForLicence;         ///< empty: the modal agreement; true when accepted
        std::function<void()> requestQuit;           ///< empty: the application's systemRequestedQuit

        /** The caches read ahead while the program started (either may be null): taken in place
            of reading the files when they still are the files the catalog and the manager use. */
        std::shared_ptr<CatalogReadAhead> catalogReadAhead;
        std::shared_ptr<ProductDatabaseReadAhead> databaseReadAhead;
    };

    MainComponent();
    explicit MainComponent (Options options);
    ~MainComponent() override;

    void Initialize();
    void Uninitialize();

    /** The close button's guard: asks while a download, install or uninstall runs, else quits. */
    void AskBeforeQuit();

    /** Opens (when a banner would hold notifications) or closes the banner column and sets the
        window's width and minimum to 1300 or 1024. Needs a parent window. */
    void ShowBanner (bool show, bool fromServer);

    void ScrollToActiveProduct();

    /** Scrolls the list towards a view position in steps of the 30 ms timer. */
    void ScrollListTo (int target);

    /** Where the view must go to show a tile fully, 10 pixels inside the visible area (never
        above 0); nothing when the tile is visible already. */
    static std::optional<int> ScrollTargetFor (juce::Rectangle<int> tile, juce::Rectangle<int> visible);

    /** Whether Initialize ran to its end. */
    bool IsInitialized() const noexcept     { return initialized; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void handleAsyncUpdate() override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;
    void timerCallback() override;

    //==============================================================================
    ProductsManager* GetProductsManager() const noexcept    { return productsManager.get(); }
    juce::Component* GetControlToolbar() const noexcept     { return controlToolbar.get(); }
    juce::Component* GetBanner() const noexcept             { return bannerAd.get(); }
    juce::Component* GetSideNav() const noexcept            { return sideNav.get(); }
    juce::Component* GetListToolbar() const noexcept        { return productListToolbar.get(); }
    juce::Viewport* GetViewport() const noexcept            { return viewport.get(); }
    juce::Component* GetListView() const noexcept           { return productListView.get(); }
    juce::Component* GetStatusStrip() const noexcept        { return webStatusNotice.get(); }
    juce::Component* GetAnimation() const noexcept          { return eightiesAnimation.get(); }
    SafeMsgDialog* GetMessageDialog() const noexcept        { return msgDialog.get(); }
    /** The install options dialog, made when the manager first asks for the options. */
    FirstTimeInstallDlg* GetFirstInstallDialog() const noexcept { return firstInstallDialog.get(); }
    void ShowFirstInstallOptions (ProductsManager& manager) override;
    int GetScrollTarget() const noexcept                    { return scrollTarget; }

    /** What a start with $OLVANE_STARTUP_MARKER set prints once its list first shows products. */
    static constexpr const char* startupMarkerText = "olvane: first product list painted";

    /** What such a start prints as it starts the store client, and once the start-up fetch has
        ended: the catalog, the library and the store view merged whole, and the notifications in. */
    static constexpr const char* fetchStartMarkerText = "olvane: start-up fetch started";
    static constexpr const char* fetchEndMarkerText = "olvane: start-up fetch ended";

    /** The title of the licence agreement's window. */
    static inline const juce::String licenceTitle { "Vaskel Audio Olvane EULA" };

    /** Shows the licence agreement in a modal window and returns whether it was accepted (Decline,
        the close button and Escape decline). */
    static bool ShowLicenceAgreement();

private:
    void RefreshViews();
    void CheckOwnItem();
    void AskToInstallUpdate();
    void ReactToPreferences();
    void ReactToCart();
    void ShowFailure (const juce::String& message, const juce::String& titleStart, const juce::String& dialogId,
                      bool onlyWithErrorText);
    void CloseBanner();
    void SetWindowWidth (int width);
    void FitListWidth();
    void UpdateListItems();
    bool ScrollingMustWait() const;
    void RequestQuit();

    // The order below is the order of construction; Uninitialize deletes the list, the viewport
    // and the manager first, the destructor the rest in reverse.
    std::unique_ptr<ProductsManager> productsManager;
    std::unique_ptr<juce::Component> controlToolbar;
    std::unique_ptr<juce::Component> bannerAd;
    std::unique_ptr<juce::Component> sideNav;
    std::unique_ptr<juce::Component> productListToolbar;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<juce::Component> productListView;
    std::unique_ptr<juce::Component> webStatusNotice;
    std::unique_ptr<juce::Component> eightiesAnimation;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<SafeMsgDialog> msgDialog;
    juce::StringArray lastCartIds;
    bool ownItemChecked = false;
    int scrollTarget = 0;

    std::unique_ptr<ViewKit> views;
    std::function<bool()> askForLicence;
    std::function<void()> requestQuit;
    std::shared_ptr<CatalogReadAhead> catalogReadAhead;                 // let go once taken
    std::shared_ptr<ProductDatabaseReadAhead> databaseReadAhead;
    std::unique_ptr<ZTLookAndFeel> ownLookAndFeel;      // set when this component installed it
    std::unique_ptr<FirstTimeInstallDlg> firstInstallDialog;
    bool initialized = false, servicesHeld = false, listening = false;

    // With $OLVANE_STARTUP_MARKER set, the first paint of a list that shows products prints
    // startupMarkerText on standard output (the start-up benchmark waits for it).
    bool startupMarkerPending = false;

    // The same for the end of the start-up fetch: the events it still waits for.
    juce::StringArray fetchEndMarkerWaitsFor;
    void NoteFetchEvent (const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
