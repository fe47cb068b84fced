#pragma once
// Sealed packages in the application: "Подготовить для учеников..." seals the
// current package; opening a sealed file asks for its test password and gives
// a package for testing only, held in memory with its pictures.

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "model/sealed_packet.h"

class QWidget;

namespace kvelta {

struct TAppState;
struct TForms;

// "Файл" → "Подготовить для учеников...": saves the package first when it has
// changes, asks where to write the sealed file and for the test password
// (twice), and writes the file.
void PrepareForStudents(TAppState& state, TForms& forms, QWidget* parent);

// Asks for the test password of a sealed file until it opens or the user
// cancels (nothing then). A damaged file throws with its message.
std::optional<TSealedPacket> AskAndOpenSealedPackage(QWidget* parent, const QString& fileName);

// Makes `contents` (nullptr for a plain package) the source of the current
// package's pictures: while it is set, no picture is read from disk.
void UseSealedPackage(TAppState& state, std::shared_ptr<const TSealedContents> contents);

// The package opened now is for testing only: no command may change or save it.
bool IsTestingOnlyPackage(const TAppState& state);

// The hash by which the results store knows the current package: that of the
// plain package bytes, taken from memory for a sealed package and from the
// package file otherwise; "" when the package has no file yet.
std::string CurrentPackageHash(const TAppState& state);

}  // namespace kvelta
