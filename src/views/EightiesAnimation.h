#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The retro scene that covers the product list while there is no catalog yet: a glowing sky, a
    red ground grid with horizontal lines running toward the viewer, a slowly turning field of
    stars and an emblem standing on the horizon.

    Nothing is parsed or drawn until SetAnimating (true) first runs; stopping keeps the last frame.
    Message thread only: the timer is a message timer.
*/
class EightiesAnimation : public juce::Component,
                          public juce::MultiTimer
{
public:
    EightiesAnimation();
    ~EightiesAnimation() override;

    /** Parses the four drawings; true when all four exist afterwards. */
    bool LoadDrawables();

    /** Starts (parsing the drawings on first use) or stops the movement. */
    void SetAnimating (bool animate);

    void paint (juce::Graphics&) override;
    void timerCallback (int timerID) override;

    /** Where the moving horizon lines go for a size and spacing factor, top to bottom. */
    static juce::Array<int> HorizonLines (int width, int height, float lineSpacing);

    bool IsAnimating() const noexcept           { return isAnimating; }
    bool AreDrawablesLoaded() const noexcept    { return drawablesLoaded; }
    float GetLineSpacing() const noexcept       { return lineSpacing; }
    float GetStarsPhase() const noexcept        { return starsPhase; }
    const juce::AffineTransform& GetStarsTransform() const noexcept { return starsTransform; }

    const int animationTimerID = 5000;
    const int animationInterval = 60;

protected:
    /** The SVG text of the four drawings; a test may hand in a broken one. */
    virtual juce::StringArray GetDrawingTexts() const;

private:
    bool drawablesLoaded = false;
    bool isAnimating = false;
    std::unique_ptr<juce::Drawable> backgroundDrawable, gridDrawable, starsDrawable, emblemDrawable;
    float lineSpacing = 1.0f;
    int spacingTick = 0;
    juce::AffineTransform starsTransform;
    float starsPhase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EightiesAnimation)
};
