#pragma once

#include "catalog/Catalog.h"
#include "catalog/ProductRecord.h"
#include "dialogs/SafeDialog.h"
#include "dialogs/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One catalog product shown large: its picture on a dark panel, its tag line and Learn More,
    which opens the product's page (only as a web address). Hosted in a modal SafeDialog
    "product_close_up" titled with the product's name; one dialog shows product after product.

    A picture that is not in the image cache is asked for; while the dialog is shown it listens to
    the store client's events and draws the picture once "downloaded_image_<id>" says it arrived.
    Message thread only.
*/
class ProductCloseUpDlg : public juce::Component,
                          public SafeDialogListener,
                          private juce::ActionListener,
                          private juce::Button::Listener
{
public:
    /** `storeEvents` is the store client's broadcaster (may be null: no late pictures). */
    ProductCloseUpDlg (Catalog& catalog, juce::ActionBroadcaster* storeEvents);
    ~ProductCloseUpDlg() override;

    /** Shows a product over `parent`, replacing what was shown before. */
    void Show (juce::Component* parent, const ProductRecord& record);

    bool CanCloseDialog (const juce::String& dialogId) override;

    void paint (juce::Graphics&) override;

    /** Where a picture of that size goes in the panel: at its own size when it fits, else
        scaled down keeping its proportions, centred along each side it does not fill. */
    static juce::Rectangle<float> PictureBounds (float width, float height);

    const juce::Image& GetPicture() const noexcept      { return picture; }
    juce::Label& GetTagLine() noexcept                  { return *tagLine; }
    juce::TextButton& GetLearnMoreButton() noexcept     { return *learnMore; }
    SafeDialog* GetHostingDialog() const noexcept       { return hostingDialog.get(); }

private:
    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button*) override;
    void stopListening();

    Catalog& catalog;
    juce::ActionBroadcaster* storeEvents;
    juce::Image picture;
    ProductRecord product;
    std::unique_ptr<SafeDialog> hostingDialog;
    std::unique_ptr<juce::Label> tagLine;
    std::unique_ptr<juce::TextButton> learnMore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductCloseUpDlg)
};
