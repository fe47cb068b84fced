#pragma once
// The wait cursor over the whole application for as long as a slow step runs
// (deriving a key, reading a server), taken back however the step ends.

#include <QApplication>

namespace kvelta {

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace kvelta
