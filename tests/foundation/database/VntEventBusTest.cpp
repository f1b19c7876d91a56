/*
 * Checks TEventBus delivery. Handlers subscribe to event classes, and each posted event reaches
 * them in subscription order, once per handler. A subscription to a subclass joins its ancestor's
 * group, and setting Handled stops the delivery. The bus destroys each posted event even when no
 * handler listens or when a handler throws. Assinante appends "name:Class;" to a shared string, so
 * the order of calls is checked as a single text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/database/VntEventBus.h"

namespace vnt {
namespace {

class TEventoA : public TEvent {
public:
    VNT_DECLARE_EVENT_CLASS(TEventoA, TEvent)
    explicit TEventoA(int* destruidos = nullptr) : destruidos_(destruidos) {}
    ~TEventoA() override {
        if (destruidos_) ++*destruidos_;
    }

private:
    // The destructor increments this counter, so tests can see when the bus destroys an event;
    // when it is null, nothing is counted.
    int* destruidos_;
};

class TEventoFilhoDeA : public TEventoA {
public:
    VNT_DECLARE_EVENT_CLASS(TEventoFilhoDeA, TEventoA)
    using TEventoA::TEventoA;
};

class TEventoB : public TEvent {
public:
    VNT_DECLARE_EVENT_CLASS(TEventoB, TEvent)
};

// Records each call in a shared journal; may mark the event handled or raise.
class Assinante : public IEventHandler {
public:
    Assinante(std::string nome, std::string& diario, bool marca = false, bool falha = false)
        : nome_(std::move(nome)), diario_(diario), marca_(marca), falha_(falha) {}
    void Handle(TEvent& e) override {
        diario_ += nome_ + ":" + e.Class().Name + ";";
        if (falha_) throw std::runtime_error("falhou");
        if (marca_) e.Handled = true;
    }

private:
    std::string nome_;
    std::string& diario_;
    bool marca_, falha_;
};

TEST(TEventBus, EntregaNaOrdemDeAssinaturaUmaVezPorAssinante) {
    TEventBus bus;
    std::string diario;
    Assinante a("a", diario), b("b", diario);
    bus.Subscribe(&a, {&TEventoA::StaticClass()});
    bus.Subscribe(&b, {&TEventoA::StaticClass(), &TEventoB::StaticClass()});
    // Subscribing a again adds no second delivery, which is why the journal holds "a:TEventoA;"
    // only once.
    bus.Subscribe(&a, {&TEventoA::StaticClass()});
    bus.Post(std::make_unique<TEventoA>());
    bus.Post(std::make_unique<TEventoB>());
    EXPECT_EQ(diario, "a:TEventoA;b:TEventoA;b:TEventoB;");
}

TEST(TEventBus, GrupoDoAncestralServeOsDescendentes) {
    TEventBus bus;
    std::string diario;
    Assinante a("a", diario), f("f", diario);
    bus.Subscribe(&a, {&TEventoA::StaticClass()});
    // The child class joins its ancestor's group: f then hears every TEventoA too.
    bus.Subscribe(&f, {&TEventoFilhoDeA::StaticClass()});
    bus.Post(std::make_unique<TEventoFilhoDeA>());
    bus.Post(std::make_unique<TEventoA>());
    EXPECT_EQ(diario, "a:TEventoFilhoDeA;f:TEventoFilhoDeA;a:TEventoA;f:TEventoA;");
}

TEST(TEventBus, HandledInterrompeEDesassinarRemoveDeTodos) {
    TEventBus bus;
    std::string diario;
    Assinante a("a", diario, /*marca=*/true), b("b", diario);
    bus.Subscribe(&a, {&TEventoA::StaticClass(), &TEventoB::StaticClass()});
    bus.Subscribe(&b, {&TEventoA::StaticClass()});
    bus.Post(std::make_unique<TEventoA>());
    bus.Unsubscribe(&a);
    bus.Post(std::make_unique<TEventoA>());
    bus.Post(std::make_unique<TEventoB>());
    // The first post stops after a, because a marks the event Handled. Once a has unsubscribed,
    // the second TEventoA reaches b, and TEventoB reaches no one, since only a had subscribed to
    // it.
    EXPECT_EQ(diario, "a:TEventoA;b:TEventoA;");
}

TEST(TEventBus, EventoEhDestruidoSemAssinantesEQuandoOHandlerFalha) {
    TEventBus bus;
    int destruidos = 0;
    bus.Post(std::make_unique<TEventoA>(&destruidos));
    EXPECT_EQ(destruidos, 1);

    std::string diario;
    Assinante falha("x", diario, false, /*falha=*/true), depois("y", diario);
    bus.Subscribe(&falha, {&TEventoA::StaticClass()});
    bus.Subscribe(&depois, {&TEventoA::StaticClass()});
    // The handler's exception leaves Post, the handler after it is never called, and the event is
    // still destroyed, so the counter reaches 2.
    EXPECT_THROW(bus.Post(std::make_unique<TEventoA>(&destruidos)), std::runtime_error);
    EXPECT_EQ(destruidos, 2);
    EXPECT_EQ(diario, "x:TEventoA;");
}

}  // namespace
}  // namespace vnt
