#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look and feel of the code base, installed once as JUCE's default.

    It fixes the palette through InitTheme, which subclasses extend: they call this version first
    and then set their own values. Labels whose property "multiLine" is "on" are drawn over as many
    lines as their text needs (at most the property "maxLines", when set), which the message
    dialogs rely on for long messages.
*/
class ZTLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The program's own window colours beside the dialog frame's (SafeDialog::ColourIds, whose
        title bar and title text colours windows share). */
    enum ColourIds
    {
        inactiveTitleBarColourId = 0x5000005      ///< title bar of an inactive window
    };

    ZTLookAndFeel();

    /** Uninstalls itself when it is the installed instance. */
    ~ZTLookAndFeel() override;

    /** The installed instance. When there is none, installs `instanceToInstall` (or a new
        ZTLookAndFeel when that is null) as JUCE's default look and feel and returns it; the caller
        keeps ownership and deletes it at shutdown. With an instance installed already, the
        argument stays with the caller, uninstalled. */
    static ZTLookAndFeel* getInstance (ZTLookAndFeel* instanceToInstall = nullptr);

    /** The installed instance, or null; creates nothing. */
    static ZTLookAndFeel* getInstanceWithoutCreating() noexcept;

    /** Sets the default typeface and the colours. Calling it again sets the same values again. */
    virtual void InitTheme();

    void drawLabel (juce::Graphics&, juce::Label&) override;

private:
    static ZTLookAndFeel* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLookAndFeel)
};
