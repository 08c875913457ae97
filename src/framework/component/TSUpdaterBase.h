#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZTComponent;

/** One change to a widget, made on any thread and applied later on the message thread by the
    ThreadSafeDrovixComponentManager.

    The target is held weakly: a widget deleted before the change is applied is skipped. Besides
    the weak reference an updater keeps the target's address as its identity for coalescing; it is
    compared, never dereferenced, because reading the weak reference off the message thread would
    race with the widget's deletion there. Apply runs on the message thread only; the rest may
    run on any thread. */
class TSUpdaterBase
{
public:
    /** target may be null; its weak-reference object already exists (ZTComponent makes it). */
    explicit TSUpdaterBase (ZTComponent* target);
    virtual ~TSUpdaterBase();

    /** The group the updater belongs to; updaters of one kind do the same sort of change. */
    virtual int GetKind() const = 0;

    /** Performs the change when the target still exists; always returns true. */
    virtual bool Apply() = 0;

    /** A copy with the same data and its own reference to the target. */
    virtual std::unique_ptr<TSUpdaterBase> Clone() const = 0;

    /** Whether this newer updater makes the queued one pointless, so the queue may drop it:
        the same class, the same target and the same subject. It may take over what it still
        needs of the queued one. Updaters without a target never absorb. */
    virtual bool Absorb (const TSUpdaterBase& queued);

    /** False for updaters that never absorb, so the queue appends them without a search. */
    virtual bool CanAbsorb() const noexcept                 { return identity != nullptr; }

    /** The target's address when the updater was made, for comparison only; null without one. */
    const void* GetIdentity() const noexcept { return identity; }

    /** The component the change is for, null once it has gone. Message thread only. */
    ZTComponent* GetTarget() const noexcept;

protected:
    TSUpdaterBase (const TSUpdaterBase&);

    /** For updaters of a plain juce::Component: only the identity is kept here. */
    explicit TSUpdaterBase (const void* identity);

private:
    juce::WeakReference<ZTComponent> target;
    const void* identity = nullptr;

    TSUpdaterBase& operator= (const TSUpdaterBase&) = delete;
};
