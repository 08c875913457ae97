#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class ProductsManager;

/** The narrow column at the left of the main window: one icon button per product view (All,
    Instruments, Effects, Updates, Store, Sales). A click clears the search and switches the
    manager's view; the current view's button is shown selected, and the Sales button turns to
    its alert picture while some product the manager knows is on sale and not owned.

    Threads: message thread only. The manager's product list is read under its own lock, one
    record copied out at a time.
*/
class SideNav : public juce::Component,
                public juce::Button::Listener
{
public:
    explicit SideNav (ProductsManager& productsManager);
    ~SideNav() override;

    /** Chooses the Sales picture and marks the current view's button. */
    void UpdateSalesButton();

    /** Whether some product the manager holds is on sale and not owned. */
    bool HasSalesAlert() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** The views of the buttons, top to bottom. */
    static constexpr std::array<int, 6> views { 1, 3, 4, 5, 7, 8 };

    juce::DrawableButton& GetButton (int index) noexcept    { return *buttons[(size_t) index]; }
    juce::DrawableButton* GetButtonForView (int view) noexcept;
    bool IsShowingSalesAlert() const noexcept               { return showingAlert; }

private:
    void SetSalesImages (bool alert);

    // All, Instruments, Effects, Updates, Store, Sales.
    std::array<std::unique_ptr<juce::DrawableButton>, 6> buttons;
    ProductsManager& productsManager;
    bool showingAlert = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideNav)
};
