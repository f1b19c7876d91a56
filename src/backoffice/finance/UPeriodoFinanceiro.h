#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

class TRegistradora;

// The period asked for does not exist.
class EPeriodoNaoEncontrado : public vnt::VntException {
public:
    using VntException::VntException;
    const char* ClassName() const noexcept override { return "EPeriodoNaoEncontrado"; }
};

// Who opened or closed a period, and when.
struct TInfoPeriodo {
    vnt::TDateTime DataHora = 0;
    std::int32_t IdUsuario = 0;
    std::string NomeUsuario;
};

// A financial period of a cash register (TRegPeriodo): opened here, closed by the front-end
// applications.
class TPeriodoFinanceiro : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TPeriodoFinanceiro, vnt::TActiveRecord);

    // Values of Status.
    enum : std::uint8_t { psNaoAberto = 0, psAberto = 1, psFechado = 2 };

    // A period not yet opened, in the working company, its opening time now.
    TPeriodoFinanceiro();
    ~TPeriodoFinanceiro() override;

    // Copies the fields, both opening and closing records, the register and OnAlterado.
    void AssignTo(vnt::TPersistentObject& dest) const override;
    // Id 0: forgets the period's ids, reads nothing. Otherwise reads the period of the
    // company with its opener's name; throws EPeriodoNaoEncontrado "Período <id> não
    // encontrado!" when there is none.
    void Load(std::int32_t idPeriodo) override;
    // Reads the columns of the current row (opening time = AberturaData + AberturaHora).
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;

    // Load with the current IdPeriodo.
    void Reload();
    // Loads the period of the register opened today; false when there is none.
    bool LocalizarPeriodoDoDia(std::int32_t idRegistradora);
    std::int32_t GetIdRegistradora() const { return idRegistradora_; }
    // Sets the register; the register object (when it exists) takes the company and is read
    // again on its next use.
    void SetIdRegistradora(std::int32_t id);
    // The period's register, read on first use and whenever the register id changed. Throws
    // what TRegistradora::Load throws.
    TRegistradora& Registradora();
    // Opens a new period dated DataHora (now when 0) by IdUsuario (the working user when 0):
    // false with the reasons in Errors when PodeAbrir refuses; otherwise the next id of the
    // company, Status open, the row inserted, true. Throws the database errors (the period
    // then stays unopened).
    bool Abrir(std::int32_t idUsuario = 0, vnt::TDateTime dataHora = 0);
    // Clears Errors and adds why the period cannot be opened: no register, an opening date
    // after today, or (registers below 100) a closed period of the register opened later.
    bool PodeAbrir();

    std::int32_t Empresa = 0;
    std::int32_t IdPeriodo = 0;
    std::string IdPeriodoPDV;
    std::uint8_t Status = psNaoAberto;
    std::int32_t IdAtendente = 0;
    TInfoPeriodo Abertura;
    TInfoPeriodo Fechamento;
    std::int32_t IdUsuarioPeriodo = 0;
    vnt::Currency DinheiroInicial;
    vnt::Currency DinheiroApurado;
    vnt::Currency DinheiroExistente;
    vnt::Currency DinheiroProximoDia;
    vnt::Currency ChequeApurado;
    vnt::Currency ChequeInformado;

    // Called when this period was opened (the active register listens to it).
    std::function<void(TPeriodoFinanceiro& periodo)> OnAlterado;

private:
    std::int32_t idRegistradora_ = 0;
    std::unique_ptr<TRegistradora> registradora_;
};

}  // namespace norta
