#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/database/VntActiveRecord.h"

namespace norta {

// A cost centre of the working company (TCCUCENTROCUSTO), linked to an outside record
// (a generating plant) by IdExterno.
//
// State: a cost centre made by the constructor, by Load or by FindById is new (Save inserts
// it under a new id); one found by FindByIdExterno or FindByDescricao, or inserted by Save,
// is loaded (Save updates it in place).
class TCentroCusto : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TCentroCusto, vnt::TActiveRecord);

    // A new cost centre of the working company. Throws vnt::VntException "Empresa atual não
    // definida!" when there is no working company.
    TCentroCusto();

    // A new cost centre loaded with Id; nullptr when there is none. Stays new. Throws the
    // database's errors.
    static std::unique_ptr<TCentroCusto> FindById(std::int32_t id);
    // The working company's cost centre whose ID_EXTERNO equals the low 32 bits of IdExterno
    // (the first such row); nullptr when there is none. Throws the database's errors.
    static std::unique_ptr<TCentroCusto> FindByIdExterno(std::int64_t idExterno);
    // The working company's cost centre whose description equals Descricao trimmed (and cut
    // to the column, as Save stores it), letter case ignored as the database's UPPER does;
    // nullptr when there is none.
    static std::unique_ptr<TCentroCusto> FindByDescricao(const std::string& descricao);

    // Reads the working company's cost centre Id (nothing for 0 or the id held); the state is
    // not changed. Throws vnt::ERecordNotFound "Centro de custo não encontrado !!!".
    void Load(std::int32_t id) override;
    // IDCENTROCUSTO, IDCENTROCUSTOPAI, DESCRICAO, ABREVIATURA, TIPO, ATIVO and ID_EXTERNO of
    // the current row (EMPRESA is not read; NULL reads as 0 or empty).
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // In one transaction: WriteRecord (or the delete of a cost centre marked rsDeleted), then
    // "EXECUTE PROCEDURE AJUSTACENTROCUSTO". On failure nothing stays written, the id, Ativo
    // and the state are put back, and the error propagates (vnt::ERecordNotFound "Centro de
    // custo não encontrado !!!" when the row to update is gone).
    void Save() override;
    // Copies IdCentroCusto, IdCentroCustoPai, Descricao, Abreviatura, Ativo and Tipo into
    // another TCentroCusto. Throws vnt::EAssertionFailed "Assertion failure
    // (CentroCusto/UCentroCusto)" for any other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;

    // The insert (new: next id of the company, Ativo := true) or update (by EMPRESA and
    // IDCENTROCUSTO) of the row, without transaction or stored procedure.
    virtual void WriteRecord();
    // The values Save would write (in the form they are stored) but the user: equal before
    // and after a change means Save would change nothing.
    std::string Retrato();

    std::int32_t Empresa = 0;
    std::int32_t IdCentroCusto = 0;
    std::int32_t IdCentroCustoPai = 0;  // 0: no parent
    std::uint8_t Tipo = 0;
    std::string Descricao;
    std::int64_t IdExterno = 0;  // 0: not linked
    std::string Abreviatura;
    bool Ativo = false;

protected:
    // The columns Save writes but the id and the company (and the user unless ComUsuario).
    void AdicionaValores(vnt::TQueryBuilder& b, bool comUsuario);
};

}  // namespace norta
