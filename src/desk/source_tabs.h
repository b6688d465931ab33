#pragma once

#include "services.h"

#include <QTabWidget>

namespace qm {

class Database;
class SlipPanel;

// Pg1: the three source lists left of the slip (drugs, formulas, earlier
// prescriptions). A click on a row copies data into the open slip.
class SourceTabs : public QTabWidget {
    Q_OBJECT
public:
    SourceTabs(Database &db, Services services, SlipPanel &slip, QWidget *parent = nullptr);

    // The list-all commands; also run when the desk starts, and the last one after every save.
    void BtnListYpClick();
    void btnListAyfClick();
    void BtnListA3Click();
    void listAll();

private:
    Database &db_;
    Services services_;
    SlipPanel &slip_;
};

} // namespace qm
