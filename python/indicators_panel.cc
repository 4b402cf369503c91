// Panel indicator functions. A panel crosses as one flat float sequence plus
// n_names; a wrong shape is not an error but a NaN result, as in the core, so
// these raise only while converting arguments.
#include "indicators_panel.h"

#include <cstdint>

#include "indicators/panel.h"

namespace tessarin::python {
namespace {

namespace ind = tessarin::indicators;

using ClosePanelKernel = ind::Series (*)(ind::SeriesView, std::size_t, std::size_t);

// (close, n_names, period)
template <ClosePanelKernel Kernel>
ind::Series close_panel(const Panel& close, uint64_t n_names, uint64_t period) {
  return Kernel(close.span(), n_names, period);
}

}  // namespace

ind::Series sma_panel(const Panel& close, uint64_t n_names, uint64_t period) {
  return close_panel<ind::sma_panel>(close, n_names, period);
}
ind::Series sma_panel_by_column(const Panel& close, uint64_t n_names, uint64_t period) {
  return close_panel<ind::sma_panel_by_column>(close, n_names, period);
}
ind::Series ema_panel(const Panel& close, uint64_t n_names, uint64_t period) {
  return close_panel<ind::ema_panel>(close, n_names, period);
}
ind::Series ema_panel_by_column(const Panel& close, uint64_t n_names, uint64_t period) {
  return close_panel<ind::ema_panel_by_column>(close, n_names, period);
}
ind::Series rsi_panel(const Panel& close, uint64_t n_names, uint64_t period) {
  return close_panel<ind::rsi_panel>(close, n_names, period);
}

PyObject* macd_panel(const Panel& close, uint64_t n_names, uint64_t fast, uint64_t slow, uint64_t signal) {
  const ind::MacdResult r = ind::macd_panel(close.span(), n_names, fast, slow, signal);
  return bind::tuple_of(r.macd, r.signal, r.histogram);
}

PyObject* bbands_panel(const Panel& close, uint64_t n_names, uint64_t period, double up, double down) {
  const ind::BandsResult r = ind::bbands_panel(close.span(), n_names, period, up, down);
  return bind::tuple_of(r.upper, r.middle, r.lower);
}

ind::Series atr_panel(const Panel& high, const Panel& low, const Panel& close, uint64_t n_names, uint64_t period) {
  return ind::atr_panel(high.span(), low.span(), close.span(), n_names, period);
}

}  // namespace tessarin::python
