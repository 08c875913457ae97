#pragma once

// The road's fixture: the program's own main window in-process, under the tests' display with its
// window manager, against the store stand-in serving a copy of the demo store; and the user's
// hands: clicks and key presses handed to the window's peer, the window manager's close request.
#include "DisplayShot.h"

#include "app/MainWindow.h"
#include "dialogs/SafeDialog.h"
#include "dialogs/product/EULA.h"
#include "dialogs/product/FirstTimeInstallDlg.h"
#include "dialogs/product/LoginWindow.h"
#include "views/BannerAd.h"
#include "views/ControlToolbar.h"
#include "views/MyTextDrawableButton.h"
#include "views/ProductListToolbar.h"
#include "views/ProductListView.h"
#include "views/SingleProductItem.h"
#include "views/WebStatusNoticeWindow.h"
#include "platform/SystemRoot.h"
#include "products/ProductsManager.h"
#include "store/ZTInternet.h"
#include "support/CapturingLogger.h"
#include "support/EventRecorder.h"
#include "support/StoreServer.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

namespace olvane::test
{
namespace
{
template <typename Type>
Type* findInTree (juce::Component& parent)
{
    if (auto* found = dynamic_cast<Type*> (&parent))
        return found;

    for (auto* child : parent.getChildren())
        if (auto* found = findInTree<Type> (*child))
            return found;

    return nullptr;
}

template <typename Type>
Type* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = findInTree<Type> (*desktop.getComponent (i)))
            return found;

    return nullptr;
}

/** A left click at the centre of a component, handed to its window's peer as the display hands
    one over: a move, a press and a release. */
bool click (juce::Component& target)
{
    auto* peer = target.getPeer();

    if (peer == nullptr || ! target.isShowing())
        return false;

    const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time);
    peer->handleMouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, time + 20);
    peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, time + 80);
    EventRecorder::pump (50);
    return true;
}

/** Clicks into an editor and types the text into it, one key press per character. */
bool typeInto (juce::TextEditor& editor, const juce::String& text)
{
    // The window takes the keyboard once the window manager hands it over: until then a click
    // does not focus the editor, and the user clicks again.
    if (! EventRecorder::pumpUntil ([&] { return click (editor) && editor.hasKeyboardFocus (false); }, 5000))
        return false;

    auto* peer = editor.getPeer();

    for (auto c : text)
        peer->handleKeyPress (juce::KeyPress (0, {}, c));

    EventRecorder::pump (20);
    return editor.getText() == text;
}

/** The user presses the window's close button. */
void pressCloseButton (juce::Component& window)
{
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (sendCloseRequest ((unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle()));
}

juce::File screenshots()
{
    return juce::File (OLVANE_SCREENSHOT_DIR);
}

void shoot (const juce::String& name)
{
    EventRecorder::pump (150);   // let the window manager and the repaint catch up
    saveDisplay (screenshots().getChildFile (name + ".png"));
}

/** Presses the licence window's Accept as soon as it is on screen, after a screenshot. */
struct AcceptLicence : juce::Timer
{
    AcceptLicence() { startTimer (50); }

    void timerCallback() override
    {
        if (auto* eula = findOnDesktop<EULA>(); eula != nullptr && eula->isShowing())
        {
            stopTimer();
            shown = true;
            shoot ("01-licence-agreement");
            click (eula->GetAcceptButton());
        }
    }

    bool shown = false;
};
} // namespace

struct Road : ::testing::Test
{
    Road()
    {
        // The road installs and uninstalls, and the stand-in keeps the cart: it works on a copy.
        auto data = root.root().getChildFile ("store-data");
        StoreServerFixture::demoStoreFolder().copyDirectoryTo (data);
        server.loadData (data);

        ::setenv ("OLVANE_STORE_URL", server.baseUrl().toRawUTF8(), 1);
        screenshots().createDirectory();
    }

    ~Road() override
    {
        window.reset();
        ::unsetenv ("OLVANE_STORE_URL");
    }

    /** The program's main window; views: the program's own when empty. */
    void openWindow (std::unique_ptr<ViewKit> views = {})
    {
        MainComponent::Options options;
        options.views = std::move (views);
        options.requestQuit = [this] { ++quitRequests; };
        window = std::make_unique<MainWindow> ("Vaskel Audio Olvane", std::move (options));
        main = dynamic_cast<MainComponent*> (window->getContentComponent());
    }

    /** A start where nothing answers at the store's address. */
    void openWindowWithoutStore()
    {
        ::setenv ("OLVANE_STORE_URL", "http://127.0.0.1:9", 1);
        openWindow();
    }

    ProductsManager& manager() { return *main->GetProductsManager(); }
    ProductListView& list()    { return *dynamic_cast<ProductListView*> (main->GetListView()); }
    ProductListToolbar& listToolbar() { return *dynamic_cast<ProductListToolbar*> (main->GetListToolbar()); }

    /** The names on the tiles of the list, in order. */
    juce::StringArray tileNames()
    {
        juce::StringArray names;

        for (auto* child : list().getChildren())
            if (auto* tile = dynamic_cast<SingleProductItem*> (child); tile != nullptr && tile->isVisible())
                names.add (tile->GetProductRecord().name);

        return names;
    }

    /** The tile of a product, scrolled into sight. */
    SingleProductItem* tileOf (const juce::String& productID)
    {
        for (auto* child : list().getChildren())
        {
            if (auto* tile = dynamic_cast<SingleProductItem*> (child);
                tile != nullptr && tile->isVisible() && tile->GetProduct() != nullptr && tile->GetProduct()->GetProductID() == productID)
            {
                main->GetViewport()->setViewPosition (0, tile->getY());
                EventRecorder::pump (50);
                return tile;
            }
        }

        return nullptr;
    }

    /** What a tile shows the user, in one line to compare. */
    static juce::String seen (SingleProductItem& tile)
    {
        auto& version = tile.GetInstalledVersionLabel();
        auto& install = tile.GetInstallButton();
        auto& uninstall = tile.GetUninstallButton();
        return (version.isVisible() ? version.getText() : juce::String ("(no version)"))
             + " | " + (install.isVisible() ? install.getButtonText() + (install.isEnabled() ? "" : " (off)") : "(no install)")
             + " | " + (uninstall.isVisible() ? uninstall.getButtonText() + (uninstall.isEnabled() ? "" : " (off)") : "(no uninstall)");
    }

    /** The status strip's text while it shows on screen; empty while it is hidden. */
    juce::String stripShows()
    {
        auto* strip = dynamic_cast<WebStatusNoticeWindow*> (main->GetStatusStrip());
        return strip != nullptr && strip->isShowing() && strip->getHeight() > 0 ? strip->GetNoticeText() : juce::String();
    }

    /** What the banner column shows besides its picture: its buttons and its price lines, in order. */
    juce::String bannerShows()
    {
        auto* banner = dynamic_cast<BannerAd*> (main->GetBanner());

        if (banner == nullptr || ! banner->isShowing())
            return "(no banner)";

        juce::StringArray shown;

        for (auto* name : { "LearnMore", "AddToCart" })
            if (auto& button = banner->GetButton (name); button.isShowing())
                shown.add (button.getButtonText());

        for (auto* label : { &banner->GetPriceLabel(), &banner->GetSalePriceLabel(), &banner->GetSaleEndsLabel() })
            if (label->isShowing())
                shown.add (label->getText());

        return shown.joinIntoString (" | ");
    }

    /** The top bar's cart button and the count its badge paints. */
    juce::String cartShows()
    {
        auto* bar = dynamic_cast<ControlToolbar*> (main->GetControlToolbar());

        if (bar == nullptr || ! bar->GetCartButton().isShowing())
            return "(no cart button)";

        return "cart button, " + juce::String (ZTInternet::getInstance()->GetCartProductIDs().size()) + " in the cart";
    }

    juce::String bulkText() { return listToolbar().GetBulkButton().isVisible() ? listToolbar().GetBulkButton().getButtonText() : "(no bulk button)"; }

    juce::String installerLog() const
    {
        return root.systemRoot().getChildFile ("Logs/installers.log").loadFileAsString();
    }

    /** Types the demo account into the login window and presses its button; the login window,
        or null when it did not come. */
    LoginWindow* typeSignIn (const juce::String& screenshot = "02-login-over-the-empty-list")
    {
        LoginWindow* login = nullptr;

        if (! EventRecorder::pumpUntil ([&] { login = findInTree<LoginWindow> (*window); return login != nullptr && login->IsShowing(); }, 15000))
            return nullptr;

        shoot (screenshot);

        if (! typeInto (login->GetEmailEditor(), StoreServerFixture::demoEmail) || ! typeInto (login->GetPasswordEditor(), password)
            || ! login->GetLoginButton().isEnabled() || ! click (login->GetLoginButton()))
            return nullptr;

        return login;
    }

    /** Signs in by typing into the login window and pressing its button; the library arrives. */
    void signInThroughTheLoginWindow()
    {
        EventRecorder managerEvents;
        manager().addActionListener (&managerEvents);
        auto* login = typeSignIn();
        ASSERT_NE (login, nullptr);
        ASSERT_TRUE (managerEvents.waitFor ("PM_FINISHED_ALL_MY_PRODUCT_SCAN", 45000));
        manager().removeActionListener (&managerEvents);

        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return ! login->IsShowing(); }, 5000));
        EXPECT_EQ (main->GetAnimation(), nullptr) << "the catalog arrived";
        EXPECT_TRUE (EventRecorder::pumpUntil ([&] { return tileNames().contains ("Glasswing Reverb") && tileNames().contains ("Tidal Delay"); }, 10000))
            << tileNames().joinIntoString (", ");
    }

    /** Waits for the window's question, checks what it asks, and clicks a button (3 Yes, 2 No). */
    bool answer (const juce::String& title, const juce::String& message, int result)
    {
        auto* dialog = main->GetMessageDialog();
        return answer (*dialog, title, message, result);
    }

    bool answer (SafeMsgDialog& dialog, const juce::String& title, const juce::String& message, int result)
    {
        if (! EventRecorder::pumpUntil ([&] { return dialog.IsShowing(); }, 5000))
            return false;

        EXPECT_TRUE (log.contains ("MsgDlg: " + title + ". Body => " + message));
        shoot ("question " + title.replace ("!", "").replace ("?", ""));
        auto* button = dialog.GetButtonForResult (result);
        return button != nullptr && click (*button) && EventRecorder::pumpUntil ([&] { return ! dialog.IsShowing(); }, 5000);
    }

    static inline const juce::String password { StoreServerFixture::demoPassword };
    static inline const juce::String notInstalled { "(Not Installed) | Install | Uninstall (off)" };
    TemporarySystemRoot root;
    StoreServerFixture server;
    CapturingLogger log;
    std::unique_ptr<MainWindow> window;
    MainComponent* main = nullptr;
    int quitRequests = 0;
};

} // namespace olvane::test
