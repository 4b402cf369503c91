// The registration steps of each area of the module. The module's execution
// function runs them in the fixed order users see in `dir(tessarin)`; each adds
// its classes or functions and returns 0, or -1 with a Python error set.
#ifndef TESSARIN_PYTHON_REGISTRY_H_
#define TESSARIN_PYTHON_REGISTRY_H_

#include <Python.h>

namespace tessarin::python {

using RegisterStep = int (*)(PyObject* module);

// Frame
int add_capability_functions(PyObject* module);
int add_itch_functions(PyObject* module);
int add_indicator_functions(PyObject* module);

// Analytics: rank statistics, cross-validation, optimizers.
int add_stats_functions(PyObject* module);
int add_cv_functions(PyObject* module);
int add_optimizer_functions(PyObject* module);

// Volatility and scenarios: the estimators, the forecast, the Monte Carlo valuation.
int add_realized_vol_function(PyObject* module);
int add_garch_functions(PyObject* module);
int add_monte_carlo_result_class(PyObject* module);
int add_monte_carlo_functions(PyObject* module);

// Broker and risk area.
int add_ibkr_broker_class(PyObject* module);
int add_risk_engine_class(PyObject* module);

// Exchange area, in class registration order.
int add_exchange_class(PyObject* module);
int add_multi_exchange_class(PyObject* module);
int add_order_class(PyObject* module);
int add_event_class(PyObject* module);
int add_submit_result_class(PyObject* module);
int add_cancel_result_class(PyObject* module);
int add_modify_result_class(PyObject* module);
int add_stop_submit_result_class(PyObject* module);
int add_trade_class(PyObject* module);
int add_level_snapshot_class(PyObject* module);
int add_book_snapshot_class(PyObject* module);

// Backtest area: its classes sit among the portfolio area's (see module.cc).
int add_backtest_result_class(PyObject* module);
int add_bar_prices_class(PyObject* module);
int add_fill_policy_class(PyObject* module);
int add_strategy_functions(PyObject* module);
int add_weight_backtest_functions(PyObject* module);

// Portfolio area, in class registration order, and its two function groups.
int add_cost_model_class(PyObject* module);
int add_portfolio_class(PyObject* module);
int add_position_class(PyObject* module);
int add_metrics_class(PyObject* module);
int add_metric_functions(PyObject* module);
int add_rolling_metric_functions(PyObject* module);

}  // namespace tessarin::python

#endif  // TESSARIN_PYTHON_REGISTRY_H_
