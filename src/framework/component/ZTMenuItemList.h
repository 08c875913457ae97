#pragma once

/** The extra control-menu entries a module hands back for one control (module event 50): the
    module points `items` at its own array of `count` zero-terminated UTF-8 texts. The framework
    copies them before the event call returns, so they need to live only that long. Modules built
    elsewhere read and write this record, so its layout is fixed. */
struct ZTMenuItemList
{
    const char* const* items = nullptr;
    int count = 0;
};
