// The scrambled player store.

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "store/PlayerValues.h"

#include <gtest/gtest.h>

#include <set>

namespace cs {
namespace {

// Each test builds its own fixture, so it starts from an empty in-memory store. The PlayerValues
// calls are static and take no store, so they reach it through the preferences set on the engine;
// the tests use prefs directly to see or plant raw stored text.
class PlayerValuesTest : public ::testing::Test {
protected:
    PlayerValuesTest() : prefs(makeMemoryPreferences()) { engine.setPreferences(prefs.get()); }
    Engine engine;
    std::unique_ptr<Preferences> prefs;
};

TEST_F(PlayerValuesTest, ScrambledKeysAndValuesDifferInEveryCharacter) {
    PlayerValues::setValue("PLAYERMONEY", "25000");
    EXPECT_EQ(PlayerValues::getValue("PLAYERMONEY"), "25000");
    ASSERT_EQ(prefs->keyCount(), 1u);
    // Scrambling the plain key gives the name the value is stored under, and getString then
    // returns the text still scrambled. The sizes are asserted first because the loops below index
    // 11 and 5 characters.
    std::string storedKey = PlayerValues::scramble("PLAYERMONEY");
    std::string storedValue = prefs->getString(storedKey);
    ASSERT_EQ(storedKey.size(), 11u);
    ASSERT_EQ(storedValue.size(), 5u);
    for (std::size_t i = 0; i < 11; ++i) EXPECT_NE(storedKey[i], "PLAYERMONEY"[i]) << i;
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NE(storedValue[i], "25000"[i]) << i;
    EXPECT_FALSE(prefs->hasKey("PLAYERMONEY"));
}

TEST_F(PlayerValuesTest, TableIsOneToOneWithoutFixedPoints) {
    const std::string all = ",-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_{|}";
    std::string s = PlayerValues::scramble(all);
    // A set drops duplicates, so if two of the 43 characters shared an image it would hold at most
    // 42, and unscramble could not tell them apart.
    std::set<char> images(s.begin(), s.end());
    EXPECT_EQ(images.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_NE(s[i], all[i]) << all[i];
    EXPECT_EQ(PlayerValues::unscramble(s), all);
}

TEST_F(PlayerValuesTest, PerCarElements) {
    PlayerValues::replaceElementInDataSet("AE86", "ENGINE", "2");
    EXPECT_EQ(PlayerValues::getValue("AE86_ENGINE"), "2");
    // The stored key is the car code, an underscore and the element. The same stored text "2"
    // comes back as a number here and as text from paintInDataSet.
    EXPECT_EQ(PlayerValues::elementInDataSet("AE86", "ENGINE"), 2);
    EXPECT_EQ(PlayerValues::paintInDataSet("AE86", "ENGINE"), "2");
    EXPECT_FALSE(PlayerValues::isCarBought("S15"));
    PlayerValues::addCar("S15");
    EXPECT_TRUE(PlayerValues::isCarBought("S15"));
}

TEST_F(PlayerValuesTest, FailuresWriteNothing) {
    // Lower-case letters and spaces are outside the table, in a value or a key.
    EXPECT_THROW(PlayerValues::setValue("HAVEFILE", "true"), MissingEntryError);
    // The value is valid here and only the key is bad, the reverse of the case above. A count of 0
    // after both shows that neither failure leaves a partial entry.
    EXPECT_THROW(PlayerValues::setValue("bad key", "1"), MissingEntryError);
    EXPECT_EQ(prefs->keyCount(), 0u);
    EXPECT_THROW(PlayerValues::getValue("lower"), MissingEntryError);
    // A stored value with a character the decode table lacks.
    prefs->setString(PlayerValues::scramble("PLAYERMONEY"), "abc");
    EXPECT_THROW(PlayerValues::getValue("PLAYERMONEY"), MissingEntryError);
}

TEST_F(PlayerValuesTest, AbsentAndNonNumericValues) {
    EXPECT_EQ(PlayerValues::getValue("NEVERWRITTEN"), "");
    // An absent key reads as empty text, which is not a number, so numeric reads throw rather than
    // return 0.
    EXPECT_THROW(PlayerValues::elementInDataSet("AE86", "ENGINE"), FormatError);
    EXPECT_THROW(PlayerValues::playerMoney(), FormatError);
    // Digits and dots are all in the scramble table, so the write succeeds and the failure comes
    // only when the text is read as a number.
    PlayerValues::setValue("PLAYERMONEY", "1.1.1");
    EXPECT_THROW(PlayerValues::playerMoney(), FormatError);
}

TEST_F(PlayerValuesTest, MoneyArithmetic) {
    struct Case { const char* start; int32_t spend, earn; const char* stored; };
    const Case cases[] = {
        {"200", 300, 0, "-100"},                // no lower bound
        {"25000", 0, 0, "25000"},               // earning 0 rewrites the same text
        {"2147483647", 0, 1, "-2147483648"},    // 32-bit arithmetic wraps
        {"-2147483648", 1, 0, "2147483647"},
        {"-5", 0, 10, "5"},
    };
    for (const Case& c : cases) {
        PlayerValues::setValue("PLAYERMONEY", c.start);
        if (c.spend) PlayerValues::spendMoney(c.spend);
        // Runs even for 0, which is how the second case covers the rewrite. In the first, 200 -
        // 300 stores -100 and earning 0 must leave it unchanged.
        PlayerValues::earnMoney(c.earn);
        EXPECT_EQ(PlayerValues::getValue("PLAYERMONEY"), c.stored) << c.start;
        EXPECT_EQ(PlayerValues::playerMoney(), std::stoi(c.stored)) << c.start;
    }
}

// A sign and surrounding spaces are accepted, but the whole text must be one 32-bit integer.
// Unlike the money arithmetic, which wraps, 2147483648 is refused here.
TEST(ParseDecimalTest, AcceptsTheIntegerFormOnly) {
    struct Case { const char* text; bool ok; int32_t value; };
    const Case cases[] = {
        {"0", true, 0}, {"-100", true, -100}, {"+7", true, 7}, {" 12 ", true, 12},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"", false, 0},
        {"-", false, 0}, {"1.5", false, 0}, {"12a", false, 0}, {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
        } else {
            EXPECT_THROW(parseDecimal(c.text), FormatError) << c.text;
        }
    }
}

}  // namespace
}  // namespace cs
