#pragma once
// Packages for the GUI tests, written with the core's own SavePacket so the
// tests read what the application writes.

#include <QString>
#include <initializer_list>

#include "model/packet.h"

namespace kvelta::test {

// A package with one question per entry of `types`; question k (from 1) has
// the text "Вопрос k" and the right answer "k", so a test can tell them apart.
TPacketInfo MakePacket(const QString& title, const QString& theme,
                       std::initializer_list<int> types);

// Writes `packet` to `fileName` (Russian regional settings) and returns the name.
QString WritePacketFile(const QString& fileName, TPacketInfo packet);

// Reads a package file back.
TPacketInfo ReadPacketFile(const QString& fileName);

// The text of question `index` (from 0) as the windows show it.
QString QuestionText(const TPacketInfo& packet, int index);

}  // namespace kvelta::test
