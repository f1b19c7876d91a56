#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "foundation/VntException.h"
#include "foundation/VntJournalAppender.h"

namespace vnt {
namespace {

// An unnamed temporary file and what was written to it.
class Arquivo {
public:
    Arquivo() : file_(std::tmpfile(), &std::fclose) {}
    int Fd() const { return ::fileno(file_.get()); }
    std::string Texto() const {
        std::string texto;
        char buf[4096];
        ::lseek(Fd(), 0, SEEK_SET);
        for (ssize_t n; (n = ::read(Fd(), buf, sizeof buf)) > 0;)
            texto.append(buf, static_cast<std::size_t>(n));
        return texto;
    }
    std::string Stream() const {
        struct stat st {};
        ::fstat(Fd(), &st);
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

TEST(VntJournalAppender, JournalStreamSoQuandoNomeiaODescritor) {
    Arquivo a, outro;
    const struct {
        const char* caso;
        std::string valor;
        bool nulo;
        bool journal;
    } casos[] = {
        {"o próprio arquivo", a.Stream(), false, true},
        {"outro arquivo", outro.Stream(), false, false},
        {"ausente", "", true, false},
        {"vazio", "", false, false},
        {"só o dispositivo", a.Stream().substr(0, a.Stream().find(':')), false, false},
        {"lixo depois", a.Stream() + "x", false, false},
        {"texto", "abc:def", false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(IsJournalStream(a.Fd(), c.nulo ? nullptr : c.valor.c_str()), c.journal);
    }
}

TEST(VntJournalAppender, PrioridadeDoJournalPorNivel) {
    const struct {
        TLogLevel nivel;
        int prioridade;
    } casos[] = {{TLogLevel::FATAL, 2}, {TLogLevel::ERROR, 3}, {TLogLevel::WARN, 4},
                 {TLogLevel::INFO, 6},  {TLogLevel::DEBUG, 7}, {TLogLevel::TRACE, 7}};
    for (const auto& c : casos) {
        SCOPED_TRACE(LevelNames[static_cast<int>(c.nivel)]);
        EXPECT_EQ(JournalPriority(c.nivel), c.prioridade);
    }
}

TEST(VntJournalAppender, LinhasComPrefixoNoJournalEHoraForaDele) {
    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "journal" : "terminal");
        Arquivo a;
        ::setenv("JOURNAL_STREAM", journal ? a.Stream().c_str() : "0:0", 1);
        TJournalAppender appender(a.Fd());
        ::unsetenv("JOURNAL_STREAM");
        EXPECT_EQ(appender.Journal(), journal);
        appender.Append({"Começo ção", TLogLevel::INFO, "L"});
        appender.Append({"\x04", TLogLevel::INFO, "L"});
        appender.Append({"linha\r\nforjada", TLogLevel::ERROR, "L"});
        appender.Append({"aviso", TLogLevel::WARN, "L"});
        const std::string texto = a.Texto();
        if (journal) {
            EXPECT_EQ(texto, "<6>[INFO] Começo ção\n<3>[ERROR] linha  forjada\n<4>[WARN] aviso\n");
        } else {
            const std::string hora = R"(\d\d:\d\d:\d\d\.\d\d\d )";
            EXPECT_TRUE(std::regex_match(
                texto, std::regex(hora + R"(\[INFO\] Começo ção\n)" + hora +
                                  R"(\[ERROR\] linha  forjada\n)" + hora + R"(\[WARN\] aviso\n)")))
                << texto;
        }
    }
}

TEST(VntJournalAppender, LeitorQueSaiNaoDerrubaENadaMaisETentado) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // As the program runs: a write to a pipe without reader fails instead of ending it.
    const auto anterior = std::signal(SIGPIPE, SIG_IGN);
    TJournalAppender appender(fds[1]);
    try {
        appender.Append({"primeira", TLogLevel::INFO, "L"});
        ADD_FAILURE() << "the write has no reader";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Erro ao gravar na saída de erro: Broken pipe");
    }
    EXPECT_NO_THROW(appender.Append({"segunda", TLogLevel::ERROR, "L"}));
    std::signal(SIGPIPE, anterior);
    ::close(fds[1]);
}

}  // namespace
}  // namespace vnt
