/*
 * Turns a package into ordered JSON and back for the command-line tool. PacketToJson copies the
 * fields out and converts Windows-1251 text to UTF-8; PacketFromJson goes the other way, checking
 * key names, types and ranges as it goes. On the way in, a path such as Questions[2].Answers[0]
 * (counted from 0) travels down with the value, and the first problem throws EPacketJsonError with
 * that path, so a caller gets a whole packet or none. The lengths of the arrays decide Number and
 * Count; the keys of those names are only compared with them.
 */
#include "tool/packet_json.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/cp1251.h"

namespace kvelta {
namespace {

TPacketJson TextToJson(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// Marked noreturn because callers such as TextFromJson end in a call to it without returning a
// value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw EPacketJsonError(where + ": " + what);
}

// The words fit after "must be ..., not ", article included. The number types share the default
// branch; IntegerFromJson tells fractions apart itself before it asks here.
const char* TypeName(const TPacketJson& value) {
    switch (value.type()) {
        case TPacketJson::value_t::null:
            return "null";
        case TPacketJson::value_t::object:
            return "an object";
        case TPacketJson::value_t::array:
            return "an array";
        case TPacketJson::value_t::string:
            return "a string";
        case TPacketJson::value_t::boolean:
            return "a boolean";
        case TPacketJson::value_t::binary:
            return "binary data";
        case TPacketJson::value_t::discarded:
            return "nothing";
        default:
            return "a number";
    }
}

// Stops a misspelt key, which Find would otherwise take for an absent one: "Wieght" ends the
// import instead of quietly leaving the weight at its default. An empty `where` stands for the top
// level. Callers test is_object first, since items() would walk an array too.
void RequireKnownKeys(const TPacketJson& object, const std::string& where,
                      std::initializer_list<std::string_view> known) {
    for (const auto& [key, value] : object.items()) {
        bool found = false;
        for (std::string_view k : known) found = found || key == k;
        if (!found)
            Fail(where.empty() ? std::string("top level") : where, "unknown key \"" + key + "\"");
    }
}

// "Questions[0]" and "Weight" give "Questions[0].Weight"; at the top level the key stands alone,
// without a leading dot.
std::string Join(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

// A value of another type and a character outside Windows-1251 both end as EPacketJsonError with
// the place; the converter sees only the text and could not say which field it came from.
std::string TextFromJson(const TPacketJson& value, const std::string& where) {
    if (!value.is_string()) Fail(where, std::string("must be a string, not ") + TypeName(value));
    try {
        return Utf8ToCp1251(value.get_ref<const std::string&>());
    } catch (const EEncodingError& e) {
        Fail(where, e.what());
    }
}

// Both bounds are inclusive. The JSON library keeps a parsed number without a minus sign as
// unsigned and one with it as signed, hence the two branches below. 3.0 counts as a float there
// and is refused, although its value is whole.
std::int64_t IntegerFromJson(const TPacketJson& value, const std::string& where, std::int64_t low,
                             std::int64_t high) {
    if (!value.is_number_integer())
        Fail(where, std::string("must be an integer, not ") +
                        (value.is_number_float() ? "a fraction" : TypeName(value)));
    bool inRange;
    std::int64_t result = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // Compared before the cast, because 18446744073709551615 would become -1 as a signed
        // number. `low` needs no test in this branch: every caller passes zero or less.
        inRange = u <= static_cast<std::uint64_t>(high);
        result = static_cast<std::int64_t>(u);
    } else {
        result = value.get<std::int64_t>();
        inRange = result >= low && result <= high;
    }
    if (!inRange)
        Fail(where, value.dump() + " is out of range (" + std::to_string(low) + " to " +
                        std::to_string(high) + ")");
    return result;
}

float WeightFromJson(const TPacketJson& value, const std::string& where) {
    if (!value.is_number()) Fail(where, std::string("must be a number, not ") + TypeName(value));
    const double d = value.get<double>();
    // A weight is a 32-bit float; refuse what it cannot hold rather than store infinity.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
        Fail(where, value.dump() + " does not fit a 32-bit weight");
    // The narrowing rounds, so 0.1 is stored as about 0.100000001. A weight written by
    // PacketToJson was a float already and comes back unchanged.
    return static_cast<float>(d);
}

// A key whose value is null is found, not taken as absent, so the type check of whoever reads it
// refuses it. The pointer refers into `object` and must not outlive it.
const TPacketJson* Find(const TPacketJson& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An absent key leaves the field as a new TQuestProperties has it, so an empty object is accepted
// as a question with no answers.
TQuestProperties QuestionFromJson(const TPacketJson& json, const std::string& where) {
    if (!json.is_object()) Fail(where, std::string("must be an object, not ") + TypeName(json));
    RequireKnownKeys(json, where,
                     {"Type", "Question", "RightAnswer", "Count", "Answers", "Weight", "HelpFile",
                      "HelpContext", "PictureTexts"});
    TQuestProperties q;
    if (auto* v = Find(json, "Type"))
        q.Type =
            static_cast<std::int8_t>(IntegerFromJson(*v, Join(where, "Type"), INT8_MIN, INT8_MAX));
    if (auto* v = Find(json, "Question")) q.Question = TextFromJson(*v, Join(where, "Question"));
    if (auto* v = Find(json, "RightAnswer"))
        q.RightAnswer = TextFromJson(*v, Join(where, "RightAnswer"));
    if (auto* v = Find(json, "Answers")) {
        const std::string at = Join(where, "Answers");
        if (!v->is_array()) Fail(at, std::string("must be an array, not ") + TypeName(*v));
        q.Answers.Reserve(v->size());
        for (std::size_t m = 0; m < v->size(); ++m)
            q.Answers.Append(TextFromJson((*v)[m], at + "[" + std::to_string(m) + "]"));
    }
    // Set from the list even when "Count" is absent. With three answers it is 3, and a "Count" of
    // 2 beside them is then refused.
    q.Count = q.Answers.Length();
    // Only Count entries reach the file, so a differing Count would lose
    // entries or read past the list; ask the author to settle it.
    if (auto* v = Find(json, "Count")) {
        const auto count = IntegerFromJson(*v, Join(where, "Count"), 0, INT32_MAX);
        if (count != q.Count)
            Fail(Join(where, "Count"), std::to_string(count) + " differs from the " +
                                           std::to_string(q.Count) + " entries of \"Answers\"");
    }
    if (auto* v = Find(json, "Weight")) q.Weight = WeightFromJson(*v, Join(where, "Weight"));
    if (auto* v = Find(json, "HelpFile")) q.HelpFile = TextFromJson(*v, Join(where, "HelpFile"));
    if (auto* v = Find(json, "HelpContext"))
        q.HelpContext = TextFromJson(*v, Join(where, "HelpContext"));
    if (auto* v = Find(json, "PictureTexts")) {
        const std::string at = Join(where, "PictureTexts");
        if (!v->is_array()) Fail(at, std::string("must be an array, not ") + TypeName(*v));
        for (std::size_t m = 0; m < v->size(); ++m) {
            const std::string text = TextFromJson((*v)[m], at + "[" + std::to_string(m) + "]");
            // The texts share one string with a tab between the slots, so a tab inside a text
            // would push the later texts into the wrong slots.
            if (text.find_first_of("\t\r\n") != std::string::npos)
                Fail(at + "[" + std::to_string(m) + "]", "must be one line (no tab or line break)");
            SetPictureText(q, static_cast<std::int32_t>(m), text);
        }
    }
    return q;
}

}  // namespace

// Number and Count are written as the packet holds them, without a look at the lists;
// PacketFromJson takes them back only where they agree with the array lengths.
TPacketJson PacketToJson(const TPacketInfo& packet) {
    TPacketJson json = TPacketJson::object();
    json["Title"] = TextToJson(packet.Title);
    json["Theme"] = TextToJson(packet.Theme);
    json["Number"] = packet.Number;
    TPacketJson questions = TPacketJson::array();
    for (const TQuestProperties& q : packet.Questions) {
        TPacketJson jq = TPacketJson::object();
        jq["Type"] = static_cast<int>(q.Type);
        jq["Question"] = TextToJson(q.Question);
        jq["RightAnswer"] = TextToJson(q.RightAnswer);
        jq["Count"] = q.Count;
        TPacketJson answers = TPacketJson::array();
        for (const std::string& a : q.Answers) answers.push_back(TextToJson(a));
        jq["Answers"] = std::move(answers);
        // Widening loses nothing, as every float value is also a double.
        jq["Weight"] = static_cast<double>(q.Weight);
        jq["HelpFile"] = TextToJson(q.HelpFile);
        jq["HelpContext"] = TextToJson(q.HelpContext);
        // Only when there are any, so packages without them export as before.
        if (!q.PictureTexts.empty()) {
            TPacketJson texts = TPacketJson::array();
            const std::string_view joined = q.PictureTexts.View();
            // There is one slot more than there are tabs: a string with two tabs gives three
            // texts, and an empty one between them still takes its place, so the later texts keep
            // their slot numbers.
            const auto slots = std::count(joined.begin(), joined.end(), '\t') + 1;
            for (std::int32_t m = 0; m < slots; ++m) texts.push_back(TextToJson(PictureText(q, m)));
            jq["PictureTexts"] = std::move(texts);
        }
        questions.push_back(std::move(jq));
    }
    json["Questions"] = std::move(questions);
    // The test's own settings as the section of the file holds them, key by
    // key; only when there are any, so packages without them export as before.
    const std::vector<TSettingsLine> lines = TestSettingsLines(packet.Settings);
    if (!lines.empty()) {
        TPacketJson settings = TPacketJson::object();
        for (const auto& [key, value] : lines) settings[TextToJson(key)] = TextToJson(value);
        json["Settings"] = std::move(settings);
    }
    return json;
}

TPacketInfo PacketFromJson(const TPacketJson& json) {
    if (!json.is_object())
        Fail("top level", std::string("must be an object, not ") + TypeName(json));
    RequireKnownKeys(json, "", {"Title", "Theme", "Number", "Questions", "Settings"});
    TPacketInfo packet;
    if (auto* v = Find(json, "Title")) packet.Title = TextFromJson(*v, "Title");
    if (auto* v = Find(json, "Theme")) packet.Theme = TextFromJson(*v, "Theme");
    if (auto* v = Find(json, "Questions")) {
        if (!v->is_array()) Fail("Questions", std::string("must be an array, not ") + TypeName(*v));
        packet.Questions.Reserve(v->size());
        for (std::size_t i = 0; i < v->size(); ++i)
            packet.Questions.Append(
                QuestionFromJson((*v)[i], "Questions[" + std::to_string(i) + "]"));
    }
    if (auto* v = Find(json, "Settings")) {
        if (!v->is_object())
            Fail("Settings", std::string("must be an object, not ") + TypeName(*v));
        // The settings are gathered as plain key and value lines and handed over together, so this
        // code need not know which keys the model understands.
        std::vector<TSettingsLine> lines;
        for (const auto& [key, value] : v->items()) {
            const std::string at = Join("Settings", key);
            const std::string text = TextFromJson(value, at);
            if (text.find_first_of("\r\n") != std::string::npos)
                Fail(at, "must be one line (no line break)");
            // The key is wrapped as a JSON string so that it goes through the same conversion as
            // the values and fails with the same kind of error.
            lines.emplace_back(TextFromJson(TPacketJson(key), "Settings"), text);
        }
        packet.Settings = TestSettingsFromLines(lines);
    }
    // Taken from the list, so "Number" may be left out; four questions with a "Number" of 5 are
    // refused.
    packet.Number = packet.Questions.Length();
    if (auto* v = Find(json, "Number")) {
        const auto number = IntegerFromJson(*v, "Number", 0, INT32_MAX);
        if (number != packet.Number)
            Fail("Number", std::to_string(number) + " differs from the " +
                               std::to_string(packet.Number) + " entries of \"Questions\"");
    }
    return packet;
}

}  // namespace kvelta
