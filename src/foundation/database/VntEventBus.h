#pragma once

#include <memory>
#include <vector>

namespace vnt {

// Run-time class of an event: its name and its parent class, so that a group that serves
// an ancestor also serves its descendants.
struct TEventClass {
    const char* Name;
    const TEventClass* Parent;
    // True when this class is Other or descends from it.
    bool InheritsFrom(const TEventClass& other) const;
};

// Base of every in-process event.
class TEvent {
public:
    virtual ~TEvent() = default;
    static const TEventClass& StaticClass();
    virtual const TEventClass& Class() const { return StaticClass(); }
    // Set by a handler to stop the dispatch.
    bool Handled = false;
};

// Declares an event class with its run-time class descriptor.
#define VNT_DECLARE_EVENT_CLASS(Name, Base)                             \
    static const ::vnt::TEventClass& StaticClass() {                    \
        static const ::vnt::TEventClass c{#Name, &Base::StaticClass()}; \
        return c;                                                       \
    }                                                                   \
    const ::vnt::TEventClass& Class() const override {                  \
        return StaticClass();                                           \
    }

// Receives the events of the classes it subscribed to.
class IEventHandler {
public:
    virtual ~IEventHandler() = default;
    // Handles one event; may set Event.Handled; an exception stops the dispatch.
    virtual void Handle(TEvent& event) = 0;
};

// Subscribers of one event class (and of its descendants), in order of subscription.
struct TEventHandlerGroup {
    const TEventClass* EventClass;
    std::vector<IEventHandler*> Handlers;
};

// In-process publish and subscribe; used from the main thread only.
class TEventBus {
public:
    // Adds the subscriber to the group of each class (created when missing); a subscriber
    // is in a group at most once. The subscriber must unsubscribe before it goes.
    void Subscribe(IEventHandler* subscriber, const std::vector<const TEventClass*>& classes);
    // Removes the subscriber from every group.
    void Unsubscribe(IEventHandler* subscriber);
    // Hands the event to the subscribers of its group until one marks it handled, then
    // destroys it; a handler's exception reaches the caller.
    void Post(std::unique_ptr<TEvent> event);

private:
    TEventHandlerGroup* FindGroup(const TEventClass& cls);
    std::vector<TEventHandlerGroup> groups_;
};

// The process-wide bus.
TEventBus& EventBus();

}  // namespace vnt
