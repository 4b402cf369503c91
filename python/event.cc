// The Python Event class: one replayable request, with its JSON text as the
// supported way to store it (__getstate__ / __setstate__).
#include <string>

#include "event_json.h"
#include "exchange_area.h"
#include "registry.h"

namespace tessarin::python {
namespace {

// The pickle state is the event's JSON text, which setstate parses back through event_from_json.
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

EventSequence::Element EventSequence::element(Py_ssize_t index) const {
  // PySequence_Fast_GET_ITEM does no bounds check; the iterator calls element only while the index
  // is below the sequence's current length, and borrow keeps the item alive inside the Element.
  bind::Ref item = bind::Ref::borrow(PySequence_Fast_GET_ITEM(fast_.get(), index));
  if (!bind::is_instance<Event>(item.get())) {
    // The TypeError names the parameter and the type of the offending element.
    bind::argument_error(PyExc_TypeError, param_,
                         "expected a sequence of Event, found " + std::string(bind::type_name(item.get())));
  }
  bind::Object<Event>* event = bind::object_of<Event>(item.get());
  return Element(std::move(item), event);
}

EventSequence events_arg(PyObject* obj, std::string_view param) {
  return EventSequence(bind::fast_sequence(obj, param), param);
}

int add_event_class(PyObject* m) {
  // Event gets no docstring and no constructor entry here; its repr is event_debug_text and kind
  // is its only attribute getter.
  return bind::add_class<Event>(
      m, {"tessarin.Event", nullptr, kEventMethods, kEventGetSet, bind::repr<event_debug_text>()});
}

}  // namespace tessarin::python
