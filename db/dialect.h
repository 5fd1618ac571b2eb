#pragma once
// The database engines the programs run on, each with the SQL it speaks: the
// engine the settings name, the connection opens and the statements are
// written for.

namespace vellacor {

enum class Dialect { Sqlite, PostgreSql, Oracle };

} // namespace vellacor
