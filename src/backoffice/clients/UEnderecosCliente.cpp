/*
 * Reads, writes and snapshots a client's rows in TRecClienteEndereco, keeping the main address
 * apart from the collection. LoadByCliente fills the main address from the kind-1 row and appends
 * every other row. Save deletes all rows of IdCliente, then inserts the main address and the
 * others through AdicionaValores. Retrato builds those same insert statements without running
 * them, so comparing two snapshots shows whether Save would change anything. IdCliente is both the
 * client last read and the client that Save writes.
 */
#include "backoffice/clients/UEnderecosCliente.h"

#include "backoffice/clients/UPessoa.h"
#include "foundation/VntFormat.h"
#include "foundation/VntMascara.h"
#include "foundation/database/VntQuery.h"

namespace norta {

namespace {

constexpr const char* kSelect =
    "SELECT * FROM TRecClienteEndereco LEFT JOIN TGerCidade USING (IdCidade) WHERE "
    "IdCliente=%d";
constexpr const char* kDelete = "DELETE FROM TRecClienteEndereco WHERE IdCliente=%d";

// Clear runs first, so nothing from an earlier row survives. The kind is then taken from the row.
void Preenche(TEndereco& endereco, const vnt::IQuery& linha) {
    endereco.Clear();
    endereco.SetTipo(static_cast<std::uint8_t>(linha.FieldByName("Tipo").AsInteger()));
    endereco.LoadFromDataSet(linha);
}

}  // namespace

TEnderecosCliente::TEnderecosCliente() = default;

void TEnderecosCliente::LoadByCliente(std::int32_t idCliente) {
    // Clear leaves IdCliente at 0, so a call with 0 after Clear reads nothing.
    if (idCliente == IdCliente) return;
    Clear();
    IdCliente = idCliente;
    try {
        vnt::IQuery& q = Query();
        q.Close();
        q.OpenSQL(vnt::FormatStr(kSelect, idCliente));
        for (; !q.Eof(); q.Next()) {
            // Each kind-1 row refills the main address from scratch, so the last such row wins.
            if (q.FieldByName("Tipo").AsInteger() == 1) {
                Preenche(*principal_, q);
            } else {
                auto endereco = std::make_unique<TEndereco>();
                Preenche(*endereco, q);
                Add(std::move(endereco));
            }
        }
        q.Close();
    } catch (...) {
        // Half-read addresses must be read again next time, not saved over the stored ones.
        IdCliente = 0;
        throw;
    }
}

void TEnderecosCliente::Save() {
    vnt::IQuery& q = Query();
    q.Close();
    // All rows are deleted first, so removed addresses disappear and the inserts below cannot
    // duplicate rows.
    q.SetSQL(vnt::FormatStr(kDelete, IdCliente));
    q.ExecSQL();
    // The main address always gets a row, even when its fields are empty.
    InsereEndereco(*principal_);
    for (const TEndereco& endereco : *this) InsereEndereco(endereco);
}

std::string TEnderecosCliente::Retrato() {
    std::string retrato;
    vnt::TQueryBuilder& b = QueryBuilder();
    const auto retrata = [&](const TEndereco& e) {
        AdicionaValores(b, e);
        // The statement is only rendered, never executed. It adds one line per address, main
        // address first.
        retrato += b.GetSQL() + "\n";
    };
    retrata(*principal_);
    for (const TEndereco& endereco : *this) retrata(endereco);
    return retrato;
}

void TEnderecosCliente::InsereEndereco(const TEndereco& e) {
    vnt::TQueryBuilder& b = QueryBuilder();
    AdicionaValores(b, e);
    b.Execute();
}

void TEnderecosCliente::AdicionaValores(vnt::TQueryBuilder& b, const TEndereco& e) {
    b.NewStatement(vnt::qkInsert, "TRecClienteEndereco");
    b.AddValue("IdCliente", IdCliente);
    b.AddValue("Tipo", static_cast<std::int32_t>(e.Tipo()));
    b.AddValue("Endereco", e.Endereco());
    b.AddValue("Numero", e.Numero());
    b.AddValue("Complemento", e.Complemento());
    b.AddValue("Bairro", e.Bairro());
    b.AddValue("IdCidade", e.IdCidade());
    // The CEP is stored formatted, so Retrato and Save show the same text.
    b.AddValue("CEP", vnt::FormataCep(e.CEP()));
    b.AddValue("CaixaPostal", e.CaixaPostal());
    b.AddValue("Fone", e.Telefone());
    b.AddValue("Celular", e.Celular());
    b.AddValue("HomePage", e.HomePage());
    b.AddValue("Email", e.Email());
    b.AddValue("Observacao", e.Observacao());
    b.AddValue("CoordenadaLatitude", e.Coordenada().Latitude);
    b.AddValue("CoordenadaLongitude", e.Coordenada().Longitude);
}

void TEnderecosCliente::Clear() {
    TActiveCollectionOf<TEndereco>::Clear();
    principal_->Clear();
    IdCliente = 0;
}

void TEnderecosCliente::Assign(const vnt::TActiveCollection& source) {
    const auto* origem = dynamic_cast<const TEnderecosCliente*>(&source);
    // The base copy runs before the type check, so a source of another collection type still
    // copies its items but leaves the main address and IdCliente unchanged.
    TActiveCollectionOf<TEndereco>::Assign(source);
    if (origem == nullptr) return;
    origem->principal_->AssignTo(*principal_);
    IdCliente = origem->IdCliente;
}

}  // namespace norta
