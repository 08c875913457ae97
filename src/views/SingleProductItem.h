#pragma once

#include "catalog/ProductRecord.h"
#include "dialogs/SafeDialogListener.h"
#include "dialogs/SafeMsgDialog.h"
#include "products/VaskelProduct.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ProductListView;

/** The tile that shows one product in the product list: image, name, description, versions,
    the price banner of the store views, a status bar while the product downloads or installs,
    and the buttons that act on it.

    The tile paints and sets its controls from a snapshot of its product, copied under the
    product's stage lock by Refresh (kept as it was while the product scans, installs or
    uninstalls, when its records may be half way through a change). Its height is 165, or 187
    while the status bar shows; the grow and shrink timers move it 1 pixel per tick and tell the
    owning list to lay its rows out again.

    Threads: message thread only. The product's broadcasts reach actionListenerCallback there,
    and the timers fire there. The only lock the tile takes is the product's stage lock, held
    for the copy of the snapshot and for reading the stage; no file or socket is read under it.
*/
class SingleProductItem : public juce::Component,
                          public juce::ActionListener,
                          public juce::Button::Listener,
                          public SafeDialogListener,
                          public juce::MultiTimer
{
public:
    static constexpr int normalHeight = 165;
    static constexpr int statusBarHeight = 22;
    static constexpr int tallHeight = normalHeight + statusBarHeight;

    enum TimerIds { growTimer = 0, shrinkTimer = 1, statusTimer = 2 };

    /** Builds the tile 165 high and `width` wide, with its controls, listening to its product. */
    SingleProductItem (VaskelProduct* product, ProductListView* owner, int width);
    ~SingleProductItem() override;

    /** Takes a new snapshot, sets the texts and the controls, and adjusts the height: step by
        step when animate is true, at once otherwise. Returns true. */
    bool Refresh (bool animate);

    /** True while the status-bar animation runs (the tile is, or grows to, 187 high). */
    bool IsStatusBarShowing() const;

    /** Starts or stops the status bar and the height change for the snapshot's stage. */
    bool UpdateStatusBar (bool immediate);

    VaskelProduct* GetProduct() const noexcept                  { return product.get(); }

    //==============================================================================
    // What the snapshot holds, for the list and for tests.
    int GetStage() const noexcept                               { return stage; }
    bool IsFree() const noexcept                                { return isFree; }
    bool IsHovering() const noexcept                            { return isHovering; }
    double GetStatusProgress() const noexcept                   { return statusProgress; }
    void SetStatusProgress (double progress) noexcept           { statusProgress = progress; }
    const ProductRecord& GetProductRecord() const noexcept      { return productRecord; }

    juce::ImageComponent& GetImageComponent() noexcept          { return *imageComponent; }
    juce::DrawableButton& GetInstallButton() noexcept           { return *installButton; }
    juce::DrawableButton& GetUninstallButton() noexcept         { return *uninstallButton; }
    juce::DrawableButton& GetCancelButton() noexcept            { return *cancelButton; }
    juce::DrawableButton& GetCartButton() noexcept              { return *cartButton; }
    juce::Label& GetInstalledVersionLabel() noexcept            { return *installedVersionLabel; }
    juce::Label& GetLatestVersionLabel() noexcept               { return *latestVersionLabel; }
    juce::TextButton& GetUserGuideButton() noexcept             { return *userGuideButton; }
    juce::TextButton& GetRunStandaloneButton() noexcept         { return *runStandaloneButton; }
    juce::Label& GetSeparatorLabel() noexcept                   { return *separatorLabel; }
    SafeMsgDialog* GetConfirmDialog() const noexcept            { return confirmDialog.get(); }

    /** The status rectangle S in tile coordinates; empty while the status bar is not laid out. */
    juce::Rectangle<int> GetStatusRectangle() const;

    /** Where the price banner goes, left edge L of the right-hand column included. */
    juce::Rectangle<int> GetPriceBannerBounds() const;

    /** The caption drawn under the image ("Queued To Download", "Scanning", ...), or empty. */
    juce::String GetCaption() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button*) override;
    bool DialogResult (const juce::String& dialogId, int result, juce::var value) override;
    void timerCallback (int timerID) override;

private:
    void CreateButtons();
    void TakeSnapshot();
    void ApplyControlRules (bool loggedIn);
    void PlaceActionRow();
    void LoadImage();
    void SetHeight (int newHeight);
    void RunStandalone();
    int BannerWidth() const;

    void PaintCard (juce::Graphics&, juce::Rectangle<int> inner, bool statusLayout);
    void PaintTexts (juce::Graphics&, juce::Rectangle<int> image, int innerWidth);
    void PaintPriceBanner (juce::Graphics&);
    void PaintStatus (juce::Graphics&, juce::Rectangle<int> image);

    // Layout settings.
    const int resizeTimerInterval = 30;
    const int statusTimerInterval = 30;
    const int margin = 12;
    const float cornerSize = 5.0f;
    const int textGap = 10;
    const int buttonGap = 10;
    const int labelHeight = 20;
    const int linkWidth = 90;
    const int buttonHeight = 24;
    const int buttonWidth = 120;

    const VaskelProduct::Ptr product;
    ProductListView* const owner;

    std::unique_ptr<juce::ImageComponent> imageComponent;
    std::unique_ptr<juce::DrawableButton> installButton, uninstallButton, cancelButton, cartButton;
    std::unique_ptr<juce::Label> installedVersionLabel, latestVersionLabel;
    std::unique_ptr<juce::TextButton> userGuideButton, runStandaloneButton;
    std::unique_ptr<juce::Label> separatorLabel;
    std::unique_ptr<SafeMsgDialog> confirmDialog;

    double statusProgress = 0.0;
    double statusStep = 0.03;
    bool isHovering = false;

    // The snapshot.
    ProductRecord productRecord, purchaseRecord;
    bool isBound = false, isInstalled = false, standaloneExists = false, hasUpdate = false;
    bool installKnown = false;      // detection answered, or the product database kept an answer
    juce::String latestVersionText, serverBuildText, installedVersionText, localBuildText;
    bool isOwned = false, isInCart = false, isFree = false;
    int stage = CP_NORMAL;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleProductItem)
};
