#include "framework/modular/patch/ZTJack.h"

#include "framework/component/ZTCore.h"
#include "framework/host/ZTModule.h"
#include "framework/host/ZTModuleLink.h"
#include "framework/modular/patch/Cable.h"
#include "framework/modular/patch/CableMgr.h"
#include "framework/modular/patch/ZTMultiJack.h"

ZTJack::ZTJack (ZTCore* instanceCore, JackKind jackKind)
    : ZTComponent (instanceCore, this), kind (jackKind), images (this, {})
{
    setBufferedToImage (true);

    if (instanceCore != nullptr)
        cableMgr = dynamic_cast<CableMgr*> (instanceCore->GetCableMgr());

    if (cableMgr != nullptr)
        cableMgr->AddJack (this);
}

ZTJack::~ZTJack()
{
    if (cableMgr != nullptr)
        cableMgr->RemoveJack (this);
}

void ZTJack::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}

Cable* ZTJack::GetCable() const
{
    if (cableId < 1 || cableMgr == nullptr)
        return nullptr;

    return cableMgr->FindCableById (cableId);
}

ZTMultiJack* ZTJack::GetMultiJack() const
{
    return dynamic_cast<ZTMultiJack*> (getParentComponent());
}

CableMgr* ZTJack::GetCableMgr() const
{
    return cableMgr.getComponent();
}

juce::Point<float> ZTJack::ToCableMgrPoint (juce::Point<float> point) const
{
    return cableMgr != nullptr ? cableMgr->getLocalPoint (this, point) : point;
}

void ZTJack::SetCable (int newCableId, bool recordUndo)
{
    if (newCableId == cableId)
        return;

    cableId = newCableId;
    const bool notDragging = cableMgr == nullptr || cableMgr->IsNotDragging();

    if (cableId != 0)
    {
        if (auto* cable = GetCable())
        {
            tellModule (true, cable);

            if (auto* group = GetMultiJack())
                if (group->CountConnectedJacks() >= group->GetNumJacks() && notDragging)
                    group->AddRunTimeJack (recordUndo);
        }
    }
    else
    {
        tellModule (false, nullptr);

        if (auto* group = GetMultiJack())
            if (group->GetNumJacks() > 6 && notDragging
                && group->GetNumJacks() - group->CountConnectedJacks() >= 2)
                group->RemoveRunTimeJack (GetId(), recordUndo);
    }

    repaint();

    if (auto* parent = getParentComponent())
        parent->repaint();
}

void ZTJack::tellModule (bool connected, Cable* cable)
{
    auto* instanceCore = GetCore();

    if (instanceCore == nullptr)
        return;

    auto* cableControl = cable != nullptr ? cable->GetDescriptor() : nullptr;

    if (instanceCore->GetModuleApiVersion() >= 2)
    {
        if (auto* module = ZTModuleLink::ModuleOf (instanceCore->GetModule()))
        {
            if (connected)
                module->JackConnected (GetDescriptor(), cableControl);
            else
                module->JackDisconnected (GetDescriptor());
        }

        return;
    }

    auto* control = GetDescriptor();

    if (control == nullptr || control->callbacks == nullptr)
        return;

    if (! connected)
        control->callbacks->Disconnected (*control);
    else if (cableControl != nullptr)
        control->callbacks->Connected (*control, cableControl);
}

void ZTJack::ApplySkin (ZTSkin& skin)
{
    images.LoadFromSkin (&skin, "jack");
    plugSize = (kind == 2 || kind == 3) ? getWidth() / 3 : 11;
}

void ZTJack::paint (juce::Graphics& g)
{
    const int state = ! isEnabled() ? StateImageSet::disabledState
                    : isMouseOver   ? StateImageSet::hoverState
                                    : StateImageSet::normalState;
    images.Draw (g, state);

    if (auto* cable = GetCable())
    {
        if (cable->GetJack1() == this)
            cable->PaintPlugs (g, true, false, true);
        else if (cable->GetJack2() == this)
            cable->PaintPlugs (g, false, true, true);
    }
}
