// The panel indicator functions: one indicator over a flat row-major time x
// names panel, for many instruments in one call. Declared here so the indicator
// area's function table can list them at their places among the single-series
// functions.
#ifndef TESSARIN_PYTHON_INDICATORS_PANEL_H_
#define TESSARIN_PYTHON_INDICATORS_PANEL_H_

#include <Python.h>

#include <cstdint>
#include <vector>

#include "bind/bind.h"

namespace tessarin::python {

inline constexpr char kSmaPanelSig[] = "py_sma_panel(close, n_names, period)";
inline constexpr char kSmaPanelDoc[] =
    "Panel SMA. `close` is a flat row-major time \u00d7 names vector.";
inline constexpr char kSmaPanelByColumnSig[] = "py_sma_panel_by_column(close, n_names, period)";
inline constexpr char kEmaPanelSig[] = "py_ema_panel(close, n_names, period)";
inline constexpr char kEmaPanelDoc[] =
    "Panel EMA. `close` is a flat row-major time \u00d7 names vector.";
inline constexpr char kEmaPanelByColumnSig[] = "py_ema_panel_by_column(close, n_names, period)";
inline constexpr char kRsiPanelSig[] = "py_rsi_panel(close, n_names, period=14)";
inline constexpr char kMacdPanelSig[] =
    "py_macd_panel(close, n_names, fast_period=12, slow_period=26, signal_period=9)";
inline constexpr char kBbandsPanelSig[] =
    "py_bbands_panel(close, n_names, period=20, num_std_up=2.0, num_std_dn=2.0)";
inline constexpr char kAtrPanelSig[] = "py_atr_panel(high, low, close, n_names, period=14)";

// Each returns L floats (or a tuple of such lists), L the panel's length; only
// argument conversion raises.
using Panel = bind::FloatSeries;
std::vector<double> sma_panel(const Panel& close, uint64_t n_names, uint64_t period);
std::vector<double> sma_panel_by_column(const Panel& close, uint64_t n_names, uint64_t period);
std::vector<double> ema_panel(const Panel& close, uint64_t n_names, uint64_t period);
std::vector<double> ema_panel_by_column(const Panel& close, uint64_t n_names, uint64_t period);
std::vector<double> rsi_panel(const Panel& close, uint64_t n_names, uint64_t period);
PyObject* macd_panel(const Panel& close, uint64_t n_names, uint64_t fast, uint64_t slow, uint64_t signal);
PyObject* bbands_panel(const Panel& close, uint64_t n_names, uint64_t period, double up, double down);
std::vector<double> atr_panel(const Panel& high, const Panel& low, const Panel& close, uint64_t n_names,
                              uint64_t period);

}  // namespace tessarin::python

#endif  // TESSARIN_PYTHON_INDICATORS_PANEL_H_
