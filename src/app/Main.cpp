#include <juce_gui_basics/juce_gui_basics.h>
class App : public juce::JUCEApplication {
public:
  const juce::String getApplicationName() override { return "Vaskel Audio Olvane"; }
  const juce::String getApplicationVersion() override { return "1.0.24"; }
  void initialise(const juce::String&) override {}
  void shutdown() override {}
};
START_JUCE_APPLICATION(App)
