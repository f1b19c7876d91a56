#pragma once

#include <string>

namespace vnt {

class TVntConnection;

// Posts the named database event on Connection (a pool connection when nullptr); listeners
// get it when the statement's transaction commits. Throws EAssertionFailed for a name longer
// than 64 characters or holding a single quote, and the database errors of the statement.
void PostDatabaseEvent(const std::string& name, TVntConnection* connection = nullptr);

}  // namespace vnt
