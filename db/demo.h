#pragma once
// The demo data, for the admin command and the tests.

#include "schema.h"

#include <QSqlDatabase>
#include <QString>

namespace vellacor::demo {

// Campuses (with the headquarters row 0), the institution row, observations,
// users of profile "A" and of another profile and an inactive one.
void seedDemo(QSqlDatabase db);

struct DemoUser {
    qlonglong registration;
    const char *name;
    const char *situation;
    const char *profile;
    int campus;
};
// The users seedDemo() writes.
const QList<DemoUser> &demoUsers();

} // namespace vellacor::demo
