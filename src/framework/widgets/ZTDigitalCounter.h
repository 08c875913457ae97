#pragma once

#include "framework/widgets/DisplayWidget.h"
#include "ui/StateImageSet.h"

#include <memory>

/** An integer shown on a row of digit cells drawn from the skin's digit pictures, or seven-segment
    patterns the module sets cell by cell. Values are clamped to what the digits can show, with a
    minus drawn from the "bar-middle" segment; the row is placed by the justification.

    Message thread; the module's values arrive through the component's queued value setter, and
    the segment operations queue their repaint. */
class ZTDigitalCounter : public DisplayWidget,
                         public juce::SettableTooltipClient
{
public:
    /** What one cell draws. */
    struct Cell
    {
        enum Kind { blank, digit, minus, segments };
        Kind kind = blank;
        int digitOrMask = 0;
        bool lead = false;
        juce::Rectangle<int> area;

        bool operator== (const Cell& other) const
        {
            return kind == other.kind && digitOrMask == other.digitOrMask && lead == other.lead;
        }
    };

    enum Segment { top, topLeft, topRight, middle, bottomLeft, bottomRight, bottom, numSegments };

    /** The most digits a counter shows: 10^n - 1 must fit 32 bits. */
    static constexpr int maxDigits = 9;

    explicit ZTDigitalCounter (ZTCore* core);
    ~ZTDigitalCounter() override;

    void SetValue (double value, bool updateWidget, bool notifyModule, bool flag) override;
    double GetValue() override                        { return value; }

    /** Clamped to 1..9 digits. */
    void SetDigits (int count);
    int GetDigits() const noexcept                    { return digitCount; }
    int GetMinimum() const noexcept                   { return minimum; }
    int GetMaximum() const noexcept                   { return maximum; }

    void SetSegments (int digit, int mask);
    void ClearSegments (int digit);
    void SetJustification (juce::Justification justification);
    juce::Justification GetJustification() const noexcept { return justification; }

    /** The cells as painted, left to right. */
    juce::Array<Cell> GetCells() const;

    void paint (juce::Graphics& g) override;
    void ApplySkin (ZTSkin& loadedSkin) override;
    juce::String GetTypeName() override               { return "digital-counter"; }

private:
    using ImageSetPtr = std::unique_ptr<StateImageSet>;

    juce::Rectangle<int> cellArea (int index, int cells) const;
    static bool holdsImage (const StateImageSet& set)  { return set.HasNormal() || set.HasLowQuality(); }

    StateImageSet back, blankDigit, blankLeadDigit;
    int digitCount = 2;
    bool valueMode = true;
    ImageSetPtr digits[10], leadDigits[10];
    int value = 0;
    int maximum = 99;
    int minimum = -9;
    juce::Justification justification { juce::Justification::centred };
    ImageSetPtr segmentImages[numSegments];
    juce::Array<int> segmentMasks { 0, 0 };

    JUCE_DECLARE_NON_COPYABLE (ZTDigitalCounter)
};
