/*
 * Records control callbacks so that tests can check which were made, with what arguments and on
 * which thread. Each override turns its arguments into doubles and passes them with a fixed slot
 * number to add, which stores them under the lock along with the calling thread's id. Tests read
 * copies of that log, and set beforehand what the text and value callbacks answer.
 */
#include "support/CallbackRecorder.h"

#include <cstring>

namespace olvane::test
{
CallbackRecorder::CallbackRecorder()
{
    // Calls made through the descriptor come back to this object, so the descriptor must not be
    // used after the recorder is gone.
    record.callbacks = this;
}

void CallbackRecorder::setNames (const char* name, const char* displayName)
{
    // Copies at most one byte less than the field holds, so a longer name is cut and the last byte
    // is never written.
    std::strncpy (record.name, name, sizeof (record.name) - 1);
    std::strncpy (record.displayName, displayName, sizeof (record.displayName) - 1);
}

void CallbackRecorder::setText (std::string newText)
{
    const std::lock_guard<std::mutex> guard (lock);
    text = std::move (newText);
}

void CallbackRecorder::setValue (double newValue)
{
    const std::lock_guard<std::mutex> guard (lock);
    value = newValue;
}

std::vector<CallbackRecorder::Call> CallbackRecorder::calls() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return log;
}

std::vector<CallbackRecorder::Call> CallbackRecorder::callsTo (int slot) const
{
    std::vector<Call> result;

    // Walks a copy taken by calls(), so the lock is free again while filtering.
    for (auto& c : calls())
        if (c.slot == slot)
            result.push_back (c);

    return result;
}

int CallbackRecorder::count (int slot) const
{
    return (int) callsTo (slot).size();
}

void CallbackRecorder::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    log.clear();
}

void CallbackRecorder::add (int slot, std::vector<double> args)
{
    const std::lock_guard<std::mutex> guard (lock);
    log.push_back ({ slot, std::move (args), std::this_thread::get_id() });
}

const char* CallbackRecorder::GetText (ZTControlDescriptor&)
{
    // Must finish before the guard below is taken: add locks the same mutex, which is not
    // recursive, and would otherwise deadlock.
    add (5, {});
    const std::lock_guard<std::mutex> guard (lock);
    return text.c_str();
}

double CallbackRecorder::GetValue (ZTControlDescriptor&)
{
    add (6, {});
    const std::lock_guard<std::mutex> guard (lock);
    return value;
}

// The number given to add is what a test passes to count or callsTo: after one ValueChanged, count
// (8) is 1 and its args are the value followed by the three ints.
void CallbackRecorder::ValueChanged (ZTControlDescriptor&, double v, int a, int b, int c)  { add (8, { v, (double) a, (double) b, (double) c }); }
void CallbackRecorder::MouseMoved (ZTControlDescriptor&, int x, int y, int flags)         { add (35, { (double) x, (double) y, (double) flags }); }
// Only the flags are kept; the component pointer is left out of the record.
void CallbackRecorder::ModifiersChanged (ZTControlDescriptor&, int flags, ZTComponent*)   { add (36, { (double) flags }); }
void CallbackRecorder::LeftButtonDown (ZTControlDescriptor&, int x, int y, int flags)     { add (37, { (double) x, (double) y, (double) flags }); }
void CallbackRecorder::LeftButtonUp (ZTControlDescriptor&, int x, int y, int flags)       { add (38, { (double) x, (double) y, (double) flags }); }
void CallbackRecorder::PopupButtonDown (ZTControlDescriptor&, int x, int y, int flags)    { add (39, { (double) x, (double) y, (double) flags }); }
void CallbackRecorder::PopupButtonUp (ZTControlDescriptor&, int x, int y, int flags)      { add (40, { (double) x, (double) y, (double) flags }); }
void CallbackRecorder::LeftDoubleClick (ZTControlDescriptor&, int x, int y, int flags)    { add (41, { (double) x, (double) y, (double) flags }); }

void CallbackRecorder::MPEChanged (ZTControlDescriptor&, bool on)
{
    add (46, { on ? 1.0 : 0.0 });
}

} // namespace olvane::test
