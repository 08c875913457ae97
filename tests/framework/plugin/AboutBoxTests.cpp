// The about box over a real plug-in window.
#include "PluginFixture.h"

#include "catalog/Catalog.h"
#include "dialogs/SafeDialog.h"
#include "framework/plugin/AboutBox.h"
#include "framework/plugin/PluginWindowShell.h"
#include "framework/plugin/WindowEvents.h"
#include "store/ZTInternet.h"

namespace olvane::test
{
TEST_F (PluginFixture, TheAboutBoxShowsTheNameBuildAndYearAndReusesItsFrame)
{
    auto& processor = makePrepared();
    auto& catalog = ZTInternet::getInstance()->GetCatalog();
    auto settings = catalog.GetSettings();
    settings.pluginProductID = "700";
    catalog.SetSettings (settings);
    catalog.UpdateProductFromJSON (juce::JSON::parse (R"({"id": 700, "name": "Plug", "type": "plugins"})"), false);
    ProductRecord plugin;
    catalog.FindProduct ("700", plugin);
    plugin.revisionNumber = 318;
    catalog.AddOrUpdateProduct (plugin);

    processor.GetWindowShell()->ShowAboutBox();
    auto* box = processor.GetWindowShell()->GetWindowEvents().GetAboutBox();
    ASSERT_NE (box, nullptr);
    auto* frame = box->GetFrame();
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->GetTitle(), "About ZTPlugin");
    EXPECT_EQ (frame->GetDialogId(), "aboutBox");
    // The catalog record is called Plug, so a box that took its name from there would fail here.
    EXPECT_EQ (box->GetProductNameLabel().getText(), "ZTPlugin");
    EXPECT_EQ (box->GetVersionNumberLabel().getText(), "1.0.0");
    EXPECT_EQ (box->GetBuildNumberLabel().getText(), "318");
    EXPECT_TRUE (box->GetCopyrightLabel().getText().contains (juce::String (juce::Time::getCurrentTime().getYear())));
    EXPECT_EQ (box->GetWebLink().getButtonText(), "Learn More");

    // Shown again on New Year's Day: the same frame, that day's year.
    box->now = [] { return juce::Time (2031, 0, 1, 0, 0, 1, 0, false); };
    processor.GetWindowShell()->ShowAboutBox();
    EXPECT_EQ (box->GetFrame(), frame);
    // Month 0 is January and the closing false means UTC: in a zone west of it the local year is
    // still 2030, yet the notice must say 2031.
    EXPECT_EQ (box->GetCopyrightLabel().getText(), AboutBox::CopyrightNotice (2031));
    EXPECT_TRUE (box->GetCopyrightLabel().getText().contains ("2031"));
}
} // namespace olvane::test
