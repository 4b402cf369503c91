/*
 * Parses the portfolio file with nlohmann's SAX callbacks and fills the result as values arrive,
 * with no document tree. Reader keeps a stack of Levels, one per open object or array. For each
 * event it works out a Slot from the top level's frame and its current key or element index. It
 * checks the event's type against that slot and stores the value straight into a
 * Portfolio::Restored plus the constraint fields. Values under unknown keys are consumed under
 * Frame::kSkipped. Closing a level checks required keys and commits finished pairs.
 * TrackedIterator shares a pointer to the furthest character read, so fail() can report line and
 * column.
 */
#include "portfolio/portfolio_reader.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "format.h"
#include "saturating.h"

namespace tessarin {
namespace {

using Json = nlohmann::json;

// A character iterator that records how far the JSON reader has read, so an
// error found between tokens can say where it is.
class TrackedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedIterator(const char* at, const char** consumed) : at_(at), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  // Every step writes the new position into the shared pointer, which is how fail() knows where
  // the parse stands.
  TrackedIterator& operator++() {
    *consumed_ = ++at_;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++*this;
    return before;
  }
  // Only the read positions are compared; the shared pointer plays no part in reaching the end.
  friend bool operator==(const TrackedIterator& a, const TrackedIterator& b) { return a.at_ == b.at_; }

 private:
  const char* at_;
  const char** consumed_;
};

// ---- the file's layout ------------------------------------------------------------

// Each object of the file has a fixed set of known keys; bit i of a frame's
// `seen` mask is key i of its list.
enum class Frame { kRoot, kPositions, kPair, kPosition, kCostModel, kReturns, kEquityCurve, kSkipped };

// The key names of one object kind. The first `required` names must all appear; the rest are
// optional.
struct KeyList {
  const std::string_view* names;
  size_t count;
  size_t required;  // the first `required` keys must be present
};

constexpr std::string_view kRootKeys[] = {
    "cash", "positions", "cost_model", "returns", "equity_curve", "prev_equity",
    "quantity_step", "min_order_value", "max_order_value", "no_trade_band_bps",
    "max_trades_per_rebalance", "max_rebalance_notional",
};
// These values are indices into kRootKeys and bit numbers in Level::seen, so both lists must stay
// in the same order.
enum RootKey {
  kCash, kPositions, kCostModel, kReturns, kEquityCurve, kPrevEquity,
  kQuantityStep, kMinOrderValue, kMaxOrderValue, kNoTradeBand, kMaxTrades, kMaxNotional,
};
constexpr std::string_view kPositionKeys[] = {"symbol", "quantity", "avg_entry_price", "realized_pnl", "total_cost"};
enum PositionKey { kSymbol, kQuantity, kAvgEntryPrice, kRealizedPnl, kTotalCost };
constexpr std::string_view kCostModelKeys[] = {"commission_bps", "slippage_bps", "min_commission"};
enum CostModelKey { kCommissionBps, kSlippageBps, kMinCommission };

// Only cash through prev_equity (the first six) are required. The six constraint keys may be
// absent and then keep the Reader's defaults.
constexpr KeyList kRootLayout{kRootKeys, std::size(kRootKeys), 6};
constexpr KeyList kPositionLayout{kPositionKeys, std::size(kPositionKeys), std::size(kPositionKeys)};
constexpr KeyList kCostModelLayout{kCostModelKeys, std::size(kCostModelKeys), std::size(kCostModelKeys)};

constexpr int kUnknownKey = -1;

// Arrays and skipped values have no key list; a null result tells key() to ignore the name.
const KeyList* layout_of(Frame frame) {
  switch (frame) {
    case Frame::kRoot: return &kRootLayout;
    case Frame::kPosition: return &kPositionLayout;
    case Frame::kCostModel: return &kCostModelLayout;
    default: return nullptr;
  }
}

// A linear scan is enough for lists of at most twelve names.
int key_index(const KeyList& layout, std::string_view key) {
  for (size_t i = 0; i < layout.count; ++i) {
    if (layout.names[i] == key) return static_cast<int>(i);
  }
  return kUnknownKey;
}

// One open container. `seen` and `key` are used by objects, `index` by arrays. `key` keeps its
// last value until the next key event.
struct Level {
  Frame frame;
  uint32_t seen = 0;      // objects: known keys met so far
  int key = kUnknownKey;  // objects: the key whose value comes next
  size_t index = 0;       // arrays: elements met so far
};

// What a value is, for messages ("invalid type: string \"x\", expected i64").
std::string describe_string(const std::string& s) { return "string \"" + s + "\""; }

// ---- the reader -------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), consumed_(text.data()) {}

  Expected<Portfolio> run() {
    TrackedIterator first(text_.data(), &consumed_);
    TrackedIterator last(text_.data() + text_.size(), &consumed_);
    // sax_parse returns false when a callback returns false or on a syntax error. The generic
    // message is used only when neither left a message.
    if (!Json::sax_parse(first, last, this) || !error_.empty()) {
      return Error::io(error_.empty() ? "invalid portfolio file" : error_);
    }
    // Constraint fields are assigned after restore; any key that was absent leaves its default.
    Portfolio p = Portfolio::restore(std::move(state_));
    p.quantity_step = quantity_step_;
    p.min_order_value = min_order_value_;
    p.max_order_value = max_order_value_;
    p.no_trade_band_bps = no_trade_band_bps_;
    p.max_trades_per_rebalance = max_trades_;
    p.max_rebalance_notional = max_notional_;
    return p;
  }

  // ---- nlohmann SAX interface ----
  bool null() { return scalar(Scalar(Scalar::kNull)); }
  // The text is kept only for messages: no slot accepts a boolean, so it is either skipped or
  // rejected.
  bool boolean(bool v) {
    Scalar s(Scalar::kBool);
    s.text = v ? "true" : "false";
    return scalar(s);
  }
  bool number_integer(int64_t v) {
    Scalar s(Scalar::kSigned);
    s.i = v;
    return scalar(s);
  }
  bool number_unsigned(uint64_t v) {
    Scalar s(Scalar::kUnsigned);
    s.u = v;
    return scalar(s);
  }
  // The raw spelling is kept so a rejected float is quoted as written.
  bool number_float(double v, const std::string& raw) {
    Scalar s(Scalar::kFloat);
    s.f = v;
    s.text = raw;
    return scalar(s);
  }
  bool string(std::string& v) {
    Scalar s(Scalar::kString);
    s.text = std::move(v);
    return scalar(s);
  }
  // Text input never yields a byte array; one is rejected outright.
  bool binary(Json::binary_t&) { return fail("invalid type: byte array"); }
  bool start_object(size_t) { return open(true); }
  bool start_array(size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Records which known key's value comes next. An unknown key sets kUnknownKey, so slot() routes
  // its value to kSkip.
  bool key(std::string& name) {
    Level& level = levels_.back();
    const KeyList* layout = layout_of(level.frame);
    // Objects only get frames with key lists or kSkipped, so a null layout means the key is inside
    // a skipped value.
    if (layout == nullptr) return true;  // inside a skipped value
    level.key = key_index(*layout, name);
    if (level.key == kUnknownKey) return true;
    // At most twelve keys, so each fits a bit of the 32-bit mask.
    const uint32_t bit = uint32_t{1} << level.key;
    if (level.seen & bit) return fail("duplicate field `" + name + "`");
    level.seen |= bit;
    return true;
  }
  // Syntax errors keep the library's own message, which carries its own position.
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

 private:
  // One SAX scalar event carried to scalar(). Only the member that matches `kind` is meaningful;
  // `text` also serves booleans and raw floats.
  struct Scalar {
    enum Kind { kNull, kBool, kSigned, kUnsigned, kFloat, kString };
    explicit Scalar(Kind k) : kind(k) {}
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string text;
  };

  // The value about to be read, as its container sees it.
  enum class Slot {
    kSkip, kCash, kPrevEquity, kStep, kMinValue, kMaxValue, kBand, kMaxTrades, kMaxNotional,
    kPositions, kPair, kPairSymbol, kPosition, kCostModel, kReturns, kReturn, kEquityCurve, kEquity,
    kPositionSymbol, kPositionInt, kCostBps, kMinCommission, kRoot, kTooLong,
  };

  // An empty stack means the value being read is the whole document.
  Slot slot() const {
    if (levels_.empty()) return Slot::kRoot;
    const Level& level = levels_.back();
    switch (level.frame) {
      case Frame::kRoot: return root_slot(level.key);
      case Frame::kPositions: return Slot::kPair;
      case Frame::kPair:
        // Element 0 of a pair is the symbol and element 1 the position. Anything further is a
        // third element.
        return level.index == 0 ? Slot::kPairSymbol : level.index == 1 ? Slot::kPosition : Slot::kTooLong;
      case Frame::kPosition:
        // An unknown key's value is skipped.
        if (level.key == kUnknownKey) return Slot::kSkip;
        return level.key == kSymbol ? Slot::kPositionSymbol : Slot::kPositionInt;
      case Frame::kCostModel:
        if (level.key == kUnknownKey) return Slot::kSkip;
        return level.key == kMinCommission ? Slot::kMinCommission : Slot::kCostBps;
      case Frame::kReturns: return Slot::kReturn;
      case Frame::kEquityCurve: return Slot::kEquity;
      case Frame::kSkipped: return Slot::kSkip;
    }
    // Reached only if the switch misses a frame; the value is then skipped.
    return Slot::kSkip;
  }

  static Slot root_slot(int key) {
    switch (key) {
      case kCash: return Slot::kCash;
      case kPositions: return Slot::kPositions;
      case kCostModel: return Slot::kCostModel;
      case kReturns: return Slot::kReturns;
      case kEquityCurve: return Slot::kEquityCurve;
      case kPrevEquity: return Slot::kPrevEquity;
      case kQuantityStep: return Slot::kStep;
      case kMinOrderValue: return Slot::kMinValue;
      case kMaxOrderValue: return Slot::kMaxValue;
      case kNoTradeBand: return Slot::kBand;
      case kMaxTrades: return Slot::kMaxTrades;
      case kMaxNotional: return Slot::kMaxNotional;
      default: return Slot::kSkip;
    }
  }

  // The type names used in "expected ..." messages.
  static std::string_view expected(Slot s) {
    switch (s) {
      case Slot::kRoot: return "struct Portfolio";
      case Slot::kPositions: case Slot::kReturns: case Slot::kEquityCurve: return "a sequence";
      case Slot::kPair: case Slot::kTooLong: return "a tuple of size 2";
      case Slot::kPosition: return "struct Position";
      case Slot::kCostModel: return "struct CostModel";
      case Slot::kPairSymbol: case Slot::kPositionSymbol: return "a string";
      case Slot::kBand: case Slot::kReturn: case Slot::kCostBps: return "f64";
      case Slot::kMaxTrades: return "usize";
      default: return "i64";
    }
  }

  // ---- events ----

  bool open(bool object) {
    // Containers are accepted only where the slot wants one of that kind. Scalar slots fall to the
    // default case and fail, for example "invalid type: map, expected i64".
    const Slot s = slot();
    Frame frame = Frame::kSkipped;
    bool fits = false;
    switch (s) {
      // A skipped container pushes a kSkipped level so everything inside it is ignored until its
      // close.
      case Slot::kSkip: fits = true; break;
      case Slot::kRoot: frame = Frame::kRoot; fits = object; break;
      case Slot::kCostModel: frame = Frame::kCostModel; fits = object; break;
      case Slot::kPosition: frame = Frame::kPosition; fits = object; break;
      case Slot::kPositions: frame = Frame::kPositions; fits = !object; break;
      case Slot::kPair: frame = Frame::kPair; fits = !object; break;
      case Slot::kReturns: frame = Frame::kReturns; fits = !object; break;
      case Slot::kEquityCurve: frame = Frame::kEquityCurve; fits = !object; break;
      // Any container arriving after the first two elements of a pair.
      case Slot::kTooLong: return fail("invalid length 3, expected a tuple of size 2");
      default: break;
    }
    if (!fits) {
      return fail(std::string("invalid type: ") + (object ? "map" : "sequence") + ", expected " +
                  std::string(expected(s)));
    }
    // Clears the previous pair's or position's values, so fields not in this one cannot carry
    // over.
    if (frame == Frame::kPair) pair_symbol_ = Symbol();
    if (frame == Frame::kPosition) position_ = Position();
    levels_.push_back(Level{frame});
    return true;
  }

  bool close() {
    // Copied before the pop, because the level's fields are still needed below.
    const Level level = levels_.back();
    levels_.pop_back();
    if (const KeyList* layout = layout_of(level.frame)) {
      // kSkipped levels and arrays have no layout, so they skip this check.
      for (size_t i = 0; i < layout->required; ++i) {
        if (!(level.seen & (uint32_t{1} << i))) return fail("missing field `" + std::string(layout->names[i]) + "`");
      }
    }
    if (level.frame == Frame::kPair) {
      // A pair with fewer than two elements fails; for example, [] gives "invalid length 0,
      // expected a tuple of size 2".
      if (level.index < 2) return fail("invalid length " + std::to_string(level.index) + ", expected a tuple of size 2");
      // Keyed by the pair's symbol; the position's own symbol field is stored as read. A symbol
      // listed again overwrites the earlier entry.
      state_.positions.insert_or_assign(pair_symbol_, pair_position_);
    }
    // The position object closes before its pair does, so it is held until the pair's close
    // commits it.
    if (level.frame == Frame::kPosition) pair_position_ = position_;
    // Counts the closed container as one element of its parent.
    return advance();
  }

  // Counts the finished value in its array.
  bool advance() {
    // After the root closes the stack is empty and nothing is counted.
    if (!levels_.empty()) ++levels_.back().index;
    return true;
  }

  bool scalar(const Scalar& v) {
    const Slot s = slot();
    switch (s) {
      // Skipped scalars still advance the parent's index, so an array being skipped counts
      // correctly.
      case Slot::kSkip: return advance();
      case Slot::kCash: return read_i64(v, s, state_.cash);
      case Slot::kPrevEquity: return read_i64(v, s, state_.prev_equity);
      case Slot::kStep: return read_i64(v, s, quantity_step_);
      case Slot::kMinValue: return read_i64(v, s, min_order_value_);
      case Slot::kMaxValue: return read_i64(v, s, max_order_value_);
      case Slot::kMaxNotional: return read_i64(v, s, max_notional_);
      case Slot::kBand: return read_f64(v, s, no_trade_band_bps_);
      case Slot::kMaxTrades: return read_count(v, s);
      // The new element is appended before it is read. On failure the parse stops, so the
      // element's value is never used.
      case Slot::kReturn: return read_f64(v, s, state_.returns.emplace_back()) && advance();
      case Slot::kEquity: return read_i64(v, s, state_.equity_curve.emplace_back()) && advance();
      // Only the pair's first element advances the index; position fields live in an object and
      // need no count.
      case Slot::kPairSymbol: return read_symbol(v, s, pair_symbol_) && advance();
      case Slot::kPositionSymbol: return read_symbol(v, s, position_.symbol);
      // slot() has already routed the symbol key and unknown keys elsewhere, so only the four
      // integer fields arrive here.
      case Slot::kPositionInt: return read_i64(v, s, position_field(levels_.back().key));
      case Slot::kCostBps: {
        const int key = levels_.back().key;
        return read_f64(v, s, key == kCommissionBps ? state_.cost_model.commission_bps : state_.cost_model.slippage_bps);
      }
      case Slot::kMinCommission: return read_i64(v, s, state_.cost_model.min_commission);
      case Slot::kTooLong: return fail("invalid length 3, expected a tuple of size 2");
      default: return wrong_type(v, s);
    }
  }

  int64_t& position_field(int key) {
    switch (key) {
      case kQuantity: return position_.quantity;
      case kAvgEntryPrice: return position_.avg_entry_price;
      case kRealizedPnl: return position_.realized_pnl;
      // Only kTotalCost reaches this case.
      default: return position_.total_cost;
    }
  }

  // nlohmann reports non-negative integers as unsigned. Those above the i64 range fail; for
  // example, 9223372036854775808 gives "invalid value: integer ..., expected i64".
  bool read_i64(const Scalar& v, Slot s, int64_t& out) {
    if (v.kind == Scalar::kSigned) {
      out = v.i;
      return true;
    }
    if (v.kind == Scalar::kUnsigned) {
      if (v.u > static_cast<uint64_t>(kI64Max)) {
        return fail("invalid value: integer `" + std::to_string(v.u) + "`, expected i64");
      }
      out = static_cast<int64_t>(v.u);
      return true;
    }
    return wrong_type(v, s);
  }

  // Integers are accepted as f64; magnitudes beyond 2^53 may round.
  bool read_f64(const Scalar& v, Slot s, double& out) {
    switch (v.kind) {
      case Scalar::kSigned: out = static_cast<double>(v.i); return true;
      case Scalar::kUnsigned: out = static_cast<double>(v.u); return true;
      case Scalar::kFloat: out = v.f; return true;
      default: return wrong_type(v, s);
    }
  }

  // Null means no cap. A negative count arrives as signed and fails with a usize message; any
  // non-negative count arrives as unsigned.
  bool read_count(const Scalar& v, Slot s) {
    switch (v.kind) {
      case Scalar::kNull: max_trades_.reset(); return true;
      case Scalar::kUnsigned: max_trades_ = v.u; return true;
      case Scalar::kSigned:
        return fail("invalid value: integer `" + std::to_string(v.i) + "`, expected usize");
      default: return wrong_type(v, s);
    }
  }

  bool read_symbol(const Scalar& v, Slot s, Symbol& out) {
    if (v.kind != Scalar::kString) return wrong_type(v, s);
    const auto symbol = Symbol::try_new(v.text);
    // Any rejection by Symbol::try_new is reported with this one message.
    if (!symbol) return fail("Symbol must be at most 8 bytes");
    out = *symbol;
    return true;
  }

  // Describes the value that was found, then names the type the slot wanted.
  bool wrong_type(const Scalar& v, Slot s) {
    std::string found;
    switch (v.kind) {
      case Scalar::kNull: found = "null"; break;
      case Scalar::kBool: found = "boolean `" + v.text + "`"; break;
      case Scalar::kSigned: found = "integer `" + std::to_string(v.i) + "`"; break;
      case Scalar::kUnsigned: found = "integer `" + std::to_string(v.u) + "`"; break;
      case Scalar::kFloat: found = "floating point `" + v.text + "`"; break;
      case Scalar::kString: found = describe_string(v.text); break;
    }
    return fail("invalid type: " + found + ", expected " + std::string(expected(s)));
  }

  // Records the first content error with where the reader stood; stops the parse.
  bool fail(const std::string& message) {
    const size_t offset = static_cast<size_t>(consumed_ - text_.data());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    error_ = message + " at line " + std::to_string(line) + ", column " + std::to_string(offset - line_start);
    return false;
  }

  std::string_view text_;
  // Written by both TrackedIterators through their shared pointer.
  const char* consumed_;
  std::vector<Level> levels_;
  std::string error_;

  Portfolio::Restored state_;
  // These defaults hold when the optional keys are absent.
  int64_t quantity_step_ = Portfolio::kDefaultQuantityStep;
  int64_t min_order_value_ = 0;
  int64_t max_order_value_ = 0;
  double no_trade_band_bps_ = 0.0;
  std::optional<uint64_t> max_trades_;
  int64_t max_notional_ = 0;

  // Scratch for the pair and position being read. pair_position_ holds a finished position until
  // its pair closes.
  Symbol pair_symbol_;
  Position position_;
  Position pair_position_;
};

}  // namespace

// A fresh Reader per call, so no state is kept between parses.
Expected<Portfolio> read_portfolio(std::string_view text) { return Reader(text).run(); }

}  // namespace tessarin
