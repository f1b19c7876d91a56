#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backoffice/finance/UPeriodoFinanceiro.h"
#include "backoffice/finance/URegistradora.h"
#include "foundation/VntException.h"
#include "foundation/database/VntEventBus.h"

namespace norta {

// The register of the workstation cannot be activated.
class ErroRegistradora : public vnt::VntException {
public:
    using VntException::VntException;
    const char* ClassName() const noexcept override { return "ErroRegistradora"; }
};

// The main window of a front end has started.
class TInterfacePrincipalInicializada : public vnt::TEvent {
public:
    VNT_DECLARE_EVENT_CLASS(TInterfacePrincipalInicializada, vnt::TEvent)
};

// A financial period was closed.
class TEventoFechamentoPeriodo : public vnt::TEvent {
public:
    VNT_DECLARE_EVENT_CLASS(TEventoFechamentoPeriodo, vnt::TEvent)
    explicit TEventoFechamentoPeriodo(std::int32_t idPeriodo = 0) : IdPeriodo(idPeriodo) {}
    std::int32_t IdPeriodo;
};

// A financial register (a cash withdrawal, a cash supply, ...) was cancelled.
class TEventoRegistroCancelado : public vnt::TEvent {
public:
    VNT_DECLARE_EVENT_CLASS(TEventoRegistroCancelado, vnt::TEvent)
    enum TTipo : std::uint8_t { trOutro = 0, trSangria = 1, trSuprimento = 2 };
    TEventoRegistroCancelado(TTipo tipo = trOutro, std::int32_t idRegistro = 0)
        : Tipo(tipo), IdRegistro(idRegistro) {}
    TTipo Tipo;
    std::int32_t IdRegistro;
};

// The cash register the program works with and its open period. Activated only by the events
// of an interactive front end; in a batch run it stays as constructed (period 0).
class TRegistradoraAtiva : public TRegistradora, private vnt::IEventHandler {
public:
    VNT_DECLARE_RECORD_CLASS(TRegistradoraAtiva, TRegistradora);

    // The register defaults and an empty period bound to it; subscribes to the process's
    // event bus. Reads nothing.
    TRegistradoraAtiva();
    // Unsubscribes from the event bus.
    ~TRegistradoraAtiva() override;

    TPeriodoFinanceiro& Periodo() { return *periodo_; }
    // The id of the active period; 0 while none was loaded.
    std::int32_t PeriodoId() const { return periodo_->IdPeriodo; }

    // Loads the default register of the parameters and, when so configured, opens its period
    // of the day. Throws ErroRegistradora "Registradora padrão não definida nos parâmetros"
    // or "Registradora não localizada ou sem usuário exclusivo no cadastro", VntException
    // with the period's errors when it cannot be opened.
    void Ativar();
    // Fires OnPeriodoAlterado when Periodo is the active period.
    void PeriodoAlterado(TPeriodoFinanceiro& periodo);

    // Fired with the period when the active period changed.
    std::function<void(TPeriodoFinanceiro& periodo)> OnPeriodoAlterado;
    // The front end's notification service (title, message, milliseconds shown, kind).
    std::function<void(const std::string& titulo, const std::string& mensagem, int tempoMs,
                       int tipo)>
        OnNotificacao;

protected:
    // Books the reversal of a cancelled cash withdrawal or supply: done by the front ends.
    virtual void EstornaRegistroCancelado(const TEventoRegistroCancelado& evento);

private:
    void Handle(vnt::TEvent& event) override;
    void InterfacePrincipalInicializada();

    std::unique_ptr<TPeriodoFinanceiro> periodo_;
};

}  // namespace norta
