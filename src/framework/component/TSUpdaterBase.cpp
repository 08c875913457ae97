/*
 * Ties a queued widget change to its target and decides, from addresses and dynamic class alone,
 * whether a newer change makes a queued one pointless.
 */
#include "framework/component/TSUpdaterBase.h"

#include "framework/component/ZTComponent.h"

#include <typeinfo>

TSUpdaterBase::TSUpdaterBase (ZTComponent* c)
    : target (c), identity (c)
{
}

TSUpdaterBase::TSUpdaterBase (const void* plainIdentity)
    : identity (plainIdentity)
{
}

TSUpdaterBase::TSUpdaterBase (const TSUpdaterBase&) = default;

TSUpdaterBase::~TSUpdaterBase() = default;

bool TSUpdaterBase::Absorb (const TSUpdaterBase& queued)
{
    // Without the null test, two updaters of one class without a target would match each other.
    return identity != nullptr
        && identity == queued.identity
        && typeid (*this) == typeid (queued);
}

ZTComponent* TSUpdaterBase::GetTarget() const noexcept
{
    return target.get();
}
