/*
 * Exercises a registry kept in folders, where a key's values lie in a values.json file inside the
 * key's folder. Keys are created or opened below a hive and then read, changed and enumerated
 * through the returned object, while getValueText takes one full path that starts with the hive's
 * name. The last test damages values.json directly to see that reading yields nothing and that
 * writing recovers.
 */
#include "platform/Registry.h"
#include "support/TemporarySystemRoot.h"

#include <gtest/gtest.h>

using olvane::platform::Registry;

namespace
{
// GoogleTest builds a new fixture object for each test, so each one gets a root of its own.
struct RegistryTest : ::testing::Test
{
    olvane::test::TemporarySystemRoot root;
};
} // namespace

TEST_F (RegistryTest, KeysAndValuesAreFoundWithoutRegardToCase)
{
    // One call creates all the levels of the path that do not exist yet.
    auto key = Registry::createKey (Registry::Hive::users, "S-1-22-1-0\\SOFTWARE\\Vaskel Audio\\Product");
    ASSERT_TRUE (key.has_value());
    EXPECT_TRUE (key->setString ("ApplicationInstallPath", "C:\\Apps\\Product"));
    EXPECT_TRUE (key->setDword ("Version", 42));

    auto again = Registry::openKey (Registry::Hive::users, "s-1-22-1-0\\software\\VASKEL AUDIO\\product");
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->getName(), "Product");
    EXPECT_EQ (again->getValue ("applicationinstallpath")->text, "C:\\Apps\\Product");
    EXPECT_EQ (again->getValue ("VERSION")->asText(), "42");
    EXPECT_FALSE (again->getValue ("Missing").has_value());

    // Setting a value under another spelling replaces it and keeps the first spelling.
    EXPECT_TRUE (again->setString ("APPLICATIONINSTALLPATH", "D:\\Other"));
    auto json = again->getFolder().getChildFile ("values.json").loadFileAsString();
    EXPECT_TRUE (json.contains ("\"ApplicationInstallPath\""));
    // JSON doubles a backslash, so the value D:\Other stands in the file with two of them, and the
    // C++ literal doubles each once more.
    EXPECT_TRUE (json.contains ("D:\\\\Other"));

    EXPECT_TRUE (again->deleteValue ("version"));
    EXPECT_FALSE (again->getValue ("Version").has_value());
    // The value is already gone, so deleting it again reports false.
    EXPECT_FALSE (again->deleteValue ("Version"));
}

TEST_F (RegistryTest, SubKeysAreEnumeratedInCaseInsensitiveOrder)
{
    auto maker = Registry::createKey (Registry::Hive::users, "sid\\SOFTWARE\\Vaskel Audio");
    ASSERT_TRUE (maker.has_value());

    for (auto name : { "beta", "Alpha", "gamma", "Delta" })
        ASSERT_TRUE (maker->createSubKey (name).has_value());

    juce::StringArray names;
    // The loop has no count to go by: it ends at the first index without a name.
    for (int i = 0; auto name = maker->getSubKeyName (i); ++i)
        names.add (*name);

    // Plain character order would put "Delta" before "beta", since capitals sort first.
    EXPECT_EQ (names, juce::StringArray ({ "Alpha", "beta", "Delta", "gamma" }));
    EXPECT_FALSE (maker->getSubKeyName (-1).has_value());
}

TEST_F (RegistryTest, MissingKeysAndHivesOpenNothing)
{
    EXPECT_FALSE (Registry::openKey (Registry::Hive::localMachine, "SOFTWARE\\VST").has_value());
    EXPECT_EQ (Registry::getValueText ("HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath"), "");

    // SOFTWARE has to exist here, so that the refusals below come from the ".." parts and not from
    // a missing parent.
    ASSERT_TRUE (Registry::createKey (Registry::Hive::localMachine, "SOFTWARE").has_value());
    EXPECT_FALSE (Registry::openKey (Registry::Hive::localMachine, "SOFTWARE\\..\\..").has_value());
    EXPECT_FALSE (Registry::createKey (Registry::Hive::localMachine, "SOFTWARE\\..").has_value());
}

TEST_F (RegistryTest, FullValuePathsReadStringsAndDwords)
{
    auto vst = Registry::createKey (Registry::Hive::localMachine, "SOFTWARE\\VST");
    ASSERT_TRUE (vst.has_value());
    vst->setString ("VSTPluginsPath", "/plugins/vst");
    vst->setDword ("Count", 7);

    EXPECT_EQ (Registry::getValueText ("HKEY_LOCAL_MACHINE\\SOFTWARE\\VST\\VSTPluginsPath"), "/plugins/vst");
    // The short hive name is accepted like the long one, and the number comes back as decimal
    // text.
    EXPECT_EQ (Registry::getValueText ("HKLM\\software\\vst\\count"), "7");
    // The rest of this path exists in another hive, so an unknown hive name must not fall back to
    // it.
    EXPECT_EQ (Registry::getValueText ("HKEY_NOWHERE\\SOFTWARE\\VST\\Count"), "");
}

TEST_F (RegistryTest, ADamagedValuesFileReadsAsNoValues)
{
    // A sound entry placed before the damage: not finding it later shows that the whole file is
    // discarded, not just its bad part.
    const juce::String entry = R"({"name": "Anything", "type": "string", "data": "x"})";

    struct Case { const char* what; juce::String text; };
    // The oversized case is well-formed JSON and fails on length alone: 30000 repeats of 53
    // characters come to about 1.6 million.
    const Case cases[] {
        { "not JSON", "{ not json" },
        // JUCE's parser recursed once per bracket, and added up the digits past 64 bits.
        { "deep brackets", juce::String::repeatedString ("[", 200000) },
        { "a long exponent", "[" + entry + R"(, {"name": "N", "type": "dword", "data": 1e999999999999}])" },
        { "larger than any key's values", "[" + juce::String::repeatedString (entry + ", ", 30000) + entry + "]" },
        // Cut after a number: its reader once looked at the byte after the file's last.
        { "cut after a number", "[" + entry + R"(, {"name": "N", "type": "dword", "data": 1.5)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every round opens the same key, and the replaced file also wipes out the "Fresh" value
        // stored by the round before.
        auto key = Registry::createKey (Registry::Hive::currentUser, "Broken");
        ASSERT_TRUE (key.has_value());
        key->getFolder().getChildFile ("values.json").replaceWithText (c.text);

        EXPECT_FALSE (key->getValue ("Anything").has_value());
        // Writing must work on top of the damaged file and leave one that can be read again.
        EXPECT_TRUE (key->setString ("Fresh", "value"));
        EXPECT_EQ (key->getValue ("Fresh")->text, "value");
    }
}
