#include "ui/ZTLookAndFeel.h"

#include "dialogs/SafeDialog.h"

ZTLookAndFeel* ZTLookAndFeel::instance = nullptr;

ZTLookAndFeel::ZTLookAndFeel()
{
    // Bound to this class's version on purpose: a subclass calls its own from its constructor.
    ZTLookAndFeel::InitTheme();
}

ZTLookAndFeel::~ZTLookAndFeel()
{
    // Only the installed instance uninstalls: others (widgets that carry a look and feel of their
    // own) must not take the application's look away when they go.
    if (instance == this)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        instance = nullptr;
    }
}

ZTLookAndFeel* ZTLookAndFeel::getInstance (ZTLookAndFeel* instanceToInstall)
{
    if (instance != nullptr)
        return instance;

    instance = instanceToInstall != nullptr ? instanceToInstall : new ZTLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (instance);
    return instance;
}

ZTLookAndFeel* ZTLookAndFeel::getInstanceWithoutCreating() noexcept
{
    return instance;
}

void ZTLookAndFeel::InitTheme()
{
    // Where Arial is missing (most Linux systems) a typeface name that resolves to nothing would
    // draw no text at all: keep JUCE's own sans-serif choice there.
    if (juce::Font::findAllTypefaceNames().contains ("Arial", true))
        setDefaultSansSerifTypefaceName ("Arial");

    struct IdColour { int id; juce::uint32 argb; };

    static constexpr IdColour palette[] = {
        { juce::ResizableWindow::backgroundColourId,    0xff282828 },
        { juce::DocumentWindow::textColourId,           0xff010101 },
        { juce::TextButton::buttonColourId,             0xffd3d3d3 },
        { juce::TextButton::buttonOnColourId,           0xff896aa8 },
        { juce::TextButton::textColourOffId,            0xff010101 },
        { juce::TextButton::textColourOnId,             0xff010101 },
        { juce::TextEditor::backgroundColourId,         0xffd3d3d3 },
        { juce::TextEditor::textColourId,               0xff010101 },
        { juce::TextEditor::highlightColourId,          0xff896aa8 },
        { juce::TextEditor::highlightedTextColourId,    0xff010101 },
        { juce::TextEditor::outlineColourId,            0xff666666 },
        { juce::TextEditor::focusedOutlineColourId,     0xff7a7a7a },
        { juce::Label::textColourId,                    0xffffffff },
        { juce::Label::textWhenEditingColourId,         0xff010101 },
        { SafeDialog::backgroundColourId,               0xff282828 },
        { SafeDialog::titleBarColourId,                 0xff896aa8 },
        { SafeDialog::titleTextColourId,                0xff010101 },
        { inactiveTitleBarColourId,                     0xff56566b },
    };

    for (auto& c : palette)
        setColour (c.id, juce::Colour (c.argb));
}

void ZTLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);

        g.setFont (font);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));

        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const auto& properties = label.getProperties();

        if (properties["multiLine"].toString() == "on")
        {
            int maxLines = (int) properties["maxLines"];

            if (maxLines == 0)
                maxLines = 9999;

            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (font, label.getText(),
                                  (float) area.getX(), (float) area.getY(),
                                  (float) area.getWidth(), (float) area.getHeight(),
                                  label.getJustificationType(), maxLines, 0.0f);
            glyphs.draw (g);
        }
        else
        {
            g.drawFittedText (label.getText(), area, label.getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
        }

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }

    g.drawRect (label.getLocalBounds());
}
