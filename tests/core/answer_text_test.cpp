#include "model/answer_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvelta {
namespace {

// Windows-1251 bytes of the Cyrillic letters used below.
const std::string CyrBe = "\xC1";  // «Б»
const std::string CyrA = "\xE0";   // «а»

struct TextCase {
    std::string Input;
    std::string Expected;
};

TEST(AnswerText, SortCharsOrdersBySignedCode) {
    const TextCase cases[] = {
        {"", ""},
        {"312", "123"},
        {"b1" + CyrBe + CyrA, CyrBe + CyrA + "1b"},  // Cyrillic before ASCII
        {"baab", "aabb"},                            // repeats stay
        {"Ba", "Ba"},                                // capitals before small letters
        {std::string("\xFF\x80\x7F\x01", 4), std::string("\x80\xFF\x01\x7F", 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(SortChars(c.Input), c.Expected) << c.Input;
}

TEST(AnswerText, StripSpacesAndCommas) {
    const TextCase cases[] = {
        {" 1, 2 ,3 ", "123"},
        {",,1", "1"},
        {" , ", ""},
        {"", ""},
        {"\t a b \r\n", "ab"},       // control characters at the ends are trimmed
        {"a\tb\r\nc", "a\tb\r\nc"},  // but stay inside
        {"3,1,2", "312"},
        {CyrA + ", " + CyrBe, CyrA + CyrBe},
    };
    for (const auto& c : cases) EXPECT_EQ(StripSpacesAndCommas(c.Input), c.Expected) << c.Input;
}

TEST(AnswerText, TrimRemovesBlanksAndControlsAtTheEndsOnly) {
    const TextCase cases[] = {
        {"  a b  ", "a b"},
        {"\x01\t\r\nx\x1F", "x"},
        {"   ", ""},
        {"\xA0x\xA0", "\xA0x\xA0"},  // the no-break space (160) is a character
    };
    for (const auto& c : cases) EXPECT_EQ(Trim(c.Input), c.Expected);
}

TEST(AnswerText, CutFieldTakesFieldsOneByOne) {
    struct Case {
        std::string Text;
        std::vector<std::string> Fields;  // results of successive cuts
        std::string Rest;                 // what is left after the last one
    };
    const Case cases[] = {
        {"a;b;", {"a", "b", ""}, ""}, {"abc", {"abc"}, ""},     {"", {"", ""}, ""},
        {";x", {"", "x"}, ""},        {"a;;b", {"a", ""}, "b"}, {"ab;cd;ef", {"ab"}, "cd;ef"},
    };
    for (const auto& c : cases) {
        std::string text = c.Text;
        for (const auto& field : c.Fields) EXPECT_EQ(CutField(text, ';'), field) << c.Text;
        EXPECT_EQ(text, c.Rest) << c.Text;
    }
}

}  // namespace
}  // namespace kvelta
