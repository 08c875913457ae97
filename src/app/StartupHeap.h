#pragma once

namespace olvane::app
{

/** The heap of the start-up. Loading thousands of products makes the main heap grow by tens of
    megabytes in small steps, and each new 4 KB page costs a page fault; in a virtual machine that
    is the largest part of a cold start. Prepare (first thing, on the message thread) has the
    allocator grow the heap in one large step that may be backed by transparent huge pages (where
    the system offers them on request), and keeps large blocks such as window images in it; Settle
    (once the first list is painted) returns to the allocator's usual steps, so that memory freed
    later goes back to the system as before. Both do nothing where the allocator is not glibc's
    (the sanitizer builds bring their own). */
class StartupHeap
{
public:
    static void Prepare();
    static void Settle();
};

} // namespace olvane::app
