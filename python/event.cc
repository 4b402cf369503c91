// The Python Event class: one replayable request, with its JSON text as the
// supported way to store it (__getstate__ / __setstate__).
#include <string>

#include "event_json.h"
#include "exchange_area.h"
#include "registry.h"

namespace tessarin::python {
namespace {

std::string getstate(const Event& e) { return event_to_json(e); }

void setstate(Event& e, std::string_view state) {
  // Only a valid event replaces the held one.
  e = bind::value_or_raise(event_from_json(state));
}

constexpr char kGetStateSig[] = "__getstate__($self)";
constexpr char kSetStateSig[] = "__setstate__($self, state)";

PyMethodDef kEventMethods[] = {
    bind::method<kGetStateSig, getstate>(),
    bind::method<kSetStateSig, setstate>(),
    bind::kEndMethods,
};

PyGetSetDef kEventGetSet[] = {
    bind::getter<[](const Event& e) { return event_kind(e); }>("kind"),
    bind::kEndGetSet,
};

}  // namespace

PyObject* event_list(const EventLog& events) { return bind::wrap_list<Event>(events); }

std::vector<Event> events_arg(PyObject* obj, std::string_view param) {
  std::vector<bind::Ref> items = bind::to_object_list(obj, param);
  std::vector<Event> events;
  events.reserve(items.size());
  for (const bind::Ref& item : items) {
    if (!bind::is_instance<Event>(item.get())) {
      bind::argument_error(PyExc_TypeError, param,
                           "expected a sequence of Event, found " + std::string(bind::type_name(item.get())));
    }
    bind::Object<Event>* event = bind::object_of<Event>(item.get());
    bind::AccessGuard<bind::Access::kShared> guard(event->access);
    events.push_back(event->value);
  }
  return events;
}

int add_event_class(PyObject* m) {
  return bind::add_class<Event>(
      m, {"tessarin.Event", nullptr, kEventMethods, kEventGetSet, bind::repr<event_debug_text>()});
}

}  // namespace tessarin::python
