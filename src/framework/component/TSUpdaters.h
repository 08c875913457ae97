#pragma once

#include "framework/component/TSUpdaterBase.h"

/*  The kinds of queued widget changes. Each is a few lines that only make sense side by side, so
    they share this file. Kinds group the changes (0: geometry, visibility, enabling, repainting;
    1 skin; 2 value; 3 normalised value; 4 label text; 5 double property; 8 host notification); coalescing goes by
    class, not by kind, so a queued enable survives a later move of the same widget. */

/** Repaints a ZTComponent's owner, or a plain component that has no ZTComponent part. */
class TSRepainter final : public TSUpdaterBase
{
public:
    /** An area of zero width and height repaints the whole owner. */
    TSRepainter (ZTComponent* target, juce::Rectangle<int> area);
    TSRepainter (juce::Component* plainTarget, juce::Rectangle<int> area);

    int GetKind() const override { return 0; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

    /** The queued area is kept too: repaints of two parts of one widget must both happen. */
    bool Absorb (const TSUpdaterBase& queued) override;

    juce::Rectangle<int> GetArea() const noexcept { return area; }

private:
    juce::Rectangle<int> area;
    juce::WeakReference<juce::Component> plainTarget;
};

class TSEnable final : public TSUpdaterBase
{
public:
    TSEnable (ZTComponent* target, bool enabled);

    int GetKind() const override { return 0; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

private:
    bool enabled;
};

class TSSetVisible final : public TSUpdaterBase
{
public:
    TSSetVisible (ZTComponent* target, bool visible);

    int GetKind() const override { return 0; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

private:
    bool visible;
};

class TSSetPosition final : public TSUpdaterBase
{
public:
    TSSetPosition (ZTComponent* target, int x, int y);

    int GetKind() const override { return 0; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

private:
    int x, y;
};

class TSUpdateSkin final : public TSUpdaterBase
{
public:
    TSUpdateSkin (ZTComponent* target, const juce::Uuid& skinId);

    int GetKind() const override { return 1; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

private:
    juce::Uuid skinId;
};

class TSSetValue final : public TSUpdaterBase
{
public:
    TSSetValue (ZTComponent* target, double value, bool updateWidget, bool notifyModule);

    int GetKind() const override { return 2; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

private:
    double value;
    bool notifyModule, updateWidget;
};

class TSSetNormalizedValue final : public TSUpdaterBase
{
public:
    TSSetNormalizedValue (ZTComponent* target, double value, bool updateWidget, bool notifyModule, bool notify);

    int GetKind() const override { return 3; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

private:
    double value;
    bool notifyModule, updateWidget, notify;
};

/** Sets the text of a widget whose owner is a juce::Label. */
class TSSetLabelText final : public TSUpdaterBase
{
public:
    TSSetLabelText (ZTComponent* target, const juce::String& text, bool silent);

    int GetKind() const override { return 4; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

private:
    juce::String text;
    bool silent;
};

class TSSetDoublePropertyValue final : public TSUpdaterBase
{
public:
    TSSetDoublePropertyValue (ZTComponent* target, double value, const juce::String& propertyName, bool a, bool b);

    int GetKind() const override { return 5; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;

    /** Only a later value of the same property replaces a queued one. */
    bool Absorb (const TSUpdaterBase& queued) override;

private:
    double value;
    bool b, a;
    juce::String propertyName;
};

/** Tells the host of the widget's current value, on the message thread. */
class TSNotifyHost final : public TSUpdaterBase
{
public:
    explicit TSNotifyHost (ZTComponent* target);

    int GetKind() const override { return 8; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;
};

/** Shows the value waiting in the target's pending-value slot (ZTComponent::ApplyPendingValue).
    The slot lets at most one of these wait per widget, so it never needs to look for another in
    the queue. */
class TSPendingValue final : public TSUpdaterBase
{
public:
    explicit TSPendingValue (ZTComponent* target);

    int GetKind() const override { return 2; }
    bool Apply() override;
    std::unique_ptr<TSUpdaterBase> Clone() const override;
    bool CanAbsorb() const noexcept override { return false; }
};
