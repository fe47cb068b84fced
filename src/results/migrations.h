#pragma once
// The schema of the results store, created and upgraded in numbered steps.

#include <cstdint>

namespace kvelta::results {

class IDatabase;

// The version this program writes.
std::int64_t LatestSchemaVersion();
// The version the database is at; 0 for an empty one.
std::int64_t SchemaVersion(IDatabase& db);
// Runs the steps after the database's version, each in its own transaction
// together with the new version number, up to `target` (the latest by
// default). A database newer than this program is refused.
void Migrate(IDatabase& db, std::int64_t target = -1);

// The group roles of a school's server, kvelta_student and kvelta_teacher,
// created when missing and given their rights on the (latest) schema; run as
// a role that may create roles and owns the schema. Running it again changes
// nothing. PostgreSQL only.
inline constexpr const char* StudentRole = "kvelta_student";
inline constexpr const char* TeacherRole = "kvelta_teacher";
void SetUpServerRoles(IDatabase& db);

}  // namespace kvelta::results
