#pragma once

#include "framework/component/InstanceHost.h"
#include "framework/host/ZTResources.h"

/** The companion table a core keeps beside its module host: the ZTResources handed to a module
    with the host. It holds nothing of its own. Message thread. */
class ModuleHostResources : public InstanceHost::Resources
{
public:
    ZTResources& GetTable() noexcept                          { return table; }

private:
    ZTResources table;
};
