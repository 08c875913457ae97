/*
 * Checks what a scan announces, logs and leaves behind. A scan moves the product to the scanning
 * stage, writes a block of lines about it between two rules of asterisks and returns it to normal,
 * unless another stage was set in the meantime. To set one at a known moment, a logger reacts to a
 * line of that block, since log lines are written from within the scan.
 */
#include "ProductFixture.h"
#include "catalog/JucePrinters.h"

using namespace olvane::test;

namespace
{
/** Sets a product's stage the moment the scan writes its information block, as an install
    starting on another thread would. */
struct StageChangingLogger : juce::Logger
{
    StageChangingLogger (VaskelProduct& p, CapturingLogger* next) : product (p), forward (next) {}

    void logMessage (const juce::String& message) override
    {
        // SetNewStage logs a line of its own, which comes back into this method. That line begins
        // with "Product:", so it is only forwarded and the nesting ends there.
        if (message.startsWith ("Number of plugins"))
            product.SetNewStage (CP_WAITING_TO_INSTALL);

        forward->logMessage (message);
    }

    // Neither the product nor the next logger is owned; both must outlive this object.
    VaskelProduct& product;
    CapturingLogger* forward;
};

// Returns the lines from the first rule to the second, both included, or an empty array when there
// are fewer than two rules.
juce::StringArray infoBlock (const juce::StringArray& lines)
{
    const juce::String rule ("**************************************");
    auto first = lines.indexOf (rule);
    auto last = lines.indexOf (rule, false, first + 1);
    juce::StringArray block;

    if (first >= 0 && last > first)
        for (int i = first; i <= last; ++i)
            block.add (lines[i]);

    return block;
}
} // namespace

using ProductScan = ProductTest;

TEST_F (ProductScan, AScanIsAnnouncedAndWritesTheInformationBlock)
{
    auto exe = installFile ("Program Files/Vaskel Audio/Glasswing/Glasswing Reverb.exe", "2.1.0.7");
    auto plugin = makeRecord ("1001", "plugins", "Glasswing Reverb");
    auto product = glasswing();
    plugin.compatibleBuild = 3;
    plugin.revisionNumber = 2;
    add (plugin);
    // add changes the catalog only. The product has to take up the new record before HasUpdate is
    // asked, so that the answer rests on build 2 here and build 3 on the server.
    product->UpdateCatItems();
    EXPECT_EQ (product->HasUpdate(), Detected::yes);     // while scanning, the block shows this answer
    EventRecorder::pump();
    events.clear();
    log.clear();

    product->Scan();
    EventRecorder::pump();

    // The first stage change is to scanning and the second back to normal, so a listener told that
    // the scan is done already finds the product at its final stage.
    EXPECT_EQ (events.getMessages(), juce::StringArray ({ "CP_StageChanged", "CP_Scanning_5001", "CP_StageChanged", "CP_ScanDone_5001" }));
    EXPECT_TRUE (product->IsScanned());
    EXPECT_EQ (product->GetStage(), CP_NORMAL);
    // TakeScanned reads the mark and clears it, so one scan is reported to one taker.
    EXPECT_TRUE (product->TakeScanned());
    EXPECT_FALSE (product->IsScanned());

    // The time differs from run to run, so the expected line is built from the product's own
    // value.
    auto lastUpdated = product->GetInstalledPaths().lastUpdated.toString (true, true, true, true);
    const std::initializer_list<juce::String> expected {
        "**************************************",
        "Product Name: Glasswing (5001)",
        "Purchase Product Name: Glasswing (5001)",
        "Owned: true",
        "In Cart: false",
        "Has Update: true",
        "Is Installed: true",
        "Installed Product: Glasswing Installer (Windows)",
        "Last Updated: " + lastUpdated,
        "Installer Server Version: 2.1.0",
        "Installed Version: 2.1.0",
        "Installed Version File = " + exe.getFullPathName(),
        "Installed EXE = " + exe.getFullPathName(),
        "Installed VST2 does not exist",
        "Installed VST3 does not exist",
        "Installed AAX does not exist",
        "Number of plugins: 1",
        "0) Plugin Name: Glasswing Reverb Build on computer=2 Build on server=3",
        "Plugin location : ****Not Installed",
        "**************************************" };

    EXPECT_EQ (infoBlock (log.getLines()), juce::StringArray (expected.begin(), (int) expected.size()));
    EXPECT_TRUE (log.contains ("VaskelProduct::Scan() - enter for Glasswing"));
    EXPECT_EQ (log.getLines().getReference (log.getLines().size() - 1), "VaskelProduct::Scan() - exit for Glasswing");
}

TEST_F (ProductScan, AStageSetDuringTheScanIsKept)
{
    auto product = glasswing();
    StageChangingLogger changer (*product, &log);
    // JUCE keeps only the pointer, so the capturing logger is put back before changer goes out of
    // scope.
    juce::Logger::setCurrentLogger (&changer);

    product->Scan();
    juce::Logger::setCurrentLogger (&log);

    // The stage went from scanning to waiting to install while the block was written. The end of
    // the scan must see that it is no longer scanning and leave it, or the waiting install would
    // be lost.
    EXPECT_EQ (product->GetStage(), CP_WAITING_TO_INSTALL);
    EXPECT_TRUE (log.contains ("Product: Glasswing -> SetNewStage:CP_WAITING_TO_INSTALL (previous stage was CP_SCANNING)"));
    EXPECT_FALSE (log.contains ("Product: Glasswing -> SetNewStage:CP_NORMAL (previous stage was CP_SCANNING)"));
}
