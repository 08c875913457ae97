#include "framework/modular/patch/ZTMultiJack.h"

#include "framework/component/ZTContainer.h"
#include "framework/component/ZTCore.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/MultiJackUndo.h"
#include "framework/modular/patch/ZTJack.h"

ZTMultiJack::ZTMultiJack (ZTCore* instanceCore, JackKind groupKind)
    : ZTComponent (instanceCore, this), kind (groupKind),
      jackImages (this, {}), platterImages (this, "jackplatter")
{
    addComponentListener (this);
    setBufferedToImage (true);
}

ZTMultiJack::~ZTMultiJack()
{
    stopTimer (deleteTimerId);
    removeComponentListener (this);

    for (auto& jack : jacks)
        if (auto* member = jack.getComponent())
        {
            removeChildComponent (member);
            delete member;
        }

    for (auto& jack : removedJacks)
        delete jack.getComponent();
}

void ZTMultiJack::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

CableMgr* ZTMultiJack::cableMgr() const
{
    return GetCore() != nullptr ? dynamic_cast<CableMgr*> (GetCore()->GetCableMgr()) : nullptr;
}

bool ZTMultiJack::noCableDrag() const
{
    auto* manager = cableMgr();
    return manager == nullptr || manager->IsNotDragging();
}

//==============================================================================
void ZTMultiJack::AddJack (ZTJack* jack)
{
    if (jack == nullptr)
        return;

    const int n = jacks.size();
    jack->setVisible (false);
    jacks.add (jack);
    addChildComponent (jack, n);
    jack->setBounds (0, 0, jack->getWidth(), jack->getHeight());

    if (GetSkin().GetId().isNull())
        return;

    if (auto* first = GetJackAt (0); first != nullptr && first != jack)
        jack->setSize (first->getWidth(), first->getHeight());

    jack->ApplySkin (GetSkin());
}

ZTJack* ZTMultiJack::AddRunTimeJack (bool recordUndo)
{
    auto* control = GetDescriptor();

    if (control == nullptr || control->callbacks == nullptr)
        return nullptr;

    const int id = control->callbacks->AddJack (*control);

    if (id < 1)
        return nullptr;

    auto* jack = FindJackById (id);

    if (jack != nullptr && recordUndo)
        if (auto* undoManager = GetUndoManager())
            undoManager->perform (new MultiJackUndo (GetCore(), MultiJackUndo::added, *jack));

    return jack;
}

bool ZTMultiJack::RemoveRunTimeJack (int jackId, bool recordUndo)
{
    auto* jack = FindJackById (jackId);

    if (jack == nullptr)
        return false;

    auto* control = GetDescriptor();
    const bool answer = control != nullptr && control->callbacks != nullptr
                        && control->callbacks->RemoveJack (*control, jackId);

    if (recordUndo)
        if (auto* undoManager = GetUndoManager())
            undoManager->perform (new MultiJackUndo (GetCore(), MultiJackUndo::removed, *jack));

    if (auto* container = GetCore() != nullptr ? GetCore()->GetContainer() : nullptr)
        container->UnregisterComponent (jack);

    // Until it is deleted it takes no cable: an undo may bring back a jack with its id.
    if (auto* manager = cableMgr())
        manager->RemoveJack (jack);

    removeChildComponent (jack);
    jacks.removeFirstMatchingValue (jack);
    removedJacks.add (jack);

    if (! isTimerRunning (deleteTimerId))
        startTimer (deleteTimerId, deleteDelayMs);

    return answer;
}

void ZTMultiJack::timerCallback (int timerId)
{
    if (timerId != deleteTimerId)
        return;

    for (auto& jack : removedJacks)
        delete jack.getComponent();

    removedJacks.clear();
    stopTimer (deleteTimerId);
}

//==============================================================================
int ZTMultiJack::CountConnectedJacks() const
{
    int count = 0;

    for (auto& jack : jacks)
        count += (jack != nullptr && jack->HasCable()) ? 1 : 0;

    return count;
}

ZTJack* ZTMultiJack::GetFirstConnectedJack() const
{
    for (auto& jack : jacks)
        if (jack != nullptr && jack->HasCable())
            return jack.getComponent();

    return nullptr;
}

ZTJack* ZTMultiJack::FindJackById (int id) const
{
    for (auto& jack : jacks)
        if (jack != nullptr && jack->GetId() == id)
            return jack.getComponent();

    return nullptr;
}

int ZTMultiJack::IndexOfJack (const ZTJack* jack) const
{
    for (int i = 0; i < jacks.size(); ++i)
        if (jack != nullptr && jacks.getReference (i).getComponent() == jack)
            return i;

    return -1;
}

ZTJack* ZTMultiJack::GetJackAt (int index) const
{
    return juce::isPositiveAndBelow (index, jacks.size()) ? jacks.getReference (index).getComponent() : nullptr;
}

JackKind ZTMultiJack::GetComplementOfFirstJack() const
{
    auto* first = GetJackAt (0);
    return first != nullptr ? first->GetComplementKind() : jackkind::Complement (jackkind::none);
}

ZTJack* ZTMultiJack::FindOrAddFreeJack()
{
    for (auto& jack : jacks)
        if (jack != nullptr && ! jack->HasCable())
            return jack.getComponent();

    return AddRunTimeJack (true);
}

void ZTMultiJack::EnsureJackCount (int count)
{
    auto* control = GetDescriptor();

    if (control == nullptr || control->callbacks == nullptr)
        return;

    // One request per missing member, whatever the module does with it.
    for (int missing = count - jacks.size(); missing > 0; --missing)
        control->callbacks->AddJack (*control);
}

bool ZTMultiJack::MoveJack (ZTJack* jack, int newIndex)
{
    const int index = IndexOfJack (jack);

    if (index < 0 || newIndex == index || ! juce::isPositiveAndBelow (newIndex, jacks.size()))
        return false;

    jacks.move (index, newIndex);
    return true;
}

void ZTMultiJack::EnsureFreeJack (bool recordUndo)
{
    if (CountConnectedJacks() >= jacks.size() && noCableDrag())
        AddRunTimeJack (recordUndo);
}

void ZTMultiJack::TrimFreeJack (int jackId, bool recordUndo)
{
    if (jacks.size() > 6 && noCableDrag() && jacks.size() > CountConnectedJacks() + 1)
        RemoveRunTimeJack (jackId, recordUndo);
}

void ZTMultiJack::RepaintCables()
{
    for (auto& jack : jacks)
        if (jack != nullptr)
            if (auto* cable = jack->GetCable())
                cable->RepaintArea();

    repaint();
}

//==============================================================================
void ZTMultiJack::ApplySkin (ZTSkin& skin)
{
    jackImages.LoadFromSkin (&skin, "jack");

    for (auto& jack : jacks)
        if (jack != nullptr)
            jack->ApplySkin (skin);
}

void ZTMultiJack::SetName (const juce::String& newName)
{
    ZTComponent::SetName (newName);

    for (auto& jack : jacks)
        if (jack != nullptr)
            jack->SetName (newName);
}

void ZTMultiJack::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component != this)
        return;

    for (auto& jack : jacks)
        if (jack != nullptr)
            if (auto* cable = jack->GetCable())
                cable->UpdateEndPoints (true, true);
}

void ZTMultiJack::paint (juce::Graphics& g)
{
    const int state = ! isEnabled() ? StateImageSet::disabledState
                    : isMouseOver   ? StateImageSet::hoverState
                                    : StateImageSet::normalState;

    if (! isExpanded)
    {
        jackImages.Draw (g, state);

        if (auto* first = GetFirstConnectedJack())
            if (auto* cable = first->GetCable())
            {
                // The member is hidden while collapsed: draw its plug in the group's space.
                const bool isEnd1 = cable->GetJack1() == first;
                juce::Graphics::ScopedSaveState saved (g);
                g.addTransform (juce::AffineTransform::translation (first->getPosition().toFloat()));
                cable->PaintPlugs (g, isEnd1, ! isEnd1, true);
            }

        return;
    }

    if (jacks.size() == 6)
    {
        platterImages.Draw (g, state);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xFF3D3D3D));
    g.fillEllipse (bounds);
    g.setColour (juce::Colour (0xFF8F8F8E));
    g.drawEllipse (bounds, 2.0f);
    const float inset = bounds.getWidth() * 0.25f;
    g.setColour (juce::Colour (0xFF232323));
    g.fillEllipse (inset, inset, juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset),
                   juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset));
}
