/*
 * Encodes each request this client sends to TWS as a framed field list, and parses the numeric
 * field texts TWS sends back. Every encoder writes the outgoing message id first, then its fields
 * in wire order. add_contract writes the one stock contract shape shared by the market-data and
 * order requests. place_order_frame and cancel_order_frame take the negotiated server version and
 * append the extra fields of each version threshold it reaches, so their field count grows with
 * the version.
 */
#include "broker/src/ibkr/tws/messages.h"

#include <charconv>

#include "broker/src/ibkr/tws/frame.h"

namespace tessarin::broker::tws {
namespace {

// Outgoing message ids.
constexpr int64_t kReqMktData = 1;
constexpr int64_t kPlaceOrder = 3;
constexpr int64_t kCancelOrder = 4;
constexpr int64_t kReqIds = 8;
constexpr int64_t kReqPositions = 61;
constexpr int64_t kReqAccountSummary = 62;
constexpr int64_t kCancelAccountSummary = 63;
constexpr int64_t kCancelPositions = 64;
constexpr int64_t kStartApi = 71;

// Server versions that add placeOrder and cancelOrder fields.
constexpr int kDurationVersion = 158;
constexpr int kPostToAtsVersion = 160;
constexpr int kAutoCancelParentVersion = 162;
constexpr int kAdvancedRejectVersion = 166;
constexpr int kManualOrderTimeVersion = 169;

// Writes a zero contract id, the symbol, STK, then empty or zero fields for the other slots, with
// SMART and USD in their places; with_sec_id adds two more empty fields, which the order encoder
// asks for and the market-data encoder does not.
void add_contract(FrameWriter& w, const StockContract& c, bool with_sec_id) {
  w.add(int64_t{0}).add(c.symbol).add("STK").add("").add_double(0.0).add("").add("");
  w.add("SMART").add("").add("USD").add("").add("");
  if (with_sec_id) w.add("").add("");
}

// An unset optional price goes out as an empty field.
void add_price(FrameWriter& w, const std::optional<double>& price) {
  if (price) {
    w.add_double(*price);
  } else {
    w.add("");
  }
}

// Appends `field` `times` times; a count of zero or less appends nothing.
FrameWriter& repeat(FrameWriter& w, std::string_view field, int times) {
  for (int i = 0; i < times; ++i) w.add(field);
  return w;
}

}  // namespace

std::string start_api_frame(int32_t client_id) {
  return FrameWriter().add(kStartApi).add(int64_t{2}).add(int64_t{client_id}).add("").frame();
}

std::string req_ids_frame() { return FrameWriter().add(kReqIds).add(int64_t{1}).add(int64_t{1}).frame(); }

std::string req_account_summary_frame(int64_t req_id, std::string_view group, std::string_view tags) {
  return FrameWriter().add(kReqAccountSummary).add(int64_t{1}).add(req_id).add(group).add(tags).frame();
}

std::string cancel_account_summary_frame(int64_t req_id) {
  return FrameWriter().add(kCancelAccountSummary).add(int64_t{1}).add(req_id).frame();
}

std::string req_positions_frame() { return FrameWriter().add(kReqPositions).add(int64_t{1}).frame(); }

std::string cancel_positions_frame() { return FrameWriter().add(kCancelPositions).add(int64_t{1}).frame(); }

std::string req_mkt_data_frame(int64_t req_id, const StockContract& contract, std::string_view generic_ticks,
                               bool snapshot, bool regulatory_snapshot) {
  FrameWriter w;
  w.add(kReqMktData).add(int64_t{11}).add(req_id);
  add_contract(w, contract, false);
  w.add_bool(false);  // no delta-neutral contract
  w.add(generic_ticks).add_bool(snapshot).add_bool(regulatory_snapshot).add("");
  return w.frame();
}

// Fields are positional: adding, dropping or reordering any add below shifts every later field,
// and the unset order options go out as the empty or "0" texts named in the trailing comments.
std::string place_order_frame(int server_version, int64_t order_id, const StockContract& contract,
                              const OrderRequest& o) {
  FrameWriter w;
  w.add(kPlaceOrder).add(order_id);
  add_contract(w, contract, true);
  w.add(o.action).add_double(o.total_quantity).add(o.order_type);
  // An unset limit or aux price still takes its slot as an empty field, so the positions after it
  // stay fixed.
  add_price(w, o.limit_price);
  add_price(w, o.aux_price);
  w.add("").add("").add("").add("");  // tif (TWS default), ocaGroup, account, openClose
  w.add(int64_t{0}).add(o.order_ref);  // origin: customer
  w.add_bool(true);                    // transmit
  w.add(int64_t{0});                   // parentId
  repeat(w, "0", 6);                   // block, sweep, displaySize, triggerMethod, outsideRth, hidden
  w.add("").add("0");                  // sharesAllocation, discretionaryAmt
  repeat(w, "", 7);  // goodAfterTime, goodTillDate, faGroup, faMethod, faPercentage, faProfile, modelCode
  w.add("0").add("").add("-1").add("0").add("").add("");  // shortSaleSlot .. settlingFirm
  w.add("0").add("").add("");                             // allOrNone, minQty, percentOffset
  w.add("0").add("0").add("");                            // eTradeOnly, firmQuoteOnly, nbboPriceCap
  w.add("0");                                             // auctionStrategy
  repeat(w, "", 5);  // startingPrice, stockRefPrice, delta, stockRangeLower, stockRangeUpper
  w.add("0");        // overridePercentageConstraints
  repeat(w, "", 4);  // volatility, volatilityType, deltaNeutralOrderType, deltaNeutralAuxPrice
  w.add("0");        // continuousUpdate
  repeat(w, "", 10);  // referencePriceType .. hedgeType
  w.add("0").add("").add("").add("0").add("0");  // optOutSmartRouting .. deltaNeutralContract
  w.add("").add("").add("0").add("");            // algoStrategy, algoId, whatIf, orderMiscOptions
  repeat(w, "0", 4);                             // solicited, randomizeSize, randomizePrice, conditions
  repeat(w, "", 6);                              // adjustedOrderType .. adjustedTrailingAmount
  w.add("0");                                    // adjustableTrailingUnit
  repeat(w, "", 8);                              // extOperator .. mifid2ExecutionAlgo
  repeat(w, "0", 3);  // dontUseAutoPriceForHedge, isOmsContainer, discretionaryUpToLimitPrice
  w.add("");          // usePriceMgmtAlgo
  // The version-gated fields follow in ascending threshold order; server version 166 gets the
  // first four of them, 176 gets all five.
  if (server_version >= kDurationVersion) w.add("");
  if (server_version >= kPostToAtsVersion) w.add("");
  if (server_version >= kAutoCancelParentVersion) w.add("0");
  if (server_version >= kAdvancedRejectVersion) w.add("");
  if (server_version >= kManualOrderTimeVersion) w.add("");
  return w.frame();
}

std::string cancel_order_frame(int server_version, int64_t order_id, std::string_view manual_cancel_time) {
  FrameWriter w;
  w.add(kCancelOrder).add(int64_t{1}).add(order_id);
  // Below the manual-order-time threshold the frame ends with the order id.
  if (server_version >= kManualOrderTimeVersion) w.add(manual_cancel_time);
  return w.frame();
}

std::optional<int64_t> parse_int(std::string_view text) {
  if (text.empty()) return 0;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only a parse that consumes the whole text is accepted, so "12x" or " 12" falls through to the
  // double path.
  if (ec == std::errc() && end == text.data() + text.size()) return value;
  // TWS sometimes writes the double sentinel where an int belongs.
  const auto d = parse_double(text);
  // A double within about ±9.2e18 is truncated toward zero: "3.9" gives 3 and "-3.9" gives -3;
  // larger magnitudes, infinities and NaN give nullopt.
  if (d && *d >= -9.2e18 && *d <= 9.2e18) return static_cast<int64_t>(*d);
  return std::nullopt;
}

std::optional<double> parse_double(std::string_view text) {
  if (text.empty()) return 0.0;
  // One leading '+' is stripped because from_chars refuses it: "+1.5" reads as 1.5, while a lone
  // "+" becomes empty text that from_chars rejects.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_warning_code(int code) {
  // Codes 2100 through 2199 and the listed codes are warnings; every other code, including 0 and
  // negatives, counts as an error.
  if (code >= 2100 && code < 2200) return true;
  switch (code) {
    case 105: case 110: case 165: case 321: case 329: case 399: case 404: case 434: case 492:
    case 10090: case 10167:
      return true;
    default:
      return false;
  }
}

}  // namespace tessarin::broker::tws
