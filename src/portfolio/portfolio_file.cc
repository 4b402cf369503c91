/*
 * Turns a Portfolio into pretty-printed JSON and back. JsonWriter builds the text in one pass. It
 * tracks three things: the nesting depth, whether the current container has an element yet, and
 * whether a key is waiting for its value. These decide where commas, newlines and indentation go.
 * Each position is written as a two-element array of symbol and position object, in the table's
 * order. Parsing goes to read_portfolio, and file access goes to the atomic-file helpers.
 */
#include "portfolio/portfolio_file.h"

#include <cmath>
#include <cstdio>

#include "format.h"
#include "portfolio/atomic_file.h"
#include "portfolio/portfolio_reader.h"

namespace tessarin {
namespace {

// Pretty JSON with two-space indentation, one member or element per line.
class JsonWriter {
 public:
  // Moves the buffer out, so the writer is left empty and should not be used again.
  std::string take() { return std::move(out_); }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // Starts a member; its value follows.
  void key(std::string_view name) {
    element();
    string(name);
    out_ += ": ";
    // Makes the next element() call skip the comma and newline, so the value stays on the key's
    // line.
    pending_value_ = true;
  }

  void integer(int64_t v) { scalar(std::to_string(v)); }
  void unsigned_integer(uint64_t v) { scalar(std::to_string(v)); }
  // JSON has no NaN or infinity, so non-finite values are written as null.
  void number(double v) { scalar(std::isfinite(v) ? format_json_double(v) : "null"); }
  void null() { scalar("null"); }
  void text(std::string_view v) {
    element();
    string(v);
  }

 private:
  void scalar(const std::string& v) {
    element();
    out_ += v;
  }

  // Places the next value: right after its key, or on a new line of its array.
  void element() {
    if (pending_value_) {
      pending_value_ = false;
      return;
    }
    // A top-level value gets no separator or indentation.
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '\n';
    // Two spaces per level: an element at depth 2 starts on a new line with four spaces.
    out_.append(static_cast<size_t>(2 * depth_), ' ');
  }

  void open(char bracket) {
    element();
    out_ += bracket;
    ++depth_;
    // Resets the first-element flag for the new container. The enclosing container's flag is
    // restored by close(), not by a stack.
    first_ = true;
  }

  void close(char bracket) {
    --depth_;
    // An empty container closes on the same line, as {} or [].
    if (!first_) {
      out_ += '\n';
      out_.append(static_cast<size_t>(2 * depth_), ' ');
    }
    out_ += bracket;
    // The closed container was itself an element of its parent, so the parent's next element needs
    // a comma.
    first_ = false;
  }

  void string(std::string_view v) {
    out_ += '"';
    for (char c : v) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out_ += escaped;
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }

  std::string out_;
  int depth_ = 0;
  bool first_ = true;
  bool pending_value_ = false;
};

void write_position(JsonWriter& w, const Position& p) {
  w.begin_object();
  w.key("symbol");
  w.text(p.symbol.text());
  w.key("quantity");
  w.integer(p.quantity);
  w.key("avg_entry_price");
  w.integer(p.avg_entry_price);
  w.key("realized_pnl");
  w.integer(p.realized_pnl);
  w.key("total_cost");
  w.integer(p.total_cost);
  w.end_object();
}

void write_cost_model(JsonWriter& w, const CostModel& c) {
  w.begin_object();
  w.key("commission_bps");
  w.number(c.commission_bps);
  w.key("slippage_bps");
  w.number(c.slippage_bps);
  w.key("min_commission");
  w.integer(c.min_commission);
  w.end_object();
}

}  // namespace

std::string portfolio_to_json(const Portfolio& p) {
  JsonWriter w;
  w.begin_object();
  w.key("cash");
  w.integer(p.cash());
  w.key("positions");
  w.begin_array();
  // Each entry becomes ["SYM", {...}], which the reader checks as a two-element tuple.
  for (const auto& [symbol, position] : p.positions()) {
    w.begin_array();
    w.text(symbol.text());
    write_position(w, position);
    w.end_array();
  }
  w.end_array();
  w.key("cost_model");
  write_cost_model(w, p.cost_model());
  w.key("returns");
  w.begin_array();
  for (double r : p.returns()) w.number(r);
  w.end_array();
  w.key("equity_curve");
  w.begin_array();
  for (int64_t e : p.equity_curve()) w.integer(e);
  w.end_array();
  w.key("prev_equity");
  w.integer(p.prev_equity());
  w.key("quantity_step");
  w.integer(p.quantity_step);
  w.key("min_order_value");
  w.integer(p.min_order_value);
  w.key("max_order_value");
  w.integer(p.max_order_value);
  w.key("no_trade_band_bps");
  w.number(p.no_trade_band_bps);
  w.key("max_trades_per_rebalance");
  // An absent trade cap is written as null, and the reader maps null back to no cap.
  if (p.max_trades_per_rebalance) {
    w.unsigned_integer(*p.max_trades_per_rebalance);
  } else {
    w.null();
  }
  w.key("max_rebalance_notional");
  w.integer(p.max_rebalance_notional);
  w.end_object();
  return w.take();
}

Expected<Portfolio> portfolio_from_json(std::string_view text) { return read_portfolio(text); }

Expected<void> save_portfolio(const Portfolio& portfolio, const std::string& path) {
  return replace_file(path, portfolio_to_json(portfolio));
}

Expected<Portfolio> load_portfolio(const std::string& path) {
  Expected<std::string> text = read_whole_file(path);
  // A read failure is returned as is, without parsing.
  if (!text) return std::move(text).error();
  return portfolio_from_json(*text);
}

}  // namespace tessarin
