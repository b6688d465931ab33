#pragma once

namespace qm {

// The SQL an engine speaks where the two differ: the types and keys of a
// new table, and what a server database has besides (its functions,
// triggers, rights). Statements run on both are written once, in the
// embedded engine's SQL, and the server's form translates them.
enum class SqlDialect { Embedded, Server };

} // namespace qm
