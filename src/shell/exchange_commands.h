#pragma once
// Question exchange with learning platforms from the "Файл" menu: the current
// package goes out as Moodle XML or GIFT, and the questions of such a file are
// appended to the current package. The formats themselves live in the core
// (exchange/); here are the dialogs, the files and what the author is told.

#include <QString>
#include <string_view>

class QWidget;

namespace kvelta {

struct TAppState;
struct TForms;

// The filters of the exchange dialogs; the selected one chooses the format.
inline constexpr const char16_t* MoodleXmlFilter = u"Moodle XML (*.xml)";
inline constexpr const char16_t* MoodleXmlMatchingFilter =
    u"Moodle XML, последовательности как соответствия (*.xml)";
inline constexpr const char16_t* GiftFilter = u"GIFT (*.gift *.txt)";
inline constexpr const char16_t* AikenFilter = u"Aiken (*.txt)";
inline constexpr const char16_t* AllFilesFilter = u"Все файлы (*.*)";

enum class TExchangeFormat { MoodleXml, Gift, Aiken };

// The format of a file to import: ".xml" is Moodle XML, ".gift" GIFT; any
// other name is XML when its text begins with "<" after a byte order mark
// and blanks, Aiken when it looks like Aiken (an "ANSWER:" line and no
// braces), GIFT otherwise.
TExchangeFormat ImportFormat(const QString& fileName, std::string_view bytes);

// Writes the current package to a file the author chooses, in the format of
// the chosen filter; pictures are read from the package's directory. What
// could not be carried is listed afterwards. The package does not change.
void ExportQuestions(TAppState& state, QWidget* parent);

// Appends the questions of a file the author chooses to the current package
// (its title and theme stay) and lists them in the question list. The file
// is read on a worker thread behind a progress window whose "Отмена" stops
// it, leaving the package and its folder as they were. Pictures are
// written into the package's directory, so a package never saved is refused
// with a request to save it first. A file that cannot be read leaves the
// package as it was.
void ImportQuestions(TAppState& state, TForms& forms, QWidget* parent);

}  // namespace kvelta
