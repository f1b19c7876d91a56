#pragma once

#include <cstdint>

#include "backoffice/core/UEndereco.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

// The addresses of one client (TRecClienteEndereco): the main address (kind 1) apart, every
// other address in the collection. Rewritten whole on every save.
class TEnderecosCliente : public vnt::TActiveCollectionOf<TEndereco> {
public:
    TEnderecosCliente();

    std::string ClassName() const override { return "TEnderecosCliente"; }

    // The client whose addresses were read or are written (0: none).
    std::int32_t IdCliente = 0;

    // The main address.
    TEndereco& Principal() { return *principal_; }
    const TEndereco& Principal() const { return *principal_; }

    // Reads the client's addresses when IdCliente differs from the client read last:
    // Clear, then each row of kind 1 fills the main address and any other row is added as
    // a new address, in row order. Throws the database's errors and vnt::ERecordNotFound for
    // a row whose city does not exist.
    void LoadByCliente(std::int32_t idCliente);
    // Deletes the addresses of IdCliente, then inserts the main address and the others in
    // order. Texts are stored limited to what the database can hold. Run inside the owner's
    // transaction; throws the database's errors.
    void Save() override;
    // The rows Save would insert, in the form they are stored.
    std::string Retrato();
    // Empties the collection and the main address; IdCliente := 0.
    void Clear() override;
    // Copies IdCliente, the main address and the other addresses of another
    // TEnderecosCliente.
    void Assign(const vnt::TActiveCollection& source) override;

private:
    void InsereEndereco(const TEndereco& endereco);
    // Starts the insert of Endereco's row on B with all its values.
    void AdicionaValores(vnt::TQueryBuilder& b, const TEndereco& endereco);

    std::unique_ptr<TEndereco> principal_ = std::make_unique<TEndereco>(std::uint8_t{1});
};

}  // namespace norta
