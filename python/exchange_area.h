// Shared declarations of the exchange area of the module: the classes Exchange,
// MultiExchange, Order, Event and the result classes, and the conversions they
// share.
#ifndef TESSARIN_PYTHON_EXCHANGE_AREA_H_
#define TESSARIN_PYTHON_EXCHANGE_AREA_H_

#include <Python.h>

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
PyObject* trade_list(const ChunkedVector<Trade>& trades);
// A new list of Event objects.
PyObject* event_list(const EventLog& events);

// The events of a Python sequence of Event objects (any other element: TypeError).
std::vector<Event> events_arg(PyObject* obj, std::string_view param);

// Converters for the results every trading method returns.
PyObject* to_python(SubmitResult&& r);
PyObject* to_python(CancelResult&& r);
PyObject* to_python(ModifyResult&& r);
PyObject* to_python(StopSubmitResult&& r);

}  // namespace tessarin::python

template <>
struct tessarin::bind::Converter<std::vector<tessarin::Event>> {
  static std::vector<Event> convert(PyObject* o, std::string_view p) { return python::events_arg(o, p); }
};

#endif  // TESSARIN_PYTHON_EXCHANGE_AREA_H_
