#pragma once
// The application's default error display: an error a command does not handle
// ends that command and is shown in a message box captioned "Квелта" with an
// error icon; the application goes on.

#include <QString>
#include <exception>
#include <utility>

class QWidget;

namespace kvelta {

struct TServices;

// The message's text with a full stop appended when its last character comes
// after "." in the code table.
QString DefaultErrorText(const QString& message);

class EWriteError;

// A failed write of a named file as the user reads it: a Russian sentence on
// what could not be written and what to do, then the system's own text.
QString WriteErrorText(const EWriteError& error);

void ShowDefaultError(TServices& services, QWidget* parent, const QString& message);
void ShowDefaultError(TServices& services, QWidget* parent, const std::exception& error);

// Runs one command; an escaping error goes to the default error display.
// Returns false when the command was ended by an error.
template <typename Command>
bool RunCommand(TServices& services, QWidget* parent, Command&& command) {
    try {
        std::forward<Command>(command)();
        return true;
    } catch (const std::exception& error) {
        ShowDefaultError(services, parent, error);
    } catch (...) {
        ShowDefaultError(services, parent, QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

}  // namespace kvelta
