#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace kvelta {
namespace {

TEST(NumberText, FloatToStrGeneralFormat) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {1.0, "1"},
        {0.5, "0,5"},
        {-3.25, "-3,25"},
        {100.0, "100"},
        {static_cast<double>(0.1f), "0,100000001490116"},
        {1.0 / 3.0, "0,333333333333333"},
        {2.0 / 3.0, "0,666666666666667"},
        {0.00001, "0,00001"},
        {0.00001234, "0,00001234"},
        {0.000001, "1E-6"},
        {-2.5e-7, "-2,5E-7"},
        {1.5e20, "1,5E20"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},  // rounds to 16 integer digits
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, ','), c.text) << c.value;
    EXPECT_EQ(FloatToStr(0.5, '.'), "0.5");
    EXPECT_EQ(FloatToStr(1.5e20, '.'), "1.5E20");
}

TEST(NumberText, WrittenWeightsReadBackToTheSameFloat) {
    for (float w : {0.1f, 0.2f, 0.7f, 1.0f / 3.0f, 3.14159f, 1e-6f, 7e-12f, 123456.7f, 3.4e38f,
                    -0.3f, 1.17549435e-38f}) {
        const std::string text = FloatToStr(static_cast<double>(w), ',');
        EXPECT_EQ(static_cast<float>(StrToFloat(text, ',')), w) << text;
    }
}

TEST(NumberText, StrToIntIsStrictDecimalWithin32Bits) {
    EXPECT_EQ(StrToInt("0"), 0);
    EXPECT_EQ(StrToInt("-5"), -5);
    EXPECT_EQ(StrToInt("+7"), 7);
    EXPECT_EQ(StrToInt("007"), 7);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", "-", " 1", "1 ", "2147483648", "-2147483649",
                            "99999999999999999999", "1.0", "0x10", "1e3", "abc"})
        EXPECT_THROW((void)StrToInt(bad), EConvertError) << bad;
    try {
        (void)StrToInt("");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
    try {
        (void)StrToInt("\xE4\xE2\xE0");  // "два" in Windows-1251
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'два' is not a valid integer value");
    }
}

TEST(NumberText, StrToFloatTakesOnlyTheGivenSeparator) {
    EXPECT_EQ(StrToFloat(" 0,5 ", ','), 0.5);
    EXPECT_EQ(StrToFloat("-1,5E3", ','), -1500.0);
    EXPECT_EQ(StrToFloat("2e-2", ','), 0.02);
    EXPECT_EQ(StrToFloat(",5", ','), 0.5);
    EXPECT_EQ(StrToFloat("5,", ','), 5.0);
    EXPECT_EQ(StrToFloat("1E-400", ','), 0.0);  // underflow reads as the nearest value
    EXPECT_EQ(StrToFloat("0.5", '.'), 0.5);
    for (const char* bad : {"0.5", "", ",", "1,2,3", "E5", "1E", "1E+", "abc", "1e400", "nan",
                            "inf", "1 000", "0x1p3"})
        EXPECT_THROW((void)StrToFloat(bad, ','), EConvertError) << bad;
    try {
        (void)StrToFloat("0,5", '.');
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'0,5' is not a valid floating point value");
    }
}

TEST(NumberText, AnySeparatorAcceptsCommaOrPoint) {
    EXPECT_EQ(StrToFloatAnySeparator("0,5"), 0.5);
    EXPECT_EQ(StrToFloatAnySeparator("0.5"), 0.5);
    EXPECT_EQ(StrToFloatAnySeparator("12"), 12.0);
    EXPECT_THROW((void)StrToFloatAnySeparator("1,5.2"), EConvertError);
    EXPECT_THROW((void)StrToFloatAnySeparator("1.5.2"), EConvertError);
}

// The windows set the user's locale for the whole process; conversions must
// not follow it.
TEST(NumberText, ProcessLocaleDoesNotChangeConversions) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* set = nullptr;
    for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
        if ((set = std::setlocale(LC_NUMERIC, name)) != nullptr) break;
    if (set == nullptr) GTEST_SKIP() << "no comma locale installed";
    EXPECT_EQ(FloatToStr(0.5, '.'), "0.5");
    EXPECT_EQ(StrToFloat("0.25", '.'), 0.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace kvelta
