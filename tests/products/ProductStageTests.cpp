/*
 * Checks how a product's stage is named, changed and announced, and how it governs the product's
 * view of the catalog. SetNewStage is the way in: a real change writes one log line and sends one
 * event, and leaving the scanning stage first takes up the catalog records that were held back
 * meanwhile.
 */
#include "ProductFixture.h"
#include "catalog/JucePrinters.h"

using namespace olvane::test;

using ProductStages = ProductTest;

TEST (ProductStageNames, EveryStageHasItsNameAndOtherValuesAreUnknown)
{
    // 2 lies inside the range but has no name, and 9 and -1 lie just outside it.
    const std::pair<int, const char*> cases[] = {
        { 0, "CP_NORMAL" }, { 1, "CP_SCANNING" }, { 2, "UNKNOWN" }, { 3, "CP_WAITING_TO_DOWNLOAD" },
        { 4, "CP_DOWNLOADING" }, { 5, "CP_WAITING_TO_INSTALL" }, { 6, "CP_INSTALLING" },
        { 7, "CP_WAITING_TO_UNINSTALL" }, { 8, "CP_UNINSTALLING" }, { 9, "UNKNOWN" }, { -1, "UNKNOWN" },
    };

    for (auto [stage, name] : cases)
        EXPECT_EQ (StageToString (stage), name) << stage;
}

TEST_F (ProductStages, AChangeLogsOnceAndAnnouncesItButTheSameStageDoesNothing)
{
    auto product = glasswing();
    // JUCE delivers action messages asynchronously, so those from the set-up must arrive before
    // the recorder is cleared, or they would be counted below.
    EventRecorder::pump();
    events.clear();
    log.clear();

    product->SetNewStage (CP_WAITING_TO_DOWNLOAD);
    product->SetNewStage (CP_DOWNLOADING);
    product->SetNewStage (CP_DOWNLOADING);
    // A value without a name is still stored and announced; only its text becomes UNKNOWN.
    product->SetNewStage (2);
    EventRecorder::pump();

    EXPECT_EQ (log.getLines(), juce::StringArray ({
        "Product: Glasswing -> SetNewStage:CP_WAITING_TO_DOWNLOAD (previous stage was CP_NORMAL)",
        "Product: Glasswing -> SetNewStage:CP_DOWNLOADING (previous stage was CP_WAITING_TO_DOWNLOAD)",
        "Product: Glasswing -> SetNewStage:UNKNOWN (previous stage was CP_DOWNLOADING)" }));
    EXPECT_EQ (events.count ("CP_StageChanged"), 3);
    EXPECT_EQ (product->GetStage(), 2);
}

TEST_F (ProductStages, LeavingAScanRebindsToTheCatalogBeforeAnnouncingIt)
{
    auto product = glasswing();
    product->SetNewStage (CP_SCANNING);

    // ID and name match the record already in the catalog, so the build alone tells old from new:
    // 0 before, 7 after.
    auto renamed = makeRecord ("1001", "plugins", "Glasswing Reverb");
    renamed.compatibleBuild = 7;
    add (renamed);
    auto installer = product->GetInstallerRecord();
    installer.release_build = "3.0.0";
    add (installer);

    // While it scans, the product keeps what it had.
    product->UpdateCatItems();
    EXPECT_EQ (product->GetPluginRecord (0).compatibleBuild, 0);

    // Nothing calls UpdateCatItems again, so both new values must come from the stage change
    // itself.
    product->SetNewStage (CP_NORMAL);
    EXPECT_EQ (product->GetPluginRecord (0).compatibleBuild, 7);
    EXPECT_EQ (product->GetServerVersionText(), "3.0.0");
}
