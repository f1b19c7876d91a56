#pragma once

#include <memory>
#include <string>
#include <utility>

namespace norta {

class IEmpresa;

// In whose name the program works: company, user, station and process.
class IAppSession {
public:
    virtual ~IAppSession() = default;
    virtual int GetIdEmpresa() const = 0;
    virtual int GetIdUsuario() const = 0;
    // The terminal's name.
    virtual void GetEstacao(std::string& estacao) const = 0;
    // Unused by this program; kept for the other applications' sessions.
    virtual void GetNomeUsuario(std::string& nome) const = 0;
    // The process identification written into lock rows.
    virtual void GetIdProcesso(std::string& idProcesso) const = 0;
    // Unused by this program.
    virtual int GetIdModulo() const = 0;
    // Replaces company number and user id.
    virtual void SetIds(int idEmpresa, int idUsuario) = 0;
};

// The batch program's session: fixed numbers, and the station and process identification
// its lock rows carry (empty unless given).
class TAppSession : public IAppSession {
public:
    TAppSession(int idEmpresa, int idUsuario, std::string estacao = {}, std::string idProcesso = {})
        : idEmpresa_(idEmpresa),
          idUsuario_(idUsuario),
          estacao_(std::move(estacao)),
          idProcesso_(std::move(idProcesso)) {}

    int GetIdEmpresa() const override { return idEmpresa_; }
    int GetIdUsuario() const override { return idUsuario_; }
    void GetEstacao(std::string& estacao) const override { estacao = estacao_; }
    void GetNomeUsuario(std::string& nome) const override { nome.clear(); }
    void GetIdProcesso(std::string& idProcesso) const override { idProcesso = idProcesso_; }
    int GetIdModulo() const override { return 0; }
    void SetIds(int idEmpresa, int idUsuario) override {
        idEmpresa_ = idEmpresa;
        idUsuario_ = idUsuario;
    }

private:
    int idEmpresa_;
    int idUsuario_;
    std::string estacao_;
    std::string idProcesso_;
};

// The active session; empty until the start-up context sets it.
extern std::shared_ptr<IAppSession> SessaoAtiva;

// The active company; empty until the start-up context sets it. Does not own the company.
extern IEmpresa* EmpresaAtual;

}  // namespace norta
