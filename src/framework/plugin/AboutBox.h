#pragma once

#include "dialogs/SafeDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class WebLinkButton;
class ZTCore;

/** The plugin window's about box: the product's name, version and build, the maker's notice with
    the current year and a link to the product's store page, shown in a SafeDialog over the
    instance's window. Each Show refreshes every text and reuses a frame that still exists.

    Message thread only. */
class AboutBox : public juce::Component
{
public:
    explicit AboutBox (ZTCore* core);
    ~AboutBox() override;

    void Show();

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Where the year comes from; the clock unless replaced. */
    std::function<juce::Time()> now = [] { return juce::Time::getCurrentTime(); };

    SafeDialog* GetFrame() const noexcept                 { return frame.getComponent(); }
    juce::Label& GetProductNameLabel() noexcept           { return *productNameLabel; }
    juce::Label& GetCopyrightLabel() noexcept             { return *copyrightLabel; }
    juce::Label& GetBuildNumberLabel() noexcept           { return *buildNumberLabel; }
    juce::Label& GetVersionNumberLabel() noexcept         { return *versionNumberLabel; }
    juce::HyperlinkButton& GetWebLink() noexcept;

    /** The maker's notice for a year. */
    static juce::String CopyrightNotice (int year);

private:
    ZTCore* core;
    juce::Component::SafePointer<SafeDialog> frame;
    std::unique_ptr<juce::Label> productNameLabel, copyrightLabel, buildLabel, buildNumberLabel;
    std::unique_ptr<WebLinkButton> webLink;
    std::unique_ptr<juce::Label> versionLabel, versionNumberLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBox)
};
