// The Python IbkrBroker class: one Interactive Brokers connection, its results
// as plain dicts, lists and ints, and its log records forwarded to the standard
// logging module under "tessarin.broker.ibkr.client", "tessarin.broker.ibkr.orders"
// and "tessarin.broker.parse".
//
// Log records are queued by the broker's sink (the TWS reader thread logs too,
// and must never take the interpreter lock, which the calling thread holds
// while it waits) and emitted on the calling thread before each method returns.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bind/bind.h"
#include "broker/src/ibkr/ibkr_broker.h"
#include "parsers.h"
#include "registry.h"

namespace tessarin::python {
namespace {

using bind::method;
using bind::Ref;
using broker::BrokerError;
using broker::LogLevel;
using broker::ibkr::IbkrBroker;

// Records waiting for the calling thread.
class LogQueue {
 public:
  // Each record owns its target and message as std::string, because take() hands the records to
  // the calling thread after push has returned.
  struct Record {
    LogLevel level;
    std::string target;
    std::string message;
  };

  // Called from the broker's log sink, possibly on the TWS reader thread; it only takes the mutex
  // and appends, never touching Python.
  void push(const broker::LogRecord& r) {
    std::lock_guard lock(mu_);
    records_.push_back({r.level, std::string(r.target), std::string(r.message)});
  }
  // Swaps out the whole vector under the lock and leaves an empty one, so records come out in push
  // order and any record pushed after this point waits for the next take.
  std::vector<Record> take() {
    std::lock_guard lock(mu_);
    return std::exchange(records_, {});
  }

 private:
  // Guards records_ between the sink's thread and the calling thread.
  std::mutex mu_;
  std::vector<Record> records_;
};

// The value held by each Python IbkrBroker object. The queue is shared through a shared_ptr with
// the sink lambda built in make_broker, so it lives as long as either of them holds it.
struct PyIbkrBroker {
  std::shared_ptr<LogQueue> queue;
  IbkrBroker broker;
};

// The loggers whose effective levels listening_level combines to pick the broker's log threshold.
constexpr const char* kLoggerNames[] = {
    "tessarin.broker.ibkr.client",
    "tessarin.broker.ibkr.orders",
    "tessarin.broker.parse",
};

// "tessarin_broker::ibkr::client" -> "tessarin.broker.ibkr.client".
std::string logger_name(std::string_view target) {
  // Precondition: target begins with "tessarin_broker", whose length is cut off unconditionally.
  // Example: "tessarin_broker::parse" leaves "::parse"; at i=0 the "::" becomes '.', and i skips
  // both colons; the result is "tessarin.broker.parse".
  std::string out = "tessarin.broker";
  target.remove_prefix(std::string_view("tessarin_broker").size());
  for (size_t i = 0; i < target.size(); ++i) {
    if (target.substr(i, 2) == "::") {
      out += '.';
      // Skips the second colon; the loop's own increment then moves past it.
      ++i;
    } else {
      out += target[i];
    }
  }
  return out;
}

// Uses the numeric values of the logging module's ERROR, WARNING, INFO and DEBUG levels; every
// other level, such as Trace, maps to 5, below DEBUG.
int python_level(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return 40;
    case LogLevel::Warn:
      return 30;
    case LogLevel::Info:
      return 20;
    case LogLevel::Debug:
      return 10;
    default:
      return 5;
  }
}

// PyImport_ImportModule returns a new reference, which Ref takes over; a null result becomes
// ErrorAlreadySet through check.
Ref logging_module() { return Ref::steal(bind::check(PyImport_ImportModule("logging"))); }

Ref get_logger(PyObject* logging, const char* name) {
  return Ref::steal(bind::check(PyObject_CallMethod(logging, "getLogger", "s", name)));
}

// The most verbose level any of the three loggers would emit, so records
// nobody listens to are never formatted.
LogLevel listening_level() {
  // Starts above every standard level so that the first logger's level replaces it.
  Ref logging = logging_module();
  long lowest = 1000;
  for (const char* name : kLoggerNames) {
    Ref logger = get_logger(logging.get(), name);
    Ref level = Ref::steal(bind::check(PyObject_CallMethod(logger.get(), "getEffectiveLevel", nullptr)));
    // PyLong_AsLong reports a failure as -1 with an error set; that error is checked once, after
    // all conversions.
    lowest = std::min(lowest, PyLong_AsLong(level.get()));
  }
  Ref root = Ref::steal(bind::check(PyObject_GetAttrString(logging.get(), "root")));
  Ref manager = Ref::steal(bind::check(PyObject_GetAttrString(root.get(), "manager")));
  Ref disable = Ref::steal(bind::check(PyObject_GetAttrString(manager.get(), "disable")));
  // logging.disable(n) suppresses level n and below, so nothing below n+1 can be emitted. Example:
  // loggers at DEBUG (10) with disable(20) give max(10, 21) = 21.
  lowest = std::max(lowest, PyLong_AsLong(disable.get()) + 1);
  if (PyErr_Occurred()) throw bind::ErrorAlreadySet{};
  // Maps the number back to the most verbose broker level at or above it: 21 fails the checks for
  // 5, 10 and 20 and gives Warn.
  if (lowest <= 5) return LogLevel::Trace;
  if (lowest <= 10) return LogLevel::Debug;
  if (lowest <= 20) return LogLevel::Info;
  if (lowest <= 30) return LogLevel::Warn;
  if (lowest <= 40) return LogLevel::Error;
  return LogLevel::Off;
}

// Attached when the first record is forwarded, so an application that never
// configures logging sees nothing (and importing the module changes nothing).
void ensure_null_handler(PyObject* logging) {
  // A NullHandler on the parent "tessarin" logger covers all three child loggers and keeps the
  // logging module's last-resort handler from printing their records when the application
  // configured nothing.
  Ref logger = get_logger(logging, "tessarin");
  Ref handlers = Ref::steal(bind::check(PyObject_GetAttrString(logger.get(), "handlers")));
  Ref null_type = Ref::steal(bind::check(PyObject_GetAttrString(logging, "NullHandler")));
  // The handlers are taken as a list of strong references before the isinstance checks, which may
  // run Python code.
  for (const Ref& h : bind::to_object_list(handlers.get(), "handlers")) {
    // PyObject_IsInstance returns -1 with an error set, 0 or 1; a NullHandler already present
    // means nothing is added, so repeated calls add at most one.
    const int is_null = PyObject_IsInstance(h.get(), null_type.get());
    if (is_null < 0) throw bind::ErrorAlreadySet{};
    if (is_null == 1) return;
  }
  Ref handler = Ref::steal(bind::check(PyObject_CallNoArgs(null_type.get())));
  Ref added = Ref::steal(bind::check(PyObject_CallMethod(logger.get(), "addHandler", "O", handler.get())));
}

// Runs on the calling thread with the interpreter lock held. An empty queue returns before logging
// is even imported.
void emit_records(LogQueue& queue) {
  std::vector<LogQueue::Record> records = queue.take();
  if (records.empty()) return;
  Ref logging = logging_module();
  ensure_null_handler(logging.get());
  for (const LogQueue::Record& r : records) {
    Ref logger = get_logger(logging.get(), logger_name(r.target).c_str());
    Ref message = Ref::steal(bind::to_py(r.message));
    // "%s" keeps a message containing '%' from being read as a format.
    Ref done = Ref::steal(bind::check(
        PyObject_CallMethod(logger.get(), "log", "isO", python_level(r.level), "%s", message.get())));
  }
}

// Runs one broker operation with the log threshold taken from the logging
// configuration, then emits the queued records, then raises a broker error.
template <class F>
auto run(const PyIbkrBroker& self, F&& operation) {
  // The threshold is read again before every operation, so a change to the logging configuration
  // takes effect on the next call; until the first run the sink stays at Off, as make_broker
  // installed it.
  self.broker.log().set_threshold(listening_level());
  // The operation returns an Expected; its error is raised only after the queued records are
  // emitted, so the log lines that explain a failure reach logging before the exception does.
  auto result = operation();
  emit_records(*self.queue);
  return bind::value_or_raise(std::move(result));
}

// A host name: a str without NUL, which would cut the name short on its way to
// the resolver.
struct HostName {
  // Owned text, so the value outlives the Python string it was read from.
  std::string text;
};

}  // namespace
}  // namespace tessarin::python

template <>
struct tessarin::bind::Converter<tessarin::python::HostName> {
  // to_text yields a view of the Python string; convert copies it into HostName only after the
  // check.
  static python::HostName convert(PyObject* o, std::string_view p) {
    const std::string_view text = to_text(o, p);
    // Example: "localhost\0x" raises ValueError naming the parameter, instead of silently
    // resolving "localhost".
    if (text.find('\0') != std::string_view::npos) argument_error(PyExc_ValueError, p, "embedded null character");
    return {std::string(text)};
  }
};

namespace tessarin::python {
namespace {

// The constructor's Make function; its parameters follow kNewSig's order. The sink lambda keeps
// its own shared_ptr to the queue, and the sink starts at Off, so nothing is queued before run
// sets a threshold.
PyIbkrBroker make_broker(const HostName& host, uint16_t port, int32_t client_id) {
  auto queue = std::make_shared<LogQueue>();
  auto log = std::make_shared<broker::Log>();
  log->set_sink([queue](const broker::LogRecord& r) { queue->push(r); }, LogLevel::Off);
  return {queue, IbkrBroker(host.text, port, client_id, log)};
}

// A non-const self takes exclusive access to the object; the const-self methods below take shared
// access.
void connect(PyIbkrBroker& self) {
  run(self, [&] { return self.broker.connect(); });
}

void disconnect(PyIbkrBroker& self) {
  run(self, [&] { return self.broker.disconnect(); });
}

PyObject* new_dict() { return bind::check(PyDict_New()); }

// d is owned by a Ref, so the dict is released if a set_item throws; release() hands the new
// reference to the caller.
PyObject* position_dict(const broker::Position& p) {
  Ref d = Ref::steal(new_dict());
  bind::set_item(d.get(), "symbol", bind::to_py(p.symbol.text()));
  bind::set_item(d.get(), "quantity", bind::to_py(p.quantity));
  bind::set_item(d.get(), "avg_cost_cents", bind::to_py(p.avg_cost_cents));
  bind::set_item(d.get(), "market_value_cents", bind::to_py(p.market_value_cents));
  bind::set_item(d.get(), "unrealized_pnl_cents", bind::to_py(p.unrealized_pnl_cents));
  return d.release();
}

// Builds one dict per position, in the order the broker returned them.
PyObject* positions(const PyIbkrBroker& self) {
  const auto list = run(self, [&] { return self.broker.positions(); });
  return bind::list_of(list, position_dict);
}

PyObject* account(const PyIbkrBroker& self) {
  const broker::Account a = run(self, [&] { return self.broker.account(); });
  Ref d = Ref::steal(new_dict());
  bind::set_item(d.get(), "equity_cents", bind::to_py(a.equity_cents));
  bind::set_item(d.get(), "buying_power_cents", bind::to_py(a.buying_power_cents));
  bind::set_item(d.get(), "cash_cents", bind::to_py(a.cash_cents));
  bind::set_item(d.get(), "gross_position_value_cents", bind::to_py(a.gross_position_value_cents));
  return d.release();
}

PyObject* quote(const PyIbkrBroker& self, Symbol symbol) {
  const broker::Quote q = run(self, [&] { return self.broker.quote(symbol); });
  Ref d = Ref::steal(new_dict());
  bind::set_item(d.get(), "symbol", bind::to_py(q.symbol.text()));
  bind::set_item(d.get(), "bid_cents", bind::to_py(q.bid_cents));
  bind::set_item(d.get(), "ask_cents", bind::to_py(q.ask_cents));
  bind::set_item(d.get(), "last_cents", bind::to_py(q.last_cents));
  bind::set_item(d.get(), "volume", bind::to_py(q.volume));
  return d.release();
}

PyObject* order_status(const PyIbkrBroker& self, BrokerOrderId order_id) {
  const broker::BrokerOrderStatus s = run(self, [&] { return self.broker.order_status(order_id); });
  Ref d = Ref::steal(new_dict());
  bind::set_item(d.get(), "id", bind::to_py(s.id));
  bind::set_item(d.get(), "status", bind::to_py(broker::order_state_text(s.status)));
  bind::set_item(d.get(), "filled_quantity", bind::to_py(s.filled_quantity));
  bind::set_item(d.get(), "remaining_quantity", bind::to_py(s.remaining_quantity));
  bind::set_item(d.get(), "avg_fill_price_cents", bind::to_py(s.avg_fill_price_cents));
  return d.release();
}

void cancel_order(const PyIbkrBroker& self, BrokerOrderId order_id) {
  run(self, [&] { return self.broker.cancel_order(order_id); });
}

// Example: missing_price("limit_price_cents", "limit") raises ValueError "limit_price_cents
// required for limit orders".
[[noreturn]] void missing_price(const char* which, const char* order_type) {
  bind::raise(PyExc_ValueError, std::string(which) + " required for " + order_type + " orders");
}

// The text is matched with equals_ascii_lower. A price that the chosen type does not use is
// ignored, and stop_limit checks the stop price first, so when both are missing it reports the
// stop price.
broker::BrokerOrderType order_type_arg(std::string_view text, std::optional<int64_t> limit,
                                       std::optional<int64_t> stop) {
  if (equals_ascii_lower(text, "market")) return broker::MarketOrder{};
  if (equals_ascii_lower(text, "limit")) {
    if (!limit) missing_price("limit_price_cents", "limit");
    return broker::LimitOrder{*limit};
  }
  if (equals_ascii_lower(text, "stop")) {
    if (!stop) missing_price("stop_price_cents", "stop");
    return broker::StopOrder{*stop};
  }
  if (equals_ascii_lower(text, "stop_limit")) {
    if (!stop) missing_price("stop_price_cents", "stop_limit");
    if (!limit) missing_price("limit_price_cents", "stop_limit");
    return broker::StopLimitOrder{*stop, *limit};
  }
  // bind::raise is noreturn, so this branch needs no return value.
  bind::raise(PyExc_ValueError, "Invalid order_type '" + std::string(text) +
                                    "'. Use 'market', 'limit', 'stop', or 'stop_limit'.");
}

// Every argument is converted and checked before anything is sent.
BrokerOrderId submit_order(const PyIbkrBroker& self, Symbol symbol, Side side, uint64_t quantity,
                      std::string_view order_type, std::optional<int64_t> limit,
                      std::optional<std::string_view> client_order_id, std::optional<int64_t> stop) {
  // Every argument is converted and checked before run is called: a bad order type, a missing
  // price or a rejected client order id raises ValueError without contacting the broker or
  // refreshing the log threshold.
  broker::BrokerOrder order;
  order.symbol = symbol;
  // Any Side other than Buy is sent as Sell.
  order.side = side == Side::Buy ? broker::BrokerSide::Buy : broker::BrokerSide::Sell;
  order.quantity = quantity;
  order.order_type = order_type_arg(order_type, limit, stop);
  if (client_order_id) {
    auto id = broker::ClientOrderId::make(*client_order_id);
    // The ValueError carries the text of the error returned by ClientOrderId::make.
    if (!id.ok()) bind::raise(PyExc_ValueError, id.error().text());
    order.client_order_id = std::move(id).value();
  }
  return run(self, [&] { return self.broker.submit_order(order); });
}

// The repr is fixed text; it shows neither host nor port.
std::string broker_repr(const PyIbkrBroker&) { return "IbkrBroker(...)"; }

// Parsed at compile time into the parameter table that binds host, port and client_id to
// make_broker's parameters.
constexpr char kNewSig[] = "IbkrBroker(host, port, client_id)";
// Starts with the signature and "\n--\n\n", the layout CPython reads the class's text signature
// from.
constexpr char kBrokerDoc[] =
    "IbkrBroker(host, port, client_id)\n--\n\n"
    "Interactive Brokers connection.\n\n"
    "A connection to TWS or IB Gateway at host:port under an API client id. Creating the\n"
    "object contacts nothing; connect() opens the connection. Every broker failure raises\n"
    "RuntimeError with the broker's message.\n\n"
    "Waiting is bounded: connect() gives up after 10 s, and each request after 30 s, with\n"
    "a connection error naming what timed out; a lost connection ends the request in\n"
    "progress at once. The interpreter lock is held while waiting.\n\n"
    "Log records go to the logging module under 'tessarin.broker.ibkr.client',\n"
    "'tessarin.broker.ibkr.orders' and 'tessarin.broker.parse'.";
constexpr char kConnectSig[] = "connect($self)";
constexpr char kConnectDoc[] =
    "Open the connection (at most 10 s for the socket, handshake and readiness).\n"
    "A connection already open is replaced; a failed attempt keeps it.";
constexpr char kDisconnectSig[] = "disconnect($self)";
constexpr char kDisconnectDoc[] = "Close the connection; never fails, also when not connected.";
constexpr char kPositionsSig[] = "positions($self)";
constexpr char kPositionsDoc[] =
    "The account's positions as dicts, in the order TWS sends them (at most 30 s).\n"
    "market_value_cents is the cost basis of the absolute quantity.";
constexpr char kAccountSig[] = "account($self)";
constexpr char kAccountDoc[] = "Equity, buying power, cash and gross position value in cents (at most 30 s).";
constexpr char kSubmitSig[] =
    "submit_order($self, symbol, side, quantity, order_type=\"market\", limit_price_cents=None, "
    "client_order_id=None, stop_price_cents=None)";
constexpr char kSubmitDoc[] =
    "Place an order and return its TWS order id; nothing waits for a fill.\n"
    "order_type is 'market', 'limit', 'stop' or 'stop_limit'.";
constexpr char kStatusSig[] = "order_status($self, order_id)";
constexpr char kStatusDoc[] =
    "Always status 'Submitted' with zero quantities and price, for any id: TWS is not\n"
    "asked. Use it only to check that the connection is open.";
constexpr char kCancelSig[] = "cancel_order($self, order_id)";
constexpr char kCancelDoc[] =
    "Cancel an order (at most 30 s). Ids above 2147483647 raise RuntimeError before\n"
    "anything is sent; a notice that the order cannot be cancelled raises too.";
constexpr char kQuoteSig[] = "quote($self, symbol)";
constexpr char kQuoteDoc[] = "A market-data snapshot: bid, ask and last in cents (at most 30 s).";

// The table must end with kEndMethods; the constness of each function's first parameter chooses
// shared or exclusive access.
PyMethodDef kBrokerMethods[] = {
    method<kConnectSig, connect, kConnectDoc>(),
    method<kDisconnectSig, disconnect, kDisconnectDoc>(),
    method<kPositionsSig, positions, kPositionsDoc>(),
    method<kAccountSig, account, kAccountDoc>(),
    method<kSubmitSig, submit_order, kSubmitDoc>(),
    method<kStatusSig, order_status, kStatusDoc>(),
    method<kCancelSig, cancel_order, kCancelDoc>(),
    method<kQuoteSig, quote, kQuoteDoc>(),
    bind::kEndMethods,
};

}  // namespace

// Registers the class with no attributes and no vectorcall path, so construction goes through the
// tuple-and-dict constructor; returns 0, or -1 with a Python error set.
int add_ibkr_broker_class(PyObject* m) {
  return bind::add_class<PyIbkrBroker>(m, {"tessarin.IbkrBroker", kBrokerDoc, kBrokerMethods, nullptr,
                                           bind::repr<broker_repr>(),
                                           bind::constructor<PyIbkrBroker, kNewSig, make_broker>()});
}

}  // namespace tessarin::python
