// Shared declarations of the exchange area of the module: the classes Exchange,
// MultiExchange, Order, Event and the result classes, and the conversions they
// share.
#ifndef TESSARIN_PYTHON_EXCHANGE_AREA_H_
#define TESSARIN_PYTHON_EXCHANGE_AREA_H_

#include <Python.h>

#include <string_view>
#include <utility>
#include <vector>

#include "bind/bind.h"
#include "event.h"
#include "exchange.h"
#include "multi_exchange.h"
#include "order.h"
#include "result.h"
#include "snapshot.h"
#include "stop.h"
#include "trade.h"

namespace tessarin::python {

// A new list of Trade objects.
PyObject* trade_list(const std::vector<Trade>& trades);
PyObject* trade_list(const TradeLog& trades);
// A new list of Event objects.
PyObject* event_list(const EventLog& events);

// The Event objects of a Python sequence, read in place one at a time: a range
// for Exchange::replay that copies neither the sequence nor its events. An
// element is checked when it is reached (anything but an Event: TypeError) and
// kept under shared access while its event is applied.
class EventSequence {
 public:
  // Shared access to one element's event; converts to the event.
  class Element {
   public:
    Element(bind::Ref item, bind::Object<Event>* event)
        : item_(std::move(item)), guard_(event->access), event_(event->value) {}
    operator const Event&() const { return event_; }

   private:
    bind::Ref item_;  // the element stays alive however the sequence changes
    bind::AccessGuard<bind::Access::kShared> guard_;
    const Event& event_;
  };

  class iterator {
   public:
    iterator(const EventSequence* sequence, Py_ssize_t index) : sequence_(sequence), index_(index) {}
    Element operator*() const { return sequence_->element(index_); }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    // The end is reached once the index passes the sequence's current length.
    bool operator!=(const iterator&) const { return index_ < sequence_->size(); }

   private:
    const EventSequence* sequence_;
    Py_ssize_t index_;
  };

  // REQUIRES: `fast` is a list or tuple (PySequence_Fast).
  EventSequence(bind::Ref fast, std::string_view param) : fast_(std::move(fast)), param_(param) {}

  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, 0); }

 private:
  Py_ssize_t size() const { return PySequence_Fast_GET_SIZE(fast_.get()); }
  Element element(Py_ssize_t index) const;

  bind::Ref fast_;
  std::string_view param_;
};

// The argument `i` as a sequence of Event objects (not a sequence: TypeError).
// A sequence of Event objects (not a sequence: TypeError).
EventSequence events_arg(PyObject* obj, std::string_view param);

// Converters for the results every trading method returns.
PyObject* to_python(SubmitResult&& r);
PyObject* to_python(CancelResult&& r);
PyObject* to_python(ModifyResult&& r);
PyObject* to_python(StopSubmitResult&& r);

}  // namespace tessarin::python

template <>
struct tessarin::bind::Converter<tessarin::python::EventSequence> {
  static python::EventSequence convert(PyObject* o, std::string_view p) { return python::events_arg(o, p); }
};

#endif  // TESSARIN_PYTHON_EXCHANGE_AREA_H_
