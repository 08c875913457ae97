/*
 * Builds the surroundings dialog tests run in without a desktop window: a component tree, a held
 * dialog manager whose events are recorded, and a message loop pumped by hand. The free functions
 * imitate input and work out expected positions.
 */
#include "DialogTestSupport.h"

#include "services/Events.h"

namespace olvane::test
{
DialogFixture::DialogFixture()
{
    SafeDialogManager::Acquire();
    manager().addActionListener (&events);

    host.setVisible (true);
    host.setBounds (0, 0, 1024, 830);
    main.setBounds (host.getLocalBounds());
    host.addAndMakeVisible (main);
}

DialogFixture::~DialogFixture()
{
    // Messages still queued are delivered while the listener and the components exist.
    settle();

    // A test may have let the registry go, and getInstance would create a new one here.
    if (auto* m = SafeDialogManager::getInstanceWithoutCreating())
        m->removeActionListener (&events);

    SafeDialogManager::Release();
}

bool DialogFixture::waitUntil (const std::function<bool()>& condition)
{
    return EventRecorder::pumpUntil (condition, 5000);
}

void DialogFixture::settle()
{
    EventRecorder::pump (20);
}

std::unique_ptr<juce::Component> makeContent (int width, int height)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (width, height);
    return c;
}

bool pressKey (juce::Component& start, const juce::KeyPress& key)
{
    for (auto* c = &start; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;

    return false;
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position, juce::Point<int> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position.toFloat(), {}, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             downPosition.toFloat(), now, 1, position != downPosition);
}

juce::Point<int> centredPosition (juce::Rectangle<int> hostArea, int frameWidth, int frameHeight)
{
    // Relative to the host's own corner. A 300 wide frame in a 1024 wide host sits at x = 512 -
    // 150 = 362; a frame larger than the host is held at 0.
    return { juce::jmax (0, hostArea.getWidth() / 2 - frameWidth / 2),
             juce::jmax (0, hostArea.getHeight() / 2 - (SafeDialog::titleBarHeight + frameHeight) / 2) };
}

} // namespace olvane::test
