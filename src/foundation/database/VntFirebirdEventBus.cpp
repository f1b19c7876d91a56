#include "foundation/database/VntFirebirdEventBus.h"

#include "foundation/VntException.h"
#include "foundation/VntFormat.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"

namespace vnt {

void PostDatabaseEvent(const std::string& name, TVntConnection* connection) {
    Assert(Utf8Length(name) <= 64,
           "Nome do evento deve ter no máximo 64 caracteres. Limite imposto pela biblioteca IB.",
           "Database/VntFirebirdEventBus", 71);
    // The name goes into the statement as it is: a quote would end the literal early.
    Assert(name.find('\'') == std::string::npos, "Nome do evento não pode conter aspas simples.",
           "Database/VntFirebirdEventBus");
    const std::string statement = FormatStr("EXECUTE BLOCK AS BEGIN POST_EVENT('%s'); END;", name);
    if (connection != nullptr)
        connection->Run(statement, {}, false);
    else
        ExecSQL(statement);
}

}  // namespace vnt
