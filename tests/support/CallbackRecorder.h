#pragma once

#include "framework/component/ZTControlDescriptor.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace olvane::test
{
/** A module's control callbacks that keep every call: its slot, arguments and thread. It answers
    the text and value callbacks with what the test set. Any thread may call it. */
class CallbackRecorder : public ZTControlCallbacks
{
public:
    struct Call
    {
        int slot;
        std::vector<double> args;
        std::thread::id thread;
    };

    /** A descriptor of a control with these names, its callbacks pointing here. */
    ZTControlDescriptor& descriptor() noexcept { return record; }
    void setNames (const char* name, const char* displayName);

    void setText (std::string text);
    void setValue (double value);

    std::vector<Call> calls() const;
    std::vector<Call> callsTo (int slot) const;
    int count (int slot) const;
    void clear();

    CallbackRecorder();

    const char* GetText (ZTControlDescriptor&) override;
    double GetValue (ZTControlDescriptor&) override;
    void ValueChanged (ZTControlDescriptor&, double, int, int, int) override;
    void MouseMoved (ZTControlDescriptor&, int, int, int) override;
    void ModifiersChanged (ZTControlDescriptor&, int, ZTComponent*) override;
    void LeftButtonDown (ZTControlDescriptor&, int, int, int) override;
    void LeftButtonUp (ZTControlDescriptor&, int, int, int) override;
    void PopupButtonDown (ZTControlDescriptor&, int, int, int) override;
    void PopupButtonUp (ZTControlDescriptor&, int, int, int) override;
    void LeftDoubleClick (ZTControlDescriptor&, int, int, int) override;
    void MPEChanged (ZTControlDescriptor&, bool on) override;

private:
    void add (int slot, std::vector<double> args);

    mutable std::mutex lock;
    std::vector<Call> log;
    std::string text;
    double value = 0.0;
    ZTControlDescriptor record;
};

} // namespace olvane::test
