/*
 * Builds the host, resource table and module services of a plugin instance, handing each to the
 * caller as its sole owner.
 */
#include "framework/host/ModuleHostFactory.h"

#include "framework/host/ContainerModuleServices.h"
#include "framework/host/InstanceModuleHost.h"
#include "framework/host/ModuleHostResources.h"

std::unique_ptr<InstanceHost> ModuleHostFactory::CreateHost (ZTCore& core)
{
    auto host = std::make_unique<InstanceModuleHost> (core);

    // Calling an empty std::function throws std::bad_function_call, and a default-constructed
    // factory holds two empty ones.
    if (hostMade)
        hostMade (core, *host);

    return host;
}

std::unique_ptr<InstanceHost::Resources> ModuleHostFactory::CreateResources (InstanceHost*)
{
    return std::make_unique<ModuleHostResources>();
}

std::unique_ptr<ContainerModule> ModuleHostFactory::CreateContainerModule (ZTContainer& container)
{
    auto services = std::make_unique<ContainerModuleServices> (container);

    if (servicesSetUp)
        servicesSetUp (*services);

    return services;
}
