/*
 * Decides what a host window shows from two stacks of raw dialog pointers. Registering and
 * unregistering change a stack first, then let UpdateBackdrop place the veil and reorder the
 * dialogs from the stacks, and for a modal dialog send an action message last. The pointers are
 * not owned, so a dialog must be unregistered before it is destroyed. Users must pair Acquire with
 * Release, since the count decides when Release deletes the registry.
 */
#include "dialogs/SafeDialogManager.h"

#include "dialogs/DialogHost.h"
#include "dialogs/SafeBackground.h"
#include "dialogs/SafeDialog.h"
#include "services/Events.h"

SafeDialogManager* SafeDialogManager::instance = nullptr;
int SafeDialogManager::userCount = 0;

SafeDialogManager::SafeDialogManager() = default;

SafeDialogManager::~SafeDialogManager()
{
    // Cleared before the members are destroyed, so code run while the veil goes finds no registry
    // instead of a half-destroyed one.
    if (instance == this)
        instance = nullptr;
}

SafeDialogManager* SafeDialogManager::getInstance()
{
    if (instance == nullptr)
        instance = new SafeDialogManager();

    return instance;
}

SafeDialogManager* SafeDialogManager::getInstanceWithoutCreating() noexcept
{
    return instance;
}

void SafeDialogManager::Acquire()
{
    getInstance();
    ++userCount;
}

void SafeDialogManager::Release()
{
    // With two users the first call leaves 1 and returns early; the second reaches 0 and deletes.
    if (--userCount > 0)
        return;

    // A fresh count for the next registry, however unbalanced the calls were.
    userCount = 0;
    delete instance;
    instance = nullptr;
}

void SafeDialogManager::RegisterDialog (SafeDialog* dialog)
{
    if (dialog == nullptr)
        return;

    auto& stack = dialog->IsModal() ? modalDialogs : nonModalDialogs;
    const bool wasInFront = stack.indexOf (dialog) == 0;
    // Removing first moves a known dialog to the front instead of listing it twice.
    stack.removeAllInstancesOf (dialog);
    stack.insert (0, dialog);

    // A click on the front modal dialog's frame re-announces it without restacking anything.
    if (backdropEnabled && ! (dialog->IsModal() && wasInFront))
        UpdateBackdrop (dialog->getParentComponent());

    if (dialog->IsModal())
        sendActionMessage (Events::showingModalDialog);
}

void SafeDialogManager::UnregisterDialog (SafeDialog* dialog)
{
    if (dialog == nullptr)
        return;

    (dialog->IsModal() ? modalDialogs : nonModalDialogs).removeAllInstancesOf (dialog);

    if (backdropEnabled)
        UpdateBackdrop (dialog->getParentComponent());

    if (dialog->IsModal())
        sendActionMessage (Events::closingModalDialog);
}

void SafeDialogManager::UpdateBackdrop (juce::Component* componentInHost)
{
    auto* host = olvane::findDialogHost (componentInHost);

    // A veil that lost its window (the window went first) is nobody's host.
    if (host == nullptr || host == backdrop.get())
        return;

    const bool anyModal = ! modalDialogs.isEmpty();

    if (! anyModal)
    {
        // The veil only leaves its parent; the object is kept for the next modal dialog.
        if (backdrop != nullptr)
            if (auto* parent = backdrop->getParentComponent())
                parent->removeChildComponent (backdrop.get());
    }
    else
    {
        if (backdrop == nullptr)
        {
            backdrop = std::make_unique<SafeBackground>();
            backdrop->SetAlpha (backdropAlpha);
            // Above everything in the window, also what the window keeps always on top.
            backdrop->setAlwaysOnTop (true);
        }

        host->addAndMakeVisible (*backdrop);
        backdrop->toFront (false);
        backdrop->setBounds (backdrop->getX(), backdrop->getY(), host->getWidth(), host->getHeight());
    }

    // Goes from back to front, as each toFront call covers the one before: for the stack A, B, C
    // the calls run C, B, A and A ends on top.
    for (int i = nonModalDialogs.size(); --i >= 0;)
    {
        auto* dialog = nonModalDialogs.getUnchecked (i);

        if (dialog->getParentComponent() == nullptr)
            continue;

        dialog->setVisible (! anyModal);

        if (! anyModal)
            dialog->toFront (false);
    }

    for (int i = modalDialogs.size(); --i >= 0;)
    {
        auto* dialog = modalDialogs.getUnchecked (i);
        auto* parent = dialog->getParentComponent();

        if (parent == nullptr)
            continue;

        dialog->setEnabled (i == 0);

        if (backdrop != nullptr && parent != backdrop.get())
        {
            // Keep the dialog where it is on screen while it changes parent.
            auto position = backdrop->getLocalPoint (parent, dialog->getPosition());
            backdrop->addAndMakeVisible (dialog);
            dialog->setTopLeftPosition (position);
        }

        dialog->toFront (false);
    }
}

void SafeDialogManager::CloseAll()
{
    // Iterates over a copy, because UnregisterDialog removes entries from modalDialogs during the
    // loop.
    const auto dialogs = modalDialogs;

    for (int i = dialogs.size(); --i >= 0;)
    {
        dialogs.getUnchecked (i)->CloseDialog();
        UnregisterDialog (dialogs.getUnchecked (i));
    }

    modalDialogs.clear();
    modalDialogs.minimiseStorageOverheads();
}

void SafeDialogManager::SetBackdropSize (int width, int height)
{
    if (backdrop != nullptr)
        backdrop->setSize (width, height);
}

bool SafeDialogManager::IsFrontDialog (const SafeDialog* dialog) const
{
    if (dialog == nullptr)
        return false;

    auto* host = dialog->GetHost();

    // Both stacks are searched from the front, so the first match in this host decides. A modal
    // dialog there settles the answer before the non-modal stack is looked at.
    for (auto* d : modalDialogs)
        if (d->GetHost() == host)
            return d == dialog;

    for (auto* d : nonModalDialogs)
        if (d->GetHost() == host && d->isVisible())
            return d == dialog;

    return false;
}
