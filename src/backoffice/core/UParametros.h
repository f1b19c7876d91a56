#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backoffice/core/TParametroEnum.h"
#include "backoffice/core/TParametrosCatalogo.h"
#include "foundation/VntVariant.h"

namespace norta {

// Kind of a parameter, from the kind of its default.
enum class TTipoParametro : std::uint8_t {
    Inteiro = 0,
    Texto = 1,
    Booleano = 2,
    Decimal = 3,
};

// The kind of a parameter whose default is Valor. Throws vnt::VntException "Tipo de
// parâmetro não suportado!" for Null and Empty.
TTipoParametro TipoDoValor(const vnt::TVariant& valor);

// One parameter of the catalogue; owned by TParametros.
class TParametro {
public:
    // An unregistered parameter: integer kind, no value.
    TParametro() = default;

    TParametroEnum Indice() const { return indice_; }
    // IdParametro of the stored row last applied; 0 while none was.
    std::int32_t IdParametro() const { return idParametro_; }
    // The enumeration name in upper case.
    const std::string& Nome() const { return nome_; }
    std::string_view Descricao() const { return descricao_; }
    TTipoParametro Tipo() const { return tipo_; }
    const vnt::TVariant& Valor() const { return valor_; }
    const vnt::TVariant& ValorPadrao() const { return valorPadrao_; }
    // EscopoEmpresa, EscopoEstacao and EscopoUsuario flags.
    std::uint8_t Escopo() const { return escopo_; }
    std::int32_t Empresa() const { return empresa_; }
    // The catalogue's user when the scope has EscopoUsuario, otherwise 0.
    std::int32_t IdUsuario() const { return idUsuario_; }
    // The catalogue's workstation when the scope has EscopoEstacao, otherwise empty.
    const std::string& Estacao() const { return estacao_; }
    // Changed by SetValor since it was registered or loaded.
    bool Modificado() const { return modificado_; }
    // Set on every parameter at the end of each load.
    bool Carregado() const { return carregado_; }

    // The value's text as a decimal 32-bit integer (blanks around it allowed); 0 when it is
    // not one.
    std::int32_t AsInteger() const;
    // Boolean kind: the value as a truth value (texts "True"/"False" in any case, or a number:
    // true when not 0); throws vnt::EConvertError for other texts. Other kinds: true when the
    // lowest byte of AsInteger is not 0.
    bool AsBoolean() const;
    // The value as a number: texts read with "," as decimal and "." as thousands separator
    // (0 when unreadable); numbers directly; other kinds 0. Never throws.
    double AsFloat() const;

    // Null resets the value to the zero of the kind (Modificado kept). Otherwise, when the
    // text forms differ, the value becomes Valor (the default instead, for an integer
    // parameter given an empty text) and Modificado is set.
    void SetValor(const vnt::TVariant& valor);

private:
    friend class TParametros;

    TParametroEnum indice_{};
    std::int32_t idParametro_ = 0;
    std::string nome_;
    std::string_view descricao_;
    TTipoParametro tipo_ = TTipoParametro::Inteiro;
    vnt::TVariant valor_;
    vnt::TVariant valorPadrao_;
    std::uint8_t escopo_ = EscopoSistema;
    std::int32_t empresa_ = 0;
    std::int32_t idUsuario_ = 0;
    std::string estacao_;
    bool modificado_ = false;
    bool carregado_ = false;
};

// The catalogue of the 724 parameters for one company, user and workstation, with the values
// stored in TGerParametros applied over the built-in defaults.
class TParametros {
public:
    // The database event after which the stored values are read again.
    static constexpr std::string_view EventoAtualizados = "EVT_PARAMETROS_ATUALIZADOS";

    // Records the context and loads (SetContexto). Throws what the database layer throws
    // (vnt::EDatabaseError when there is no connection pool).
    TParametros(std::int32_t empresa, std::int32_t usuario);
    ~TParametros();
    TParametros(const TParametros&) = delete;
    TParametros& operator=(const TParametros&) = delete;

    // Records both ids, rebuilds the workstation name, then Reload.
    void SetContexto(std::int32_t empresa, std::int32_t usuario);
    // Reads the stored values of the context and applies them over the defaults. On a
    // database error the parameters stay as they were and the error propagates.
    void Reload();
    // Reload when Nome is EventoAtualizados exactly (letter case included); else nothing.
    void HandleEvent(std::string_view nome);

    // The parameter at Indice; owned by the catalogue.
    TParametro& Parametro(TParametroEnum indice) const;

    std::int32_t Empresa() const { return empresa_; }
    std::int32_t Usuario() const { return usuario_; }
    const std::string& Estacao() const { return estacao_; }

    // This machine's workstation name: host name, "-", login name, each cut to 15
    // characters.
    static std::string NomeEstacao();

private:
    // Registers every parameter with its default (first call creates them).
    void CreateDefaults();
    void AddParametro(TParametroEnum indice, const vnt::TVariant& valorPadrao,
                      std::string_view descricao, std::uint8_t escopo);

    std::int32_t usuario_ = 0;
    std::int32_t empresa_ = 0;
    std::string estacao_;
    std::array<std::unique_ptr<TParametro>, ParametroCount> parametros_;
};

// The built-in default of a catalogue definition as a value: Boolean, Integer, String,
// Currency or DateTime.
vnt::TVariant ValorPadraoDe(const TDefinicaoParametro& definicao);

// The process's catalogue: created by the start-up context before any entity, reset at its
// end.
extern std::unique_ptr<TParametros> Parametros;

// The parameter at Indice of the process's catalogue. Throws vnt::VntException when the
// catalogue was not created.
TParametro& Parametro(TParametroEnum indice);

}  // namespace norta
