#pragma once
// Helpers shared by the options and access tests: a store prepared before
// start-up, typing into fields as the user does, and the command groups of
// the main window.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <map>
#include <string>

#include "model/packet.h"
#include "model/packet_file.h"
#include "platform/cp1251.h"
#include "settings/options.h"
#include "support/app_fixture.h"

namespace kvelta::test {

using TStoredValues = std::map<std::string, std::string>;

// The values as the store holds them, in UTF-8 for readability of the tests
// (PassString converted to Windows-1251 here); exam mode off unless a test
// sets it.
inline TStoredValues StoredValues(const std::string& questionMode, const std::string& useTime,
                                  const std::string& timeCount, const std::string& addToLog,
                                  const std::string& useHelp, const std::string& password,
                                  const std::string& passStringUtf8,
                                  const std::string& studentMode) {
    return {{"QuestionMode", questionMode},
            {"UseTime", useTime},
            {"TimeCount", timeCount},
            {"AddToLog", addToLog},
            {"UseHelp", useHelp},
            {"Password", password},
            {"PassString", Utf8ToCp1251(passStringUtf8)},
            {"StudentMode", studentMode},
            {"ExamMode", "0"},
            {"ResultsStore", ""},
            {"ShowRightAnswers", "0"},
            {"HighContrast", "0"},
            {"Navigation", "0"},
            {"DataFolder", ""},
            {"ClassServer", ""}};
}

inline std::string Cp(const char* utf8) { return Utf8ToCp1251(utf8); }

// Key presses, so the field reports the change as the user's (textEdited).
inline void TypeInto(QWidget* field, const QString& text) {
    field->setFocus();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

inline void PressKey(QWidget* target, int key, int times = 1) {
    for (int i = 0; i < times; ++i) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
}

// Selects the whole text and types over it.
inline void Retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    PressKey(field, Qt::Key_Delete);
    TypeInto(field, text);
}

// A control of one window by its name: the options window and the password
// dialog both have a "StudentCheckBox" and a "Button1".
template <typename T = QObject>
T* In(QObject* window, const char* name) {
    QObject* object = FindObject(window, QString::fromLatin1(name));
    if (!object) {
        ADD_FAILURE() << "No control named " << name << " in "
                      << window->objectName().toStdString();
        throw TTestAbort(std::string("missing control ") + name);
    }
    T* typed = qobject_cast<T*>(object);
    if (!typed) {
        ADD_FAILURE() << name << " is a " << object->metaObject()->className();
        throw TTestAbort(std::string("control of another type ") + name);
    }
    return typed;
}

// Clicks a button of one window; it must be enabled.
inline void ClickIn(QObject* window, const char* name) {
    auto* button = In<QAbstractButton>(window, name);
    if (!button->isEnabled()) {
        ADD_FAILURE() << name << " is disabled";
        throw TTestAbort(std::string("disabled control ") + name);
    }
    button->click();
}

// The command groups of the main window.
inline const QStringList AlwaysAvailable = {"SpeedButton7", "N15", "SpeedButton10",
                                            "N21",          "N5",  "N9"};
inline const QStringList AuthorCommands = {"SpeedButton1", "SpeedButton8", "N7", "N22"};
inline const QStringList PackageCommands = {
    "N6",           "N11",          "N13",           "N16",         "N17", "N18", "bttnAddQuestion",
    "SpeedButton2", "SpeedButton5", "SpeedButton13", "SpeedButton3"};

// A package of `count` select-from-text questions written to `file`.
inline void WriteTestPackage(const QString& file, int count) {
    TPacketInfo packet;
    packet.Title = Cp("Проверка доступа");
    packet.Theme = Cp("Настройки");
    for (int i = 0; i < count; ++i) {
        TQuestProperties question = NewQuestion(qtSelectText);
        question.Question = Cp("Вопрос ") + std::to_string(i + 1);
        question.Answers.Append(Cp("да"));
        question.Answers.Append(Cp("нет"));
        question.Count = 2;
        question.RightAnswer = "1";
        question.Weight = 1.0f;
        packet.Questions.Append(question);
    }
    packet.Number = count;
    TRegionalSettings regional;
    SavePacket(packet, std::filesystem::path(file.toStdString()), regional);
}

}  // namespace kvelta::test
