#pragma once
// The services a companion command hands to code written for the windows:
// nobody is there to answer, so messages go to the error stream.
#include "platform/prompter.h"
#include "platform/services.h"

#include <QDateTime>

#include <cstdio>

namespace qm {

class ConsolePrompter : public Prompter {
  public:
    Button show(QWidget *, const Message &m) override {
        // One line a message, as scripts read them.
        QString text = m.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "quenmori-admin: %s\n", text.toLocal8Bit().constData());
        return (m.buttons & Ok) ? Ok : No;
    }
};

class SystemClock : public Clock {
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace qm
