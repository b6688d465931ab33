#pragma once

namespace qm {

class ProgramFolder;
struct Services;

// Before the database is opened: a folder that keeps its clinic in a data.mdb
// of its own but has none yet gets the first-start window. True when the
// start-up goes on (the folder has its database, or the clinic's data is on
// a server); false when the user left the window.
bool settleFirstStart(const ProgramFolder &folder, const Services &services);

} // namespace qm
