#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/core/UParametros.h"
#include "backoffice/core/UUsuario.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"
#include "support/TestEmpresaAtual.h"

namespace soltra::test {

// A database test working for company 1 as user 7 named SUPERVISOR, with the parameters
// loaded and helpers to read what was written.
class FinanceiroTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        contexto_ = std::make_unique<TContextoTrabalho>(1, 7);
        norta::UsuarioAtual->Nome = "SUPERVISOR";
        // Cost centres and clients read parameters.
        norta::Parametros = std::make_unique<norta::TParametros>(1, 1);
    }
    void TearDown() override {
        norta::Parametros.reset();
        contexto_.reset();
        DatabaseTest::TearDown();
    }

    // The rows of Sql, each row's fields as text joined by "|".
    static std::vector<std::string> Linhas(const std::string& sql) {
        return test::RowsOf(sql, "|");
    }
    static int Quantas(const std::string& tabela) { return test::CountOf(tabela); }
    // A closed period of company 1 from Abertura to Fechamento ("dd.mm.yyyy").
    static void FechaPeriodo(int id, const std::string& abertura, const std::string& fechamento) {
        vnt::ExecSQLFmt(
            "INSERT INTO TRegPeriodo (Empresa, IdPeriodo, IdRegistradora, Status, AberturaData, "
            "FechamentoData, AberturaIdUsuario) VALUES (1, %d, 1, 2, '%s', '%s', 1)",
            id, abertura, fechamento);
    }

private:
    std::unique_ptr<TContextoTrabalho> contexto_;
};

}  // namespace soltra::test
