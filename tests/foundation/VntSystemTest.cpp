#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/VntSystem.h"
#include "support/TestSupport.h"

namespace vnt {
namespace {

using soltra::test::TempDir;

// Whether a fresh process sees the named lock as taken.
bool OutroProcessoVeOcupado(const std::string& nome, const std::string& pasta) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        TNamedMutex m(nome, pasta);
        ::_exit(m.Created() && m.AlreadyExists() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WEXITSTATUS(status) == 1;
}

TEST(TNamedMutex, OcupadoEnquantoODonoVive) {
    TempDir dir;
    {
        TNamedMutex m("Global\\SincronizadorSoltra__opt_a_", dir.Path());
        ASSERT_TRUE(m.Created());
        EXPECT_FALSE(m.AlreadyExists());
        EXPECT_TRUE(OutroProcessoVeOcupado("Global\\SincronizadorSoltra__opt_a_", dir.Path()));
        EXPECT_FALSE(OutroProcessoVeOcupado("Global\\SincronizadorSoltra__opt_b_", dir.Path()));
    }
    EXPECT_FALSE(OutroProcessoVeOcupado("Global\\SincronizadorSoltra__opt_a_", dir.Path()));
}

TEST(TNamedMutex, ProcessoQueMorreLiberaOMutex) {
    TempDir dir;
    const pid_t pid = ::fork();
    if (pid == 0) {
        TNamedMutex m("x", dir.Path());
        ::pause();  // killed while holding it
        ::_exit(0);
    }
    // Let the child take the lock, then kill it without any clean-up.
    for (int i = 0; i < 100 && !OutroProcessoVeOcupado("x", dir.Path()); ++i) ::usleep(20000);
    ASSERT_TRUE(OutroProcessoVeOcupado("x", dir.Path()));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    TNamedMutex m("x", dir.Path());
    EXPECT_TRUE(m.Created());
    EXPECT_FALSE(m.AlreadyExists());
}

TEST(TNamedMutex, PastaImpossivelNaoCriaEInformaOErro) {
    TempDir dir;
    soltra::test::WriteFile(dir.File("arquivo"), "x");
    TNamedMutex m("x", dir.File("arquivo"));
    EXPECT_FALSE(m.Created());
    EXPECT_FALSE(m.AlreadyExists());
    EXPECT_EQ(m.ErrorCode(), ENOTDIR);
}

TEST(VntSystem, ProgramaEPasta) {
    EXPECT_EQ(ProgramFileName(), "foundation_tests");
    ASSERT_FALSE(ProgramFolder().empty());
    EXPECT_EQ(ProgramFolder().back(), '/');
    EXPECT_EQ(ProgramFolder() + ProgramFileName(), ExecutablePath());
    EXPECT_EQ(ProcessId(), static_cast<int>(::getpid()));
}

}  // namespace
}  // namespace vnt
