#pragma once

/** What the look and feel asks of a label that lays its lines out with a spacing of its own. The
    framework's label implements it; the look and feel finds it on a juce::Label by dynamic cast. */
class LineSpacedLabel
{
public:
    virtual ~LineSpacedLabel() = default;

    /** The extra space between lines; 0 means the font's own. */
    virtual float GetLineSpacing() const = 0;
};
