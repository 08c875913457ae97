/*
 * Turns an integer, or a set of segment masks, into a row of cells and paints them with skin
 * pictures. SetValue and SetSegments each switch valueMode, which decides whether GetCells reads
 * the stored value or the masks. GetCells settles what each cell shows and asks cellArea where it
 * lies, and paint only draws that list. SetDigits fixes the cell count and the limits that
 * SetValue clamps to, so a new count applies to values set after it. ApplySkin fills the picture
 * sets that cellArea measures and paint draws.
 */
#include "framework/widgets/ZTDigitalCounter.h"

#include <cmath>

namespace
{
int powerOfTen (int n)
{
    // Zero or a negative n gives 1. The result fits an int up to n = 9, which is why the digit
    // count is capped before it gets here.
    int result = 1;

    while (n-- > 0)
        result *= 10;

    return result;
}

// Indexed by the Segment enum, so the order must match it: entry 3 is the middle bar, which also
// serves as the minus sign.
const char* const segmentNames[] = { "bar-top", "bar-top-left", "bar-top-right", "bar-middle",
                                     "bar-bottom-left", "bar-bottom-right", "bar-bottom" };
} // namespace

ZTDigitalCounter::ZTDigitalCounter (ZTCore* instanceCore)
    : DisplayWidget (instanceCore), back (this, {}), blankDigit (this, {}), blankLeadDigit (this, {})
{
    // Every slot gets its set here and keeps it, so paint and ApplySkin dereference the pointers
    // without a null check.
    for (int d = 0; d < 10; ++d)
    {
        digits[d] = std::make_unique<StateImageSet> (this, juce::String());
        leadDigits[d] = std::make_unique<StateImageSet> (this, juce::String());
    }

    for (auto& s : segmentImages)
        s = std::make_unique<StateImageSet> (this, juce::String());
}

ZTDigitalCounter::~ZTDigitalCounter() = default;

void ZTDigitalCounter::SetValue (double newValue, bool updateWidget, bool, bool)
{
    // A NaN would pass through the clamp and make the cast to int undefined.
    if (! updateWidget || std::isnan (newValue))
        return;

    valueMode = true;
    // Rounds toward zero, so -3.7 shows as -3. Clamping while still a double keeps the cast below
    // from overflowing.
    const double truncated = std::trunc (newValue);
    value = (int) juce::jlimit ((double) minimum, (double) maximum, truncated);
    RepaintThreadSafe ({}, false);
}

void ZTDigitalCounter::SetDigits (int count)
{
    // The count divides the cell width, and 10^n - 1 has to fit an int.
    digitCount = juce::jlimit (1, maxDigits, count);
    maximum = powerOfTen (digitCount) - 1;
    // A negative number gives up one cell to the minus: three digits span -99 to 999. A single
    // digit has no room for it, so its minimum is 0.
    minimum = digitCount > 1 ? 1 - powerOfTen (digitCount - 1) : 0;
    value = 0;
    repaint();
}

void ZTDigitalCounter::SetSegments (int digit, int mask)
{
    valueMode = false;

    if (digit < 0)
        return;

    // Digit 0 is the rightmost cell, because GetCells reads the masks from the last to the first.
    digit = juce::jmin (digit, digitCount - 1);

    if (digit < segmentMasks.size())
        segmentMasks.set (digit, mask);
    else
        segmentMasks.add (mask);

    RepaintThreadSafe ({}, false);
}

void ZTDigitalCounter::ClearSegments (int digit)
{
    valueMode = false;

    if (digit >= 0)
    {
        if (digit < segmentMasks.size())
            segmentMasks.set (digit, 0);
        else
            segmentMasks.add (0);
    }
    else
    {
        // Clearing every digit leaves at least seven blank cells.
        for (int i = 0; i < 7; ++i)
        {
            if (i < segmentMasks.size())
                segmentMasks.set (i, 0);
            else
                segmentMasks.add (0);
        }
    }

    RepaintThreadSafe ({}, false);
}

void ZTDigitalCounter::SetJustification (juce::Justification j)
{
    justification = j;
    repaint();
}

//==============================================================================
juce::Rectangle<int> ZTDigitalCounter::cellArea (int index, int) const
{
    const int w = getWidth(), h = getHeight();
    const auto backBounds = back.GetNormalBounds();
    // Cells keep the blank picture's height relative to the background picture: a 30 pixel blank
    // on a 40 pixel background gives 60 pixel cells in an 80 pixel high widget.
    const float scale = holdsImage (back) && backBounds.getHeight() > 0
                            ? (float) blankDigit.GetNormalBounds().getHeight() / (float) backBounds.getHeight()
                            : 1.0f;
    const int ch = (int) ((float) h * scale);
    // Leaves two pixels free on either side. At width 100 with three digits a cell is 32 wide, and
    // the centred row starts at 50 - 48 = 2.
    const int cw = (w - 4) / digitCount;
    int x = w / 2 - (digitCount * cw) / 2;
    int y = h / 2 - ch / 2;
    const int justificationFlags = justification.getFlags();

    if ((justificationFlags & juce::Justification::left) != 0)
        x = 2;
    else if ((justificationFlags & juce::Justification::right) != 0)
        x = w - digitCount * cw - 2;

    if ((justificationFlags & juce::Justification::top) != 0)
        y = 1;
    else if ((justificationFlags & juce::Justification::bottom) != 0)
        y = h - ch - 1;

    return { x + index * cw, y, cw, ch };
}

juce::Array<ZTDigitalCounter::Cell> ZTDigitalCounter::GetCells() const
{
    juce::Array<Cell> cells;

    if (! valueMode)
    {
        const int n = segmentMasks.size();

        for (int i = 0; i < n; ++i)
            cells.add ({ Cell::segments, segmentMasks[n - 1 - i], i == 0, cellArea (i, n) });

        return cells;
    }

    const int v = std::abs (value);
    // The cell just left of the number's first digit; none for a positive value.
    const int minusPosition = value < 0 ? (int) (std::log10 ((double) v) + 1.0) : -1;
    bool seenDigit = false;

    // k is the power of ten a cell stands for, falling from left to right. With four digits, -42
    // has its minus at k = 2, so the cells are blank, minus, 4, 2.
    for (int k = digitCount - 1; k >= 0; --k)
    {
        const int index = digitCount - 1 - k;
        const int d = (v / powerOfTen (k)) % 10;
        Cell cell { Cell::blank, 0, index == 0, cellArea (index, digitCount) };

        if (k == minusPosition)
            cell.kind = Cell::minus;
        else if (d != 0 || seenDigit || k == 0)
            cell = { Cell::digit, d, index == 0, cell.area };

        seenDigit = seenDigit || d != 0;
        cells.add (cell);
    }

    return cells;
}

void ZTDigitalCounter::paint (juce::Graphics& g)
{
    if (holdsImage (back))
        back.Draw (g, StateImageSet::normalState);

    if (! holdsImage (blankDigit))
        return;

    auto draw = [&] (StateImageSet& set, juce::Rectangle<int> area)
    {
        set.Draw (g, StateImageSet::normalState, false, 0.0f, &area);
    };

    auto blankFor = [&] (const Cell& cell) -> StateImageSet&
    {
        return cell.lead && holdsImage (blankLeadDigit) ? blankLeadDigit : blankDigit;
    };

    for (const auto& cell : GetCells())
    {
        switch (cell.kind)
        {
            case Cell::blank:
                draw (blankFor (cell), cell.area);
                break;

            case Cell::digit:
            {
                auto& lead = *leadDigits[cell.digitOrMask];
                // The leftmost cell prefers its own picture and falls back to the ordinary digit
                // when the skin has none.
                draw (cell.lead && holdsImage (lead) ? lead : *digits[cell.digitOrMask], cell.area);
                break;
            }

            case Cell::minus:
                draw (blankDigit, cell.area);

                if (holdsImage (*segmentImages[middle]))
                    draw (*segmentImages[middle], cell.area);

                break;

            case Cell::segments:
                draw (blankFor (cell), cell.area);

                // Bit s lights segment s over the blank cell: mask 37 (1 + 4 + 32) lights the top,
                // top right and bottom right bars, which form a 7.
                for (int s = 0; s < numSegments; ++s)
                    if ((cell.digitOrMask & (1 << s)) != 0)
                        draw (*segmentImages[s], cell.area);

                break;
        }
    }
}

void ZTDigitalCounter::ApplySkin (ZTSkin& loadedSkin)
{
    back.LoadFromSkin (&loadedSkin, "back");
    blankDigit.LoadFromSkin (&loadedSkin, "numoff");
    blankLeadDigit.LoadFromSkin (&loadedSkin, "numoffLead");

    for (int d = 0; d < 10; ++d)
    {
        digits[d]->LoadFromSkin (&loadedSkin, "num" + juce::String (d));
        leadDigits[d]->LoadFromSkin (&loadedSkin, "numLead" + juce::String (d));
    }

    for (int s = 0; s < numSegments; ++s)
    {
        // Clearing first keeps a bar from the previous skin from surviving when the new one has no
        // section for it.
        segmentImages[s]->Clear();

        if (loadedSkin.FindSection (segmentNames[s]) >= 0)
            segmentImages[s]->LoadFromSkin (&loadedSkin, segmentNames[s]);
    }
}
