#pragma once

#include <QObject>

#include <memory>

class QAction;

namespace qm {

class DeskWindow;
class Session;

// The program on screen: the desk with every window it opens wired to its
// commands. It alone knows all the windows; each of them knows only the session.
class Program : public QObject {
    Q_OBJECT
  public:
    explicit Program(Session &session);
    ~Program() override;

    // The login, then the desk prepared for the user. False means the program ends.
    bool start();

    // The desk, built with its commands on first use.
    DeskWindow &desk();
    // A window command's action by its object name (null when there is none).
    QAction *command(const char *name);

  private:
    // Tells an administrator once that `rekey` would make the start quicker.
    void suggestRekeyOnce();

    Session &session_;
    std::unique_ptr<DeskWindow> desk_;
};

} // namespace qm
