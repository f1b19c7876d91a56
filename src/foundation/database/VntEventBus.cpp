/*
 * Dispatches events by run-time class. Subscribe files each handler under a group keyed by an
 * event class, and Post hands an event to the handlers of the first group whose class the event
 * equals or descends from.
 */
#include "foundation/database/VntEventBus.h"

#include <algorithm>

namespace vnt {

bool TEventClass::InheritsFrom(const TEventClass& other) const {
    for (const TEventClass* c = this; c != nullptr; c = c->Parent)
        if (c == &other) return true;
    return false;
}

const TEventClass& TEvent::StaticClass() {
    static const TEventClass c{"TEvent", nullptr};
    return c;
}

TEventHandlerGroup* TEventBus::FindGroup(const TEventClass& cls) {
    // Groups are searched in order of creation, so a group for an ancestor made earlier takes the
    // event ahead of any later group for a descendant.
    for (auto& g : groups_)
        if (cls.InheritsFrom(*g.EventClass)) return &g;
    return nullptr;
}

void TEventBus::Subscribe(IEventHandler* subscriber,
                          const std::vector<const TEventClass*>& classes) {
    for (const TEventClass* cls : classes) {
        TEventHandlerGroup* g = FindGroup(*cls);
        // A new group is made only when no group serves this class or an ancestor of it; otherwise
        // the subscriber joins that existing group.
        if (g == nullptr) g = &groups_.emplace_back(TEventHandlerGroup{cls, {}});
        if (std::find(g->Handlers.begin(), g->Handlers.end(), subscriber) == g->Handlers.end())
            g->Handlers.push_back(subscriber);
    }
}

void TEventBus::Unsubscribe(IEventHandler* subscriber) {
    for (auto& g : groups_) std::erase(g.Handlers, subscriber);
}

void TEventBus::Post(std::unique_ptr<TEvent> event) {
    TEventHandlerGroup* g = FindGroup(event->Class());
    if (g == nullptr) return;
    // A handler may subscribe or unsubscribe others while it runs: walk a copy.
    const std::vector<IEventHandler*> handlers = g->Handlers;
    for (IEventHandler* h : handlers) {
        h->Handle(*event);
        // Once a handler sets Handled, the later handlers in the copy never see the event.
        if (event->Handled) break;
    }
}

TEventBus& EventBus() {
    static TEventBus bus;
    return bus;
}

}  // namespace vnt
