/*
 * Runs the pre-trade checks of RiskEngine. check_order builds its lines from one order and the
 * first held position of that symbol. check_batch first applies every order to the held positions
 * (post_trade) and values the result at each symbol's last order price (exposure). It then
 * compares leverage, short exposure, per-order values and the batch total with the engine's
 * configuration. Every report line goes through line() with a detail string assembled by concat.
 * Share and cents arithmetic uses 128-bit intermediates or the saturating helpers, so oversized
 * quantities or prices clamp instead of wrapping.
 */
#include "risk/src/checks.h"

#include <cmath>
#include <limits>
#include <map>

#include "src/format.h"
#include "src/saturating.h"

namespace tessarin::risk {
namespace {

using broker::BrokerSide;

// ratio_to_equity returns this when equity is not positive; any finite limit compares below it, so
// those checks fail.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The comparison word of a detail line: within the limit, or beyond it.
const char* word(bool exceeds) { return exceeds ? ">" : "<="; }

std::string fixed(double value, int decimals) { return format_fixed(value, decimals); }


// Used only for display; every comparison stays in integer cents.
double dollars(int64_t cents) { return static_cast<double>(cents) / 100.0; }

RiskCheck line(const char* name, RiskStatus status, std::string detail) {
  return RiskCheck{name, status, std::move(detail)};
}

RiskStatus pass_or_fail(bool fails) { return fails ? RiskStatus::Fail : RiskStatus::Pass; }

// Exposure ratio of a batch: infinite when there is no positive equity.
double ratio_to_equity(int64_t amount, int64_t equity_cents) {
  // Even a zero amount gives infinity when equity_cents is 0 or negative. Leverage and Short
  // exposure therefore both fail for such an account, whereas check_order's weight falls back to
  // 0.
  return equity_cents >= 1 ? static_cast<double>(amount) / static_cast<double>(equity_cents) : kInfinity;
}

// Later duplicates of the symbol are ignored, and an absent symbol counts as flat (0).
int64_t first_position(std::span<const HeldPosition> positions, const Symbol& symbol) {
  for (const HeldPosition& p : positions) {
    if (p.symbol == symbol) return p.quantity;
  }
  return 0;
}

// quantity x price of one order, exact when it fits in 64 bits.
int64_t order_value(uint64_t quantity, int64_t price_cents) {
  // The 128-bit product cannot overflow: at most 2^64 - 1 shares times a price of magnitude at
  // most 2^63 stays below 2^127. A negative price gives a negative value.
  return saturate_i64(static_cast<__int128>(quantity) * price_cents);
}

int64_t position_after(int64_t current, BrokerSide side, uint64_t quantity) {
  // Sells subtract and buys add. Working in 128 bits lets an unsigned quantity above the signed
  // range still subtract before saturation. For example, holding 10 and selling 25 gives -15.
  const __int128 signed_quantity =
      side == BrokerSide::Sell ? -static_cast<__int128>(quantity) : static_cast<__int128>(quantity);
  return saturate_i64(current + signed_quantity);
}

RiskCheck short_selling_line() {
  return line("Short selling", RiskStatus::Fail, "short selling not allowed");
}

// ---- batch steps ---------------------------------------------------------------------

// Largest |weight|; the first of equal maxima wins and a NaN weight takes over.
RiskCheck max_target_weight(std::span<const TargetWeight> targets, double limit) {
  // Starting at 0 means empty targets report 0.0% with symbol "?" and pass, since a validated
  // limit is positive.
  double maximum = 0;
  std::string_view symbol = "?";
  for (const TargetWeight& t : targets) {
    const double a = std::fabs(t.weight);
    // Weights 0.10, -0.30 and 0.30 against a 0.25 limit end at 0.30 for the second symbol and read
    // "30.0% (...) > 25.0% limit".
    if (!(a <= maximum)) {
      maximum = a;
      symbol = t.symbol.text();
    }
  }
  // The negated form makes a NaN maximum fail rather than pass.
  const bool fails = !(maximum <= limit);
  return line("Max position", pass_or_fail(fails),
              concat({fixed(maximum * 100, 1), "% (", symbol, ") ", word(fails), " ", fixed(limit * 100, 1),
                    "% limit"}));
}

// Post-trade state of a batch; both maps are ordered by Symbol.
struct PostTrade {
  std::map<Symbol, int64_t> quantity;  // positions, then every order applied
  std::map<Symbol, int64_t> price;     // the last order's price per symbol
};

PostTrade post_trade(std::span<const OrderLine> orders, std::span<const HeldPosition> positions) {
  PostTrade t;
  // Assignment lets a later duplicate position override an earlier one, unlike first_position in
  // check_order.
  for (const HeldPosition& p : positions) t.quantity[p.symbol] = p.quantity;
  for (const OrderLine& o : orders) {
    // Capping at the signed maximum keeps -q representable before sat_add.
    const int64_t q = static_cast<int64_t>(std::min<uint64_t>(o.quantity, kI64Max));
    int64_t& held = t.quantity[o.symbol];
    held = sat_add(held, o.side == BrokerSide::Sell ? -q : q);
    // Overwritten per order, so a symbol traded twice is valued at its last order's price.
    t.price[o.symbol] = o.price_cents;
  }
  return t;
}

struct Exposure {
  int64_t gross = 0;
  int64_t short_side = 0;
  bool any_negative = false;
};

// Positions of symbols the batch does not trade have no price and count as 0.
Exposure exposure(const PostTrade& t) {
  Exposure e;
  for (const auto& [symbol, quantity] : t.quantity) {
    const auto price = t.price.find(symbol);
    // The price magnitude is used, so amounts are never negative. For example, -20 shares at 5,000
    // cents add 100,000 to both gross and short_side.
    const int64_t p = price == t.price.end() ? 0 : sat_abs(price->second);
    const int64_t amount = sat_mul(sat_abs(quantity), p);
    e.gross = sat_add(e.gross, amount);
    if (quantity < 0) {
      e.short_side = sat_add(e.short_side, amount);
      // Set for any negative quantity, even one valued at 0 because its symbol had no order.
      e.any_negative = true;
    }
  }
  return e;
}

RiskCheck allocation_line(std::span<const TargetWeight> targets) {
  std::map<Symbol, double> latest;
  // A repeated symbol keeps only its last weight.
  for (const TargetWeight& t : targets) latest[t.symbol] = t.weight;
  double long_sum = -0.0;
  double short_sum = -0.0;
  for (const auto& [symbol, weight] : latest) {
    // NaN weights satisfy neither comparison and are left out of both sums.
    if (weight > 0) long_sum += weight;
    if (weight < 0) short_sum += std::fabs(weight);
  }
  // Always Pass. Cash is 1 minus the long sum only, so weights 0.6, 0.2 and -0.1 read "80.0% long,
  // 10.0% short, 20.0% cash".
  return line("Weight allocation", RiskStatus::Pass,
              concat({fixed(long_sum * 100, 1), "% long, ", fixed(short_sum * 100, 1), "% short, ",
                    fixed((1 - long_sum) * 100, 1), "% cash"}));
}

}  // namespace

Expected<RiskEngine, RiskError> RiskEngine::create(const RiskConfig& config) {
  if (auto message = validate(config)) return RiskError{std::move(*message)};
  return RiskEngine(config);
}

// With max_trade_usd 100000.0 the cap is 10,000,000 cents; validation keeps the input finite and
// non-negative.
int64_t RiskEngine::trade_cap_cents() const { return saturating_trunc(config_.max_trade_usd * 100); }

RiskReport RiskEngine::check_order(const OrderLine& order, const broker::Account& account,
                                   std::span<const HeldPosition> positions) const {
  const RiskConfig& c = config_;
  RiskReport report;
  // At most four lines: three always, plus Short selling.
  report.reserve(4);
  const int64_t value = order_value(order.quantity, order.price_cents);

  // A limit of 0 disables the check, which then always passes.
  const bool over_value = c.max_order_value_cents > 0 && value > c.max_order_value_cents;
  report.push_back(line("Max order value", pass_or_fail(over_value),
                        concat({"$", fixed(dollars(value), 0), " ", word(over_value), " $",
                              fixed(dollars(c.max_order_value_cents), 0), " max_order_value_cents"})));

  // The weight is measured on the position after the order, valued at the order's price. For
  // example, holding 100 and buying 50 at 4,000 cents against equity of 2,000,000 cents gives 150
  // shares, 600,000 cents and a weight of 0.30, which fails a 0.25 limit.
  const int64_t after = position_after(first_position(positions, order.symbol), order.side, order.quantity);
  const int64_t exposure_cents = sat_mul(sat_abs(after), order.price_cents);
  // Without positive equity the weight is 0 and this line passes, whereas check_batch treats the
  // same account as infinitely levered.
  const double weight = account.equity_cents >= 1
                            ? static_cast<double>(exposure_cents) / static_cast<double>(account.equity_cents)
                            : 0.0;
  const bool over_weight = weight > c.max_position_pct;
  report.push_back(line("Max position", pass_or_fail(over_weight),
                        concat({fixed(weight * 100, 1), "% (", order.symbol.text(), ") ", word(over_weight),
                              " ", fixed(c.max_position_pct * 100, 1), "% limit"})));

  // Only a Warn. It is shown with cents, unlike the batch's whole-dollar Max trade size lines.
  const bool over_cap = value > trade_cap_cents();
  report.push_back(line("Order size", over_cap ? RiskStatus::Warn : RiskStatus::Pass,
                        concat({"$", fixed(dollars(value), 2), " ", word(over_cap), " $",
                              fixed(c.max_trade_usd, 2), " max"})));

  // after < 0 also holds when an existing short is sold further.
  if (order.side == BrokerSide::Sell && after < 0 && !c.allow_short) report.push_back(short_selling_line());
  return report;
}

RiskReport RiskEngine::check_batch(std::span<const OrderLine> orders, const broker::Account& account,
                                   std::span<const HeldPosition> positions,
                                   std::span<const TargetWeight> targets) const {
  const RiskConfig& c = config_;
  RiskReport report;
  // This line comes from the target weights, not from the orders or positions.
  report.push_back(max_target_weight(targets, c.max_position_pct));

  const Exposure e = exposure(post_trade(orders, positions));
  // For example, gross 12,000,000 cents on equity of 10,000,000 cents gives 1.20x, within a 1.50x
  // limit.
  const double leverage = ratio_to_equity(e.gross, account.equity_cents);
  const bool over_leverage = leverage > c.max_leverage;
  report.push_back(line("Leverage", pass_or_fail(over_leverage),
                        concat({fixed(leverage, 2), "x ", word(over_leverage), " ", fixed(c.max_leverage, 2),
                              "x limit"})));

  bool any_sell = false;
  for (const OrderLine& o : orders) any_sell = any_sell || o.side == BrokerSide::Sell;
  // The Short selling failure replaces the Short exposure line. It needs at least one sell, so a
  // batch of buys that leaves an existing short in place falls through to the Short exposure
  // check.
  if (any_sell && !c.allow_short && e.any_negative) {
    report.push_back(short_selling_line());
  } else {
    const double short_fraction = ratio_to_equity(e.short_side, account.equity_cents);
    const bool over_short = short_fraction > c.max_short_pct;
    report.push_back(line("Short exposure", pass_or_fail(over_short),
                          concat({fixed(short_fraction * 100, 1), "% ", word(over_short), " ",
                                fixed(c.max_short_pct * 100, 1), "% limit"})));
  }

  std::vector<int64_t> values;
  values.reserve(orders.size());
  int64_t total = 0;
  for (const OrderLine& o : orders) {
    // Values use the capped quantity and the price magnitude, so they are never negative, unlike
    // check_order's value.
    const uint64_t q = std::min<uint64_t>(o.quantity, kI64Max);
    values.push_back(order_value(q, sat_abs(o.price_cents)));
    total = sat_add(total, values.back());
  }
  // All values are summed before any line is pushed, so the per-order lines come before the batch
  // line.
  for (size_t i = 0; i < orders.size(); ++i) {
    if (c.max_order_value_cents > 0 && values[i] > c.max_order_value_cents) {
      report.push_back(line("Max order value", RiskStatus::Fail,
                            concat({orders[i].symbol.text(), ": $", fixed(dollars(values[i]), 0), " > $",
                                  fixed(dollars(c.max_order_value_cents), 0), " max_order_value_cents"})));
    }
  }
  if (c.max_batch_value_cents > 0 && total > c.max_batch_value_cents) {
    report.push_back(line("Max batch value", RiskStatus::Fail,
                          concat({"$", fixed(dollars(total), 0), " > $", fixed(dollars(c.max_batch_value_cents), 0),
                                " max_batch_value_cents"})));
  }
  // Orders over the cap only warn, one line each.
  const int64_t cap = trade_cap_cents();
  for (size_t i = 0; i < orders.size(); ++i) {
    if (values[i] > cap) {
      report.push_back(line("Max trade size", RiskStatus::Warn,
                            concat({orders[i].symbol.text(), ": $", fixed(dollars(values[i]), 0), " > $",
                                  fixed(c.max_trade_usd, 0), " max_trade_usd"})));
    }
  }
  report.push_back(line("Order count", RiskStatus::Pass, std::to_string(orders.size()) + " orders"));
  report.push_back(allocation_line(targets));
  return report;
}

}  // namespace tessarin::risk
