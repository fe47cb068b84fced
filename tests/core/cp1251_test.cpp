/*
 * Checks the conversion between Windows-1251 and UTF-8 in both directions, the error raised for
 * text that cannot be converted, and lower-casing of single-byte text. The table is tested by a
 * round trip over the 256 byte values, by comparison with the system's iconv, and against bytes
 * written out by hand. The error tests look at the offending character and the Russian message as
 * well as at the exception type. The tests share no state and can run in any order.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/errors.h"

namespace kvelta {
namespace {

std::string AllBytes() {
    std::string all;
    // The counter is an int because a char never reaches 256 and the loop would not end. Byte 0 is
    // part of the string, so it must be handled as a std::string and not as a C string.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    return all;
}

TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    const std::string all = AllBytes();
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
    // The one byte without a character keeps its code point.
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xC2\x98");
}

// The system's own converter is an independent witness of the table.
TEST(Cp1251, TableAgreesWithTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP1251 converter on this system";
    for (int b = 0; b < 256; ++b) {
        // Windows-1251 assigns no character to this byte, so the system converter may refuse it;
        // the round-trip test covers it instead.
        if (b == 0x98) continue;
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        // iconv moves the pointers and lowers the counts. A two-byte result leaves outLeft at 6,
        // and 8 - 6 gives the length to compare.
        std::size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1))
            << "byte " << b;
        EXPECT_EQ(Cp1251ToUtf8(std::string(1, static_cast<char>(b))),
                  std::string(out, sizeof out - outLeft))
            << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Cp1251, RussianTextRoundTrips) {
    const std::string utf8 = "Квелта: «Ёлка» — №5, €10, Ґ Ї І Ў";
    const std::string cp = Utf8ToCp1251(utf8);
    EXPECT_EQ(cp.substr(0, 6), "\xCA\xE2\xE5\xEB\xF2\xE0");
    EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
}

TEST(Cp1251, UnencodableCharacterIsNamedNotReplaced) {
    try {
        (void)Utf8ToCp1251("x²");
        FAIL() << "no error";
    } catch (const EEncodingError& e) {
        EXPECT_EQ(e.Character(), U'\u00B2');
        EXPECT_STREQ(e.what(), "Символ «²» (U+00B2) нельзя сохранить в кодировке Windows-1251");
    }
    try {
        (void)Utf8ToCp1251("ok 😀");
        FAIL() << "no error";
    } catch (const EEncodingError& e) {
        EXPECT_EQ(e.Character(), U'\U0001F600');
        EXPECT_NE(std::string(e.what()).find("U+1F600"), std::string::npos);
    }
    // The first offender in text order is returned: ½ stands before ², so it is U+00BD.
    EXPECT_EQ(FirstUnencodable("абв ½ ²"), U'\u00BD');
    EXPECT_EQ(FirstUnencodable("абв"), std::nullopt);
    // Invisible characters are named by their code alone.
    EXPECT_EQ(DescribeCharacter(U'\u2028'), "(U+2028)");
}

TEST(Cp1251, MalformedUtf8IsAnError) {
    // In order: a byte that never occurs in UTF-8, an overlong slash, the surrogate U+D800,
    // sequences cut short after one and two bytes, and U+110000, just past the last code point.
    for (const char* bad :
         {"\xFF", "a\xC0\xAF", "\xED\xA0\x80", "\xD0", "\xE2\x82", "\xF4\x90\x80\x80"})
        EXPECT_THROW((void)Utf8ToCp1251(bad), EEncodingError) << bad;
}

TEST(Cp1251, LowerCaseCoversAsciiAndEveryCyrillicCapital) {
    const std::string upper = Utf8ToCp1251("ABCXYZ АБВЖЭЮЯ Ё ЂЃЉЊЌЋЏ ЎЈҐЄЇІЅ");
    const std::string lower = Utf8ToCp1251("abcxyz абвжэюя ё ђѓљњќћџ ўјґєїіѕ");
    EXPECT_EQ(Cp1251LowerCase(upper), lower);
    // Lower-casing twice must change nothing more.
    EXPECT_EQ(Cp1251LowerCase(lower), lower);
    // Everything that is not a capital letter stays.
    const std::string others = Utf8ToCp1251("0129 ,.;[]{} «»№€—§©µ·") + "\x98";
    EXPECT_EQ(Cp1251LowerCase(others), others);
    EXPECT_EQ(Cp1251ToLower('\xC0'), '\xE0');
}

}  // namespace
}  // namespace kvelta
