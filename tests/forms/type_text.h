// Typing into a widget in tests, key by key, accented letters included
// (QTest's key clicks take ASCII only).
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QString>

namespace formtest {

// Types text into a widget key by key, accented letters included.
inline void Type(QWidget* w, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, c.isLetter() ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
                    Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}

}  // namespace formtest
