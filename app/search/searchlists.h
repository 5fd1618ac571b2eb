#pragma once
// The statements of the search tab's campus and year lists, for each engine
// (SQLite and PostgreSQL select a constant without Oracle's DUAL table).

#include "schema.h"

#include <QString>

namespace vellacor::search {

inline constexpr int allCampuses = -1;
inline constexpr const char *allCampusesText = "<< TODAS AS UNIDADES >>";
inline constexpr const char *allYearsText = "<<TODOS>>";

QString campusListStatement(Dialect dialect);
QString yearListStatement(Dialect dialect);

} // namespace vellacor::search
