/*
 * Carries out the queued widget changes: each updater stores its arguments when it is made, and
 * Apply later hands them to the target, or does nothing when that has gone. Apply returns true in
 * both cases, so its result does not tell whether anything changed. Where Absorb is not
 * overridden, a newer change simply replaces a queued one of the same class and target; the
 * repainter also merges areas, and the double property also compares names.
 */
#include "framework/component/TSUpdaters.h"

#include "framework/component/ZTComponent.h"

namespace
{
    template <typename Updater>
    std::unique_ptr<TSUpdaterBase> copyOf (const Updater& u)
    {
        // Updater must be the concrete class, not the base: the copy then keeps the dynamic type
        // that the typeid test in TSUpdaterBase::Absorb compares.
        return std::make_unique<Updater> (u);
    }
} // namespace

//==============================================================================
TSRepainter::TSRepainter (ZTComponent* t, juce::Rectangle<int> r)
    : TSUpdaterBase (t), area (r)
{
}

// The cast selects the base constructor that keeps only an address. GetTarget therefore gives null
// for such an updater, and the weak reference held here is what Apply uses.
TSRepainter::TSRepainter (juce::Component* plain, juce::Rectangle<int> r)
    : TSUpdaterBase (static_cast<const void*> (plain)), area (r), plainTarget (plain)
{
}

bool TSRepainter::Apply()
{
    auto repaintArea = [this] (juce::Component& c)
    {
        // Both sides must be zero to mean the whole component; an area of 0 by 20 is passed on as
        // it is.
        if (area.getWidth() == 0 && area.getHeight() == 0)
            c.repaint();
        else
            c.repaint (area);
    };

    // A plain component is repainted only while it is showing; an owner is repainted without that
    // check. A target without an owner falls through to the second branch, where plainTarget is
    // null, so nothing happens.
    if (auto* t = GetTarget(); t != nullptr && t->GetOwner() != nullptr)
        repaintArea (*t->GetOwner());
    else if (auto* plain = plainTarget.get(); plain != nullptr && plain->isShowing())
        repaintArea (*plain);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSRepainter::Clone() const { return copyOf (*this); }

bool TSRepainter::Absorb (const TSUpdaterBase& queued)
{
    // The base test comes first because the cast below is valid only once both are known to be
    // repainters.
    if (! TSUpdaterBase::Absorb (queued))
        return false;

    const auto other = static_cast<const TSRepainter&> (queued).area;
    const auto whole = [] (juce::Rectangle<int> r) { return r.getWidth() == 0 && r.getHeight() == 0; };

    // The whole-component case is handled apart because getUnion ignores an empty rectangle and
    // would shrink the repaint to the other area. Otherwise the bounding box is taken: (0, 0, 10,
    // 10) and (20, 0, 10, 10) give (0, 0, 30, 10), gap included.
    area = (whole (area) || whole (other)) ? juce::Rectangle<int>() : area.getUnion (other);
    return true;
}

//==============================================================================
TSEnable::TSEnable (ZTComponent* t, bool e) : TSUpdaterBase (t), enabled (e) {}

bool TSEnable::Apply()
{
    if (auto* t = GetTarget())
        t->SetEnabled (enabled);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSEnable::Clone() const { return copyOf (*this); }

//==============================================================================
TSSetVisible::TSSetVisible (ZTComponent* t, bool v) : TSUpdaterBase (t), visible (v) {}

bool TSSetVisible::Apply()
{
    if (auto* t = GetTarget())
        t->SetVisible (visible);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetVisible::Clone() const { return copyOf (*this); }

//==============================================================================
TSSetPosition::TSSetPosition (ZTComponent* t, int newX, int newY) : TSUpdaterBase (t), x (newX), y (newY) {}

// Positions are absolute, so of (10, 0) and then (20, 0) for one widget the second alone is
// enough.
bool TSSetPosition::Apply()
{
    if (auto* t = GetTarget())
        t->SetPosition (x, y);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetPosition::Clone() const { return copyOf (*this); }

//==============================================================================
TSUpdateSkin::TSUpdateSkin (ZTComponent* t, const juce::Uuid& id) : TSUpdaterBase (t), skinId (id) {}

bool TSUpdateSkin::Apply()
{
    if (auto* t = GetTarget())
        t->SetSkinId (skinId);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSUpdateSkin::Clone() const { return copyOf (*this); }

//==============================================================================
TSSetValue::TSSetValue (ZTComponent* t, double v, bool update, bool notify)
    : TSUpdaterBase (t), value (v), notifyModule (notify), updateWidget (update)
{
}

bool TSSetValue::Apply()
{
    // The widget flag goes before the module flag, the reverse of the member order; both are bool,
    // so a swap would compile unnoticed.
    if (auto* t = GetTarget())
        t->SetValue (value, updateWidget, notifyModule, false);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetValue::Clone() const { return copyOf (*this); }

//==============================================================================
TSSetNormalizedValue::TSSetNormalizedValue (ZTComponent* t, double v, bool update, bool notifyMod, bool n)
    : TSUpdaterBase (t), value (v), notifyModule (notifyMod), updateWidget (update), notify (n)
{
}

bool TSSetNormalizedValue::Apply()
{
    // A plain and a normalised value for one widget are different classes, so neither absorbs the
    // other and both are applied.
    if (auto* t = GetTarget())
        t->SetNormalisedValue (value, updateWidget, notifyModule, notify);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetNormalizedValue::Clone() const { return copyOf (*this); }

//==============================================================================
TSSetLabelText::TSSetLabelText (ZTComponent* t, const juce::String& newText, bool s)
    : TSUpdaterBase (t), text (newText), silent (s)
{
}

bool TSSetLabelText::Apply()
{
    // The cast gives null for a missing owner as well as for one that is not a label, and the text
    // is then dropped. Unless silent, the label's listeners run inside this call when the text
    // changes.
    if (auto* t = GetTarget())
        if (auto* label = dynamic_cast<juce::Label*> (t->GetOwner()))
            label->setText (text, silent ? juce::dontSendNotification : juce::sendNotificationSync);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetLabelText::Clone() const { return copyOf (*this); }

//==============================================================================
TSSetDoublePropertyValue::TSSetDoublePropertyValue (ZTComponent* t, double v, const juce::String& name,
                                                    bool newA, bool newB)
    : TSUpdaterBase (t), value (v), b (newB), a (newA), propertyName (name)
{
}

bool TSSetDoublePropertyValue::Apply()
{
    if (auto* t = GetTarget())
        t->SetDoubleProperty (value, propertyName, a, true);

    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetDoublePropertyValue::Clone() const { return copyOf (*this); }

bool TSSetDoublePropertyValue::Absorb (const TSUpdaterBase& queued)
{
    // A queued value of "x" survives a newer one of "y" on the same widget, while a newer "x"
    // replaces it. The class test must stay first, as the cast relies on it.
    return TSUpdaterBase::Absorb (queued)
        && static_cast<const TSSetDoublePropertyValue&> (queued).propertyName == propertyName;
}

//==============================================================================
TSNotifyHost::TSNotifyHost (ZTComponent* t) : TSUpdaterBase (t) {}

bool TSNotifyHost::Apply()
{
    // No value is stored here, so one call can stand for several queued requests.
    if (auto* t = GetTarget())
        t->NotifyHostThreadSafe();

    return true;
}

std::unique_ptr<TSUpdaterBase> TSNotifyHost::Clone() const { return copyOf (*this); }

//==============================================================================
TSPendingValue::TSPendingValue (ZTComponent* t)
    : TSUpdaterBase (t)
{
}

bool TSPendingValue::Apply()
{
    // The value is not carried by the updater but taken from the target when this runs.
    if (auto* t = GetTarget())
        t->ApplyPendingValue();

    return true;
}

std::unique_ptr<TSUpdaterBase> TSPendingValue::Clone() const { return copyOf (*this); }
