#pragma once
// F1 in a window opens the built-in guide at that window's section, in the
// application's own help viewer.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/qt/ui_services.h"
#include "ui/error_display.h"

namespace kvelta {

// Guide sections of the windows (anchors in the built-in guide).
namespace guide {
inline const QString Packet = QStringLiteral("packet");
inline const QString Types = QStringLiteral("types");
inline const QString List = QStringLiteral("list");
inline const QString Test = QStringLiteral("test");
inline const QString Options = QStringLiteral("options");
inline const QString Password = QStringLiteral("password");
}  // namespace guide

// Watches a window and everything in it for F1. It takes the key before any
// shortcut of another window can (the main window's F1 is its own help), and
// it does not depend on which window the system thinks is active.
class THelpKey : public QObject {
public:
    THelpKey(QWidget* window, TServices& services, std::function<void()> show)
        : QObject(window), window_(window), services_(services), show_(std::move(show)) {
        setObjectName(QStringLiteral("HelpKey"));
        Watch(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded:
                if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                    Watch(child);
                break;
            case QEvent::ShortcutOverride:
                if (IsF1(event)) event->accept();
                break;
            case QEvent::KeyPress:
                if (IsF1(event)) {
                    RunCommand(services_, window_, show_);
                    return true;
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool IsF1(QEvent* event) {
        const auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier;
    }
    void Watch(QWidget* widget) {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
    }

    QWidget* window_;
    TServices& services_;
    std::function<void()> show_;
};

// F1 anywhere in `window` (a window of its own: a dialog) runs `show`; an
// error goes to the default error display.
inline void AddHelpKey(QWidget* window, TServices& services, std::function<void()> show) {
    new THelpKey(window, services, std::move(show));
}

// The same, for the guide's `section`.
inline void AddHelpKey(QWidget* window, TServices& services, const QString& section) {
    AddHelpKey(window, services,
               [window, &services, section] { services.Help->ShowGuideSection(window, section); });
}

}  // namespace kvelta
