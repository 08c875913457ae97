#pragma once

#include "Controls.h"
#include "RequestLog.h"
#include "Store.h"

namespace olvane::storeserver
{
/** The test interface under "/__control/": load data, force faults, read the request log. It needs
    no token; the server is only reachable from this machine. Paths and bodies are listed in
    README.md. */
class ControlRoutes
{
public:
    ControlRoutes (Store&, Controls&, RequestLog&);

    void handle (const httplib::Request&, httplib::Response&);

private:
    Store& store;
    Controls& controls;
    RequestLog& log;

    Reply load (const Json&);
    Reply addRule (const Json&);
};

} // namespace olvane::storeserver
