#pragma once

#include "store/options.h"

class QWidget;

namespace qm {

class Session;

// Where a save of the settings stopped; the missing fields name the box that
// takes the focus.
enum class SettingsOutcome { Saved, MissingClinicName, MissingTitle, MissingMachineNo, DbFailed };

// The settings dialog's rules, apart from its window.
class SettingsRules {
  public:
    explicit SettingsRules(Session &session) : session_(session) {}

    // The stored settings; with no row, all empty. Throws DbError.
    Options load() const;

    // Checks the required fields on the texts as typed, stores them trimmed
    // (creating the row when there is none) and hands the machine number,
    // slip title and designated doctor, as typed, to the desk at once. The
    // clinic name and template path reach the desk at the next start. Every
    // message is shown here; a database error changes nothing.
    SettingsOutcome save(QWidget *parent, const Options &typed);

  private:
    Session &session_;
};

} // namespace qm
