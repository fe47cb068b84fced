#include "platform/private_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp1251.h"

namespace kvelta {
namespace {

// A hand-edited file: a comment before the first section, blank lines, keys
// with blanks around "=", a foreign section and a stray line without "=".
const std::string kSample =
    "; made by hand\r\n"
    "[Main]\r\n"
    "Title=Old\r\n"
    "  Spaced  =  value with blanks  \r\n"
    "stray line\r\n"
    "\r\n"
    "[Foreign]\r\n"
    "x=1\r\n"
    ";y=2\r\n"
    "\r\n"
    "\r\n"
    "[Last]\r\n"
    "k=v\r\n";

TEST(PrivateProfile, UntouchedFileSerializesToTheSameBytes) {
    EXPECT_EQ(TPrivateProfile::Parse(kSample).Serialize(), kSample);
    EXPECT_EQ(TPrivateProfile::Parse(kSample).LineCount(), 13u);
    EXPECT_EQ(TPrivateProfile::Parse("").Serialize(), "");
}

TEST(PrivateProfile, AnyLineEndBecomesCrLf) {
    EXPECT_EQ(TPrivateProfile::Parse("[a]\nx=1\ry=2\r\n\n\rlast").Serialize(),
              "[a]\r\nx=1\r\ny=2\r\n\r\n\r\nlast\r\n");
}

TEST(PrivateProfile, LookupIsCaseInsensitiveAndTheFirstMatchWins) {
    const auto p =
        TPrivateProfile::Parse("[Main]\nKey=first\nKEY=second\n[MAIN]\nKey=other\nOnlyHere=1\n" +
                               Utf8ToCp1251("[Раздел]\nКлюч=да\n"));
    EXPECT_EQ(p.ReadString("main", "key", "-"), "first");
    // Only the first section of a name is looked at.
    EXPECT_EQ(p.ReadString("Main", "OnlyHere", "-"), "-");
    EXPECT_EQ(p.ReadString(Utf8ToCp1251("РАЗДЕЛ"), Utf8ToCp1251("ключ"), "-"), Utf8ToCp1251("да"));
    EXPECT_TRUE(p.HasSection("MAIN"));
    EXPECT_EQ(p.KeyCount("main"), 2u);
    EXPECT_EQ(p.KeyCount("missing"), 0u);
    EXPECT_FALSE(p.RawValue("main", "missing"));
    EXPECT_FALSE(p.RawValue("missing", "key"));
}

TEST(PrivateProfile, FirstMatchWinsInBigSectionsToo) {
    std::string bytes = "[Big]\n";
    for (int i = 0; i < 100; ++i) bytes += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    bytes += "K5=again\n";
    auto p = TPrivateProfile::Parse(bytes);
    EXPECT_EQ(p.ReadString("big", "k5", "-"), "5");
    p.WriteString("BIG", "K5", "new");
    p.WriteString("big", "k100", "100");
    EXPECT_EQ(p.ReadString("big", "k5", "-"), "new");
    EXPECT_EQ(p.ReadString("big", "k100", "-"), "100");
    const std::string out = p.Serialize();
    EXPECT_NE(out.find("\r\nk5=new\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\nK5=again\r\nk100=100\r\n"), std::string::npos);
    std::vector<std::string> keys;
    p.ForEachKey("Big", [&](std::string_view key, std::string_view) { keys.emplace_back(key); });
    ASSERT_EQ(keys.size(), 102u);
    EXPECT_EQ(keys[100], "K5");
}

TEST(PrivateProfile, ClassicReadRules) {
    const std::string longValue(5000, 'a');
    const auto p = TPrivateProfile::Parse(kSample +
                                          "[R]\n"
                                          "dq=  \"quoted\"  \n"
                                          "sq='single'\n"
                                          "mixed=\"a'\n"
                                          "lone=\"\n"
                                          "inner=a \"b\" c\n"
                                          "eq=a=b\n"
                                          "empty=\n"
                                          "long=" +
                                          longValue + "\n");
    EXPECT_EQ(p.ReadString("Main", "Spaced", "-"), "value with blanks");
    EXPECT_EQ(*p.RawValue("Main", "Spaced"), "  value with blanks  ");
    EXPECT_EQ(p.ReadString("R", "dq", "-"), "quoted");
    EXPECT_EQ(p.ReadString("R", "sq", "-"), "single");
    EXPECT_EQ(p.ReadString("R", "mixed", "-"), "\"a'");
    EXPECT_EQ(p.ReadString("R", "lone", "-"), "\"");
    EXPECT_EQ(p.ReadString("R", "inner", "-"), "a \"b\" c");
    EXPECT_EQ(p.ReadString("R", "eq", "-"), "a=b");
    EXPECT_EQ(p.ReadString("R", "empty", "-"), "");
    EXPECT_EQ(p.ReadString("R", "long", "-"), longValue.substr(0, 2047));
    EXPECT_EQ(p.ReadString("R", "missing", "default"), "default");
    // Comments and lines without "=" are no keys.
    EXPECT_EQ(p.ReadString("Foreign", ";y", "-"), "-");
    EXPECT_EQ(p.ReadString("Main", "stray line", "-"), "-");
}

TEST(PrivateProfile, WritesReplaceInPlaceAndAppendBehindTheLastLine) {
    auto p = TPrivateProfile::Parse(kSample);
    p.WriteString("MAIN", "title", "New");  // in place, the key keeps its spelling
    p.WriteString("Main", "Spaced", "v");   // what stands before "=" stays
    p.WriteString("Main", "Added", "1");    // behind "stray line", before the blank line
    p.WriteString("Foreign", "z", "3");     // behind the comment, before two blank lines
    p.WriteString("New", "a", "b");         // a new section at the end
    p.WriteString("new", "c", "d");
    EXPECT_EQ(p.Serialize(),
              "; made by hand\r\n"
              "[Main]\r\n"
              "Title=New\r\n"
              "  Spaced  =v\r\n"
              "stray line\r\n"
              "Added=1\r\n"
              "\r\n"
              "[Foreign]\r\n"
              "x=1\r\n"
              ";y=2\r\n"
              "z=3\r\n"
              "\r\n"
              "\r\n"
              "[Last]\r\n"
              "k=v\r\n"
              "[New]\r\n"
              "a=b\r\n"
              "c=d\r\n");
    EXPECT_EQ(p.ReadString("main", "TITLE", "-"), "New");
    EXPECT_EQ(p.ReadString("new", "C", "-"), "d");
}

TEST(PrivateProfile, KeyIntoASectionOfOnlyBlankLinesComesFirst) {
    auto p = TPrivateProfile::Parse("[A]\n\n\n[B]\nx=1\n");
    p.WriteString("A", "k", "v");
    EXPECT_EQ(p.Serialize(), "[A]\r\nk=v\r\n\r\n\r\n[B]\r\nx=1\r\n");
}

TEST(PrivateProfile, EraseRemovesTheFirstSectionOfTheName) {
    auto p = TPrivateProfile::Parse("[A]\nx=1\n\n[b]\ny=2\n[a]\nz=3\n");
    p.EraseSection("missing");
    EXPECT_EQ(p.Serialize(), "[A]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n[a]\r\nz=3\r\n");
    p.EraseSection("a");
    EXPECT_EQ(p.Serialize(), "[b]\r\ny=2\r\n[a]\r\nz=3\r\n");
    EXPECT_EQ(p.LineCount(), 4u);
    // The next section of that name is now the one that is read and written.
    EXPECT_EQ(p.ReadString("A", "z", "-"), "3");
    EXPECT_EQ(p.ReadString("A", "x", "-"), "-");
    p.WriteString("A", "w", "4");
    p.EraseSection("A");
    EXPECT_FALSE(p.HasSection("a"));
    // Writing into an erased section makes it anew at the end.
    p.WriteString("B", "y", "5");
    p.WriteString("A", "x", "6");
    EXPECT_EQ(p.Serialize(), "[b]\r\ny=5\r\n[A]\r\nx=6\r\n");
}

// Sections repeating an earlier name are kept as they are, in their places,
// and each becomes the one read and written once those before it are erased.
TEST(PrivateProfile, RepeatedSectionsWaitBehindTheFirst) {
    auto p = TPrivateProfile::Parse("[a]\nk=1\n\n[A]\n[b]\nx=1\n[a]\nk=2\n[ a ]\nk=3\n[c]\n");
    EXPECT_EQ(p.LineCount(), 11u);
    EXPECT_EQ(p.KeyCount("a"), 1u);
    p.WriteString("a", "n", "new");
    p.WriteString("b", "y", "2");
    EXPECT_EQ(
        p.Serialize(),
        "[a]\r\nk=1\r\nn=new\r\n\r\n[A]\r\n[b]\r\nx=1\r\ny=2\r\n[a]\r\nk=2\r\n[ a ]\r\nk=3\r\n"
        "[c]\r\n");
    p.EraseSection("a");  // the empty [A] is next
    EXPECT_TRUE(p.HasSection("a"));
    EXPECT_EQ(p.ReadString("a", "k", "-"), "-");
    p.EraseSection("a");
    EXPECT_EQ(p.ReadString("a", "k", "-"), "2");
    EXPECT_EQ(p.ReadString("b", "y", "-"), "2");
    p.WriteString("a", "k", "two");
    p.EraseSection("b");
    EXPECT_EQ(p.Serialize(), "[a]\r\nk=two\r\n[ a ]\r\nk=3\r\n[c]\r\n");
    EXPECT_EQ(p.LineCount(), 5u);
    p.EraseSection("a");
    EXPECT_EQ(p.ReadString("a", "k", "-"), "3");
    p.EraseSection("a");
    EXPECT_FALSE(p.HasSection("a"));
    EXPECT_EQ(p.Serialize(), "[c]\r\n");
}

TEST(PrivateProfile, EmptyProfileBuildsAFile) {
    TPrivateProfile p;
    p.WriteString("S", "a", "1");
    p.EraseSection("S");
    p.WriteString("T", "b", "2");
    p.WriteString("S", "c", "3");
    EXPECT_EQ(p.Serialize(), "[T]\r\nb=2\r\n[S]\r\nc=3\r\n");
}

TEST(PrivateProfile, CopiesAreIndependent) {
    auto p = TPrivateProfile::Parse(kSample);
    TPrivateProfile copy = p;
    copy.WriteString("Main", "Title", "Copy");
    EXPECT_EQ(p.ReadString("Main", "Title", "-"), "Old");
    EXPECT_EQ(copy.ReadString("Main", "Title", "-"), "Copy");
    TPrivateProfile moved = std::move(copy);
    EXPECT_EQ(moved.ReadString("Main", "Title", "-"), "Copy");
}

TEST(PrivateProfile, NulBytesAndBinaryJunkAreJustText) {
    const std::string withNul("[S]\nk=a\0b\n\0\0\n", 13);
    const auto p = TPrivateProfile::Parse(withNul);
    EXPECT_EQ(*p.RawValue("S", "k"), std::string_view("a\0b", 3));
    EXPECT_EQ(p.Serialize(), std::string("[S]\r\nk=a\0b\r\n\0\0\r\n", 16));

    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::string junk(20000, '\0');
        for (char& c : junk) c = static_cast<char>(rng() % 8 == 0 ? "[]=\r\n; "[rng() % 7] : rng());
        auto profile = TPrivateProfile::Parse(junk);
        profile.WriteString("S", "k", "v");
        profile.EraseSection("S");
        const std::string once = profile.Serialize();
        // Serialized bytes parse to themselves.
        EXPECT_EQ(TPrivateProfile::Parse(once).Serialize(), once);
    }
}

TEST(PrivateProfile, HundredMegabyteLine) {
    const std::size_t size = 100u << 20;
    std::string bytes = "[S]\nk=";
    bytes.resize(bytes.size() + size, 'v');
    bytes += "\nafter=1\n";
    const auto p = TPrivateProfile::Parse(std::move(bytes));
    EXPECT_EQ(p.RawValue("S", "k")->size(), size);
    EXPECT_EQ(p.ReadString("S", "k", "").size(), TPrivateProfile::MaxReadLength);
    EXPECT_EQ(p.ReadString("S", "after", ""), "1");
}

TEST(PrivateProfile, RunsOfForeignLinesKeepEveryLine) {
    // A million blank lines inside a section, then stray text lines: the new
    // key goes behind the last text line, and every line comes back.
    const std::size_t blanks = 1000000;
    std::string bytes = "[S]\nk=v\n";
    bytes.resize(bytes.size() + blanks, '\n');
    bytes += "text one\r\ntext two\r\n \t \n\n[T]\n";
    auto p = TPrivateProfile::Parse(std::move(bytes));
    EXPECT_EQ(p.LineCount(), blanks + 7);
    p.WriteString("S", "j", "w");
    const std::string out = p.Serialize();
    std::string expected = "[S]\r\nk=v\r\n";
    for (std::size_t i = 0; i < blanks; ++i) expected += "\r\n";
    expected += "text one\r\ntext two\r\nj=w\r\n \t \r\n\r\n[T]\r\n";
    EXPECT_EQ(out, expected);
}

// A reader that names its sections keeps the others as text: the same bytes
// come out, writes and erasures land where they would without the filter,
// and a lookup of a section left out is refused rather than answered wrong.
TEST(PrivateProfile, SectionsLeftOutByTheReaderAreCarriedAsText) {
    const std::string bytes =
        "; head\n[x1]\nk=1\r[Keep]\nk=first\n\n[x2]\r\n[x1]\nj=2\n[KEEP]\nk=second\n[x3]\nz=3";
    const auto wanted = TPrivateProfile::OnlySection("keep");
    auto all = TPrivateProfile::Parse(bytes);
    auto some = TPrivateProfile::Parse(bytes, wanted);
    EXPECT_EQ(some.Serialize(), all.Serialize());
    EXPECT_EQ(some.LineCount(), all.LineCount());
    EXPECT_EQ(some.ReadString("Keep", "k", "-"), "first");
    EXPECT_THROW((void)some.HasSection("x1"), std::logic_error);
    EXPECT_THROW(some.WriteString("x3", "z", "4"), std::logic_error);

    for (auto* p : {&all, &some}) {
        p->WriteString("keep", "n", "new");
        p->WriteString("keep", "k", "changed");
    }
    EXPECT_EQ(some.Serialize(), all.Serialize());
    // The next [Keep] lies behind sections left out, and takes the place of the first.
    for (auto* p : {&all, &some}) p->EraseSection("KEEP");
    EXPECT_EQ(some.ReadString("keep", "k", "-"), "second");
    for (auto* p : {&all, &some}) p->WriteString("keep", "k", "third");
    EXPECT_EQ(some.Serialize(), all.Serialize());

    const TPrivateProfile copy = some;
    EXPECT_EQ(copy.ReadString("keep", "k", "-"), "third");
    EXPECT_THROW((void)copy.KeyCount("x2"), std::logic_error);
    // Nothing but text: a file of junk sections is one record.
    std::string junk;
    for (int i = 0; i < 1000; ++i) junk += "[s" + std::to_string(i) + "]\nk=v\n";
    auto empty = TPrivateProfile::Parse(junk, wanted);
    EXPECT_FALSE(empty.HasSection("keep"));
    empty.WriteString("keep", "a", "1");
    EXPECT_EQ(empty.Serialize(), TPrivateProfile::Parse(junk).Serialize() + "[keep]\r\na=1\r\n");
}

// Lines of a section read as one run until lookups pay for an index; before
// and after the index every read and write agrees with a plain list of
// lines where the first key of a name (in any letter case) wins, and the
// comments, stray text and blank lines between keys stay where they were.
TEST(PrivateProfile, RunsOfKeyLinesAgreeWithAPlainListUnderManyLookups) {
    struct TPlainLine {
        std::string Key, Prefix, Value;  // Prefix: the line up to its "="; no Key: another line
    };
    for (const int keys : {3, 40, 400}) {
        std::mt19937 rng(static_cast<unsigned>(keys));
        std::vector<TPlainLine> plain;
        std::string bytes = "[Other]\na=1\n[S]\n";
        for (int i = 0; i < keys; ++i) {
            if (const unsigned other = rng() % 8; other < 3) {
                const std::string text = other == 0 ? "; note" : other == 1 ? "" : "stray";
                bytes += text + (rng() % 2 ? "\n" : "\r\n");
                plain.push_back({"", text, ""});
            }
            std::string key =
                (rng() % 2 ? "k" : "K") + std::to_string(rng() % (keys + keys / 4 + 1));
            std::string prefix = rng() % 3 == 0 ? "  " + key + " =" : key + "=";
            std::string value = std::to_string(i);
            bytes += prefix + value + (rng() % 2 ? "\n" : "\r\n");
            plain.push_back({key, prefix, value});
        }
        bytes += "[T]\nb=2\n";
        auto p = TPrivateProfile::Parse(bytes);
        const auto find = [&](const std::string& key) {
            return std::find_if(plain.begin(), plain.end(), [&](const TPlainLine& line) {
                return !line.Key.empty() &&
                       std::equal(
                           line.Key.begin(), line.Key.end(), key.begin(), key.end(),
                           [](char x, char y) { return std::tolower(x) == std::tolower(y); });
            });
        };
        for (int op = 0; op < 40 * keys + 200; ++op) {
            const std::string key = "k" + std::to_string(rng() % (keys + keys / 2 + 1));
            const auto it = find(key);
            if (rng() % 3 == 0) {
                const std::string value = "w" + std::to_string(op);
                p.WriteString("s", key, value);
                if (it == plain.end())
                    plain.push_back({key, key + "=", value});
                else
                    it->Value = value;
            } else {
                const auto raw = p.RawValue("S", key);
                ASSERT_EQ(raw.has_value(), it != plain.end()) << keys << " " << key;
                if (raw) {
                    EXPECT_EQ(TPrivateProfile::ClassicValue(*raw), it->Value) << key;
                }
            }
        }
        std::vector<TPlainLine> keyLines;
        std::copy_if(plain.begin(), plain.end(), std::back_inserter(keyLines),
                     [](const TPlainLine& line) { return !line.Key.empty(); });
        EXPECT_EQ(p.KeyCount("s"), keyLines.size());
        std::size_t at = 0;
        p.ForEachKey("S", [&](std::string_view key, std::string_view value) {
            ASSERT_LT(at, keyLines.size());
            EXPECT_EQ(key, keyLines[at].Key);
            EXPECT_EQ(TPrivateProfile::ClassicValue(value), keyLines[at].Value);
            ++at;
        });
        EXPECT_EQ(at, keyLines.size());
        std::string expected = "[Other]\r\na=1\r\n[S]\r\n";
        for (const TPlainLine& line : plain) expected += line.Prefix + line.Value + "\r\n";
        expected += "[T]\r\nb=2\r\n";
        EXPECT_EQ(p.Serialize(), expected) << keys;
    }
}

}  // namespace
}  // namespace kvelta
