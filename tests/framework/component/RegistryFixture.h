#pragma once

#include "support/SkinBuilder.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <map>

namespace olvane::test
{
/** A resource registry used by the test alone: made for it and gone with it. */
struct RegistryFixture : ::testing::Test
{
    RegistryFixture()  { ResourceManager::AddUser(); }
    ~RegistryFixture() override { ResourceManager::RemoveUser(); }

    /** The registry's use count of each id, 0 for an id it does not hold. */
    static std::map<juce::String, int> useCounts (const std::vector<juce::Uuid>& ids)
    {
        std::map<juce::String, int> counts;

        for (auto& id : ids)
        {
            auto* r = ResourceManager::FindResource (id, false);
            counts[id.toString()] = r != nullptr ? r->getReferenceCount() : 0;
        }

        return counts;
    }
};

} // namespace olvane::test
