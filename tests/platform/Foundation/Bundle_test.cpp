// Bundles: strings files, language folders, resources and the info dictionary.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLocale.h"
#include "support/ManualClockFixture.h"

namespace {

namespace fs = std::filesystem;

// Writes the content byte for byte, with binary mode so no line endings are translated. It creates
// any missing parent folders first, so the set-up can place files at any depth under the bundle
// root.
void write(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

TEST(StringsFileTest, ParsesEntriesEscapesAndCommentsAndSkipsBadLines)
{
    // One strings text mixes valid entries, both comment styles, escapes and malformed lines. Only
    // the checked keys matter: the line without quotes, the entry without its ';' and the entry
    // without a value must be skipped, and the valid entries around them must survive.
    auto table = NSBundle::parseStringsFile(R"(/* header comment
   spanning lines */
"OK" = "OK";
// line comment "NOT" = "A KEY";
"QUOTE" = "say \"hi\"";   "NEWLINE" = "a\nb";
"BACKSLASH" = "c:\\dir";
"UNICODE" = "caf\U00e9 \u00DF";
broken line without quotes
"MISSING_SEMICOLON" = "x"
"AFTER" = "still read";
"NO_VALUE" = ;
"UNTERMINATED = "oops;
"LAST" = "ü – ok"; /* trailing */
unquoted_key = unquoted.value;
)");
    EXPECT_EQ(table["OK"], "OK");
    EXPECT_EQ(table["QUOTE"], "say \"hi\"");
    EXPECT_EQ(table["NEWLINE"], "a\nb");
    EXPECT_EQ(table["BACKSLASH"], "c:\\dir");
    EXPECT_EQ(table["UNICODE"], "café ß");
    EXPECT_EQ(table["LAST"], "ü – ok");
    // A key and a value without quotes still form one entry.
    EXPECT_EQ(table["unquoted_key"], "unquoted.value");
    // "NOT" follows a // on the same line, so the rest of that line is comment and never reaches
    // the table.
    EXPECT_EQ(table.count("NOT"), 0u);
    EXPECT_EQ(table.count("NO_VALUE"), 0u);
    EXPECT_EQ(table.count("MISSING_SEMICOLON"), 0u) << "an entry without its ';' is dropped";
}

TEST(StringsFileTest, AcceptsUtf8ByteOrderMarkAndUtf16)
{
    // A leading UTF-8 byte order mark is skipped instead of becoming part of the first key.
    EXPECT_EQ(NSBundle::parseStringsFile("\xEF\xBB\xBF\"K\" = \"v\";")["K"], "v");
    // Builds little-endian UTF-16 by hand: the FF FE mark, then each one-byte character followed
    // by a zero high byte. The parser must decode this and hand back UTF-8.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("\"K\" = \"\xE4\";")) { // ä as Latin-1 code unit
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(NSBundle::parseStringsFile(utf16)["K"], "ä");
}

TEST(StringsFileTest, GarbageNeverThrows)
{
    // These inputs end inside a string, an escape or a block comment, or hold only separators.
    // Parsing must finish without throwing, whatever partial table results.
    for (std::string text : {std::string("\"\\"), std::string("\"a\" = \"\\u"), std::string(1000, '"'), std::string("=;=;;\"\";"),
                             std::string("/*"), std::string("\"a\" = \"\\uD800\";")})
        EXPECT_NO_THROW(NSBundle::parseStringsFile(text));
    EXPECT_EQ(NSBundle::parseStringsFile("\"a\" = \"\\uD800\";")["a"], "\xEF\xBF\xBD") << "a lone surrogate becomes U+FFFD";
}

class BundleTest : public ManualClockFixture {
protected:
    // Builds the same bundle on disk for every test. It has a root table, Base, de and en folders
    // whose GREETING entries differ, a table and an image that only some folders have, a root
    // image, an Info.json and an empty .bundle folder that serves as a directory resource.
    void SetUp() override
    {
        ManualClockFixture::SetUp();
        root = tempDirectory() / "App";
        write(root / "Localizable.strings", "\"ROOT_ONLY\" = \"root\"; \"GREETING\" = \"root greeting\";");
        write(root / "Base.lproj/Localizable.strings", "\"BASE_ONLY\" = \"base\"; \"GREETING\" = \"base greeting\";");
        write(root / "de.lproj/Localizable.strings", "\"GREETING\" = \"Hallo\";");
        write(root / "en.lproj/Localizable.strings", "\"GREETING\" = \"Hello\";");
        write(root / "de.lproj/Errors.strings", "\"ERROR\" = \"Fehler\";");
        write(root / "Base.lproj/help.png", "png");
        write(root / "de.lproj/help.png", "png-de");
        write(root / "icon.png", "png");
        write(root / "Info.json", R"({"CFBundleShortVersionString": "3.1", "UIViewControllerBasedStatusBarAppearance": false})");
        fs::create_directories(root / "KavoniSDKLocalization.bundle/de.lproj");
    }

    // Root folder of the bundle, under the fixture's temporary directory.
    fs::path root;
};

TEST_F(BundleTest, LanguageFolderIsChosenFromThePreferredLanguages)
{
    struct Case {
        std::vector<std::string> preferred;
        std::string expected;
        const char* why;
    } cases[] = {
        {{"de"}, "Hallo", "exact language"},
        {{"de-AT"}, "Hallo", "regional form falls back to its language"},
        {{"fr", "de"}, "Hallo", "first preferred language with a folder wins"},
        {{"fr"}, "Hello", "no match: the development language en"},
        {{"EN_us"}, "Hello", "case and separator do not matter"},
    };
    // Each case sets the process-wide preferred languages before opening a new bundle, so no
    // choice carries over from the previous case.
    for (const auto& c : cases) {
        NSLocale::setPreferredLanguages(c.preferred);
        auto bundle = NSBundle::bundleWithPath(root.string());
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->localizedStringForKey_value_table("GREETING", std::nullopt, std::nullopt), c.expected) << c.why;
    }
}

TEST_F(BundleTest, FoldersAreListedOnceAndTheChoiceFollowsTheLanguagesAsTheyChange)
{
    // One bundle asked again and again: the language folders are read when first needed, not
    // at every text (an open bundle does not change), while the preferred languages still
    // decide at every lookup.
    auto bundle = NSBundle::bundleWithPath(root.string());
    NSLocale::setPreferredLanguages({"de"});
    EXPECT_EQ(bundle->preferredLocalization(), "de");
    const auto listed = bundle->localizations();
    // Changes made on disk after the first listing: a new fr folder appears and the de folder is
    // moved away.
    fs::create_directories(root / "fr.lproj");
    fs::rename(root / "de.lproj", root / "de-gone");
    EXPECT_EQ(bundle->localizations(), listed) << "the folder is not listed again";
    // Still de although de.lproj is gone, because the choice is made from the listing taken
    // earlier.
    EXPECT_EQ(bundle->preferredLocalization(), "de");
    NSLocale::setPreferredLanguages({"fr", "en"});
    // fr.lproj exists on disk but is not in the kept listing, so the next preferred language, en,
    // is chosen.
    EXPECT_EQ(bundle->preferredLocalization(), "en") << "the languages changed: the choice follows them";
    // A bundle opened anew sees the folder as it is now.
    auto reopened = NSBundle::bundleWithPath(root.string());
    NSLocale::setPreferredLanguages({"fr"});
    EXPECT_EQ(reopened->preferredLocalization(), "fr");
}

TEST_F(BundleTest, MissingKeysFallBackToBaseThenRootThenValueThenKey)
{
    NSLocale::setPreferredLanguages({"de"});
    auto bundle = NSBundle::bundleWithPath(root.string());
    EXPECT_EQ(bundle->localizedStringForKey_value_table("BASE_ONLY", std::nullopt, std::nullopt), "base");
    EXPECT_EQ(bundle->localizedStringForKey_value_table("ROOT_ONLY", std::nullopt, std::nullopt), "root");
    EXPECT_EQ(bundle->localizedStringForKey_value_table("NOWHERE", std::string("fallback"), std::nullopt), "fallback");
    // An empty value counts as no value, so the key itself comes back.
    EXPECT_EQ(bundle->localizedStringForKey_value_table("NOWHERE", std::string(""), std::nullopt), "NOWHERE");
    EXPECT_EQ(bundle->localizedStringForKey_value_table("NOWHERE", std::nullopt, std::nullopt), "NOWHERE");
    // A named table is looked up by its name in the chosen language folder; Errors exists only in
    // de.
    EXPECT_EQ(bundle->localizedStringForKey_value_table("ERROR", std::nullopt, std::string("Errors")), "Fehler");
    // An unknown table with no value given falls back to the key.
    EXPECT_EQ(bundle->localizedStringForKey_value_table("ERROR", std::nullopt, std::string("NoSuchTable")), "ERROR");
}

TEST_F(BundleTest, ALanguageFolderOpenedAsABundleReadsItsOwnRootTable)
{
    // A language folder is accepted as a bundle although its name does not end in .bundle.
    auto folder = NSBundle::bundleWithPath((root / "de.lproj").string());
    ASSERT_NE(folder, nullptr);
    // de.lproj holds no language folders of its own, so its own Localizable.strings answers.
    EXPECT_EQ(folder->localizedStringForKey_value_table("GREETING", std::string(""), std::nullopt), "Hallo");
}

TEST_F(BundleTest, ResourcesAreFoundInRootThenLanguageFolderThenBase)
{
    NSLocale::setPreferredLanguages({"de"});
    // setMainBundlePath must come before mainBundle() for the main bundle to point at the test
    // root.
    NSBundle::setMainBundlePath(root.string());
    auto main = NSBundle::mainBundle();
    EXPECT_EQ(main->bundlePath(), root.string());
    EXPECT_EQ(main->pathForResource_ofType("icon", "png"), (root / "icon.png").string());
    // The root has no help.png, so the de folder's copy is found before the one in Base.
    EXPECT_EQ(main->pathForResource_ofType("help", "png"), (root / "de.lproj/help.png").string());
    // Directories count as resources: a .bundle folder and a language folder are both found by
    // name and type.
    EXPECT_EQ(main->pathForResource_ofType("KavoniSDKLocalization", "bundle"), (root / "KavoniSDKLocalization.bundle").string());
    EXPECT_EQ(main->pathForResource_ofType("de", "lproj"), (root / "de.lproj").string());
    EXPECT_EQ(main->pathForResource_ofType("missing", "png"), std::nullopt);
    // This name would resolve to the root's own icon.png, yet a name with a parent step is
    // refused.
    EXPECT_EQ(main->pathForResource_ofType("../App/icon", "png"), std::nullopt) << "names do not climb out of the bundle";

    NSLocale::setPreferredLanguages({"en"});
    // en.lproj has no help.png, so the copy in Base is used.
    EXPECT_EQ(main->pathForResource_ofType("help", "png"), (root / "Base.lproj/help.png").string());
}

TEST_F(BundleTest, MissingBundleIsNull)
{
    // A path that does not exist, a regular file and an empty path each give null instead of a
    // bundle.
    EXPECT_EQ(NSBundle::bundleWithPath((root / "Nope.bundle").string()), nullptr);
    EXPECT_EQ(NSBundle::bundleWithPath((root / "icon.png").string()), nullptr) << "a file is no bundle";
    EXPECT_EQ(NSBundle::bundleWithPath(""), nullptr);
}

TEST_F(BundleTest, InfoDictionaryValuesAndAbsentKeys)
{
    auto bundle = NSBundle::bundleWithPath(root.string());
    // Info.json values come back with their JSON types, here a string and a boolean.
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString"), "3.1");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("UIViewControllerBasedStatusBarAppearance"), false);
    EXPECT_TRUE(bundle->objectForInfoDictionaryKey("Missing").is_null());

    // A bundle whose Info.json is not valid JSON still opens, and every key then reads as null.
    write(root / "Broken/Info.json", "{oops");
    auto broken = NSBundle::bundleWithPath((root / "Broken").string());
    EXPECT_TRUE(broken->objectForInfoDictionaryKey("CFBundleShortVersionString").is_null());
}

} // namespace
