"""Typed interface of the tessarin extension module.

Written by hand and checked against the built module by `python -m mypy.stubtest
tessarin` in the test command: every public class and function of the module has
its entry here, in the section of its area, in registration order. Names that
start with an underscore exist only for type checkers.
"""

import os
from collections.abc import Sequence
from typing import (
    Any,
    Literal,
    NotRequired,
    Protocol,
    SupportsFloat,
    SupportsIndex,
    TypeAlias,
    TypedDict,
    final,
    type_check_only,
)

__version__: str

# ==== shared argument and result types ============================================

@type_check_only
class _NumberSequence(Protocol):
    """A list, tuple or other sequence of numbers (anything float() takes)."""

    def __len__(self) -> int: ...
    def __getitem__(self, index: int, /) -> SupportsFloat | SupportsIndex: ...

@type_check_only
class _ArrayLike(Protocol):
    """A NumPy array, pandas Series or other object convertible by numpy.asarray."""

    def __array__(self) -> Any: ...

# A one-dimensional series of numbers: read as float64, by position.
_FloatSeries: TypeAlias = _NumberSequence | _ArrayLike

# Sides, times in force and order statuses as the module returns them. Arguments
# take any ASCII capitalisation ("BUY", "b", "Sell"), so they are typed as str.
_Side: TypeAlias = Literal["buy", "sell"]
_TimeInForce: TypeAlias = Literal["gtc", "ioc", "fok"]
_OrderStatus: TypeAlias = Literal["new", "partiallyfilled", "filled", "cancelled"]
_SubmitStatus: TypeAlias = Literal["New", "PartiallyFilled", "Filled", "Cancelled"]
_StopStatus: TypeAlias = Literal["Pending", "Triggered", "Cancelled"]
_StopOrderStatus: TypeAlias = Literal["pending", "triggered", "cancelled"]
_CancelError: TypeAlias = Literal["OrderNotFound", "OrderNotActive"]
_ModifyError: TypeAlias = Literal["OrderNotFound", "OrderNotActive", "InvalidQuantity"]
_EventKind: TypeAlias = Literal[
    "submit_limit",
    "submit_market",
    "cancel",
    "modify",
    "submit_stop_market",
    "submit_stop_limit",
    "submit_trailing_stop_market",
    "submit_trailing_stop_limit",
]

# ==== broker and pre-trade risk ==================================================

_RiskStatus: TypeAlias = Literal["PASS", "WARN", "FAIL"]
_BrokerOrderState: TypeAlias = Literal["Pending", "Submitted", "PartiallyFilled", "Filled", "Cancelled", "Rejected"]

@type_check_only
class _RiskCheck(TypedDict):
    name: str
    status: _RiskStatus
    detail: str

@type_check_only
class _BrokerPosition(TypedDict):
    symbol: str
    quantity: int
    avg_cost_cents: int
    market_value_cents: int
    unrealized_pnl_cents: int

@type_check_only
class _Account(TypedDict):
    equity_cents: int
    buying_power_cents: int
    cash_cents: int
    gross_position_value_cents: int

@type_check_only
class _Quote(TypedDict):
    symbol: str
    bid_cents: int
    ask_cents: int
    last_cents: int
    volume: int

@type_check_only
class _BrokerOrderStatus(TypedDict):
    id: int
    status: _BrokerOrderState
    filled_quantity: int
    remaining_quantity: int
    avg_fill_price_cents: int

@final
class IbkrBroker:
    def __new__(cls, host: str, port: int, client_id: int) -> IbkrBroker: ...
    def connect(self) -> None: ...
    def disconnect(self) -> None: ...
    def positions(self) -> list[_BrokerPosition]: ...
    def account(self) -> _Account: ...
    def submit_order(
        self,
        symbol: str,
        side: str,
        quantity: int,
        order_type: str = "market",
        limit_price_cents: int | None = None,
        client_order_id: str | None = None,
        stop_price_cents: int | None = None,
    ) -> int: ...
    def order_status(self, order_id: int) -> _BrokerOrderStatus: ...
    def cancel_order(self, order_id: int) -> None: ...
    def quote(self, symbol: str) -> _Quote: ...

@final
class RiskEngine:
    def __new__(
        cls,
        max_position_pct: float = 0.25,
        max_leverage: float = 1.5,
        max_drawdown_pct: float = 0.20,
        allow_short: bool = True,
        max_short_pct: float = 0.30,
        max_trade_usd: float = 100000.0,
        max_order_value_cents: int = 10000000,
        max_batch_value_cents: int = 100000000,
    ) -> RiskEngine: ...
    def check_order(
        self,
        symbol: str,
        side: str,
        quantity: int,
        price_cents: int,
        equity_cents: int,
        positions: Sequence[tuple[str, int]],
    ) -> list[_RiskCheck]: ...
    def check_batch(
        self,
        orders: Sequence[tuple[str, str, int, int]],
        equity_cents: int,
        positions: Sequence[tuple[str, int]],
        target_weights: Sequence[tuple[str, float]],
    ) -> list[_RiskCheck]: ...

# ==== exchange area ===============================================================

@type_check_only
class _StopOrderInfo(TypedDict):
    id: int
    side: _Side
    stop_price: int
    limit_price: int | None
    quantity: int
    status: _StopOrderStatus
    timestamp: int

@final
class Exchange:
    """A limit order book exchange."""

    def __init__(self) -> None: ...
    @staticmethod
    def replay(events: Sequence[Event]) -> Exchange: ...
    def submit_limit(self, side: str, price: int, quantity: int, tif: str = "gtc") -> SubmitResult: ...
    def submit_market(self, side: str, quantity: int) -> SubmitResult: ...
    def cancel(self, order_id: int) -> CancelResult: ...
    def modify(self, order_id: int, new_price: int, new_quantity: int) -> ModifyResult: ...
    def submit_stop_market(self, side: str, stop_price: int, quantity: int) -> StopSubmitResult: ...
    def submit_stop_limit(
        self, side: str, stop_price: int, limit_price: int, quantity: int, tif: str = "gtc"
    ) -> StopSubmitResult: ...
    def submit_trailing_stop_market(
        self,
        side: str,
        initial_stop_price: int,
        quantity: int,
        trail_type: str,
        trail_value: float,
        atr_period: int | None = None,
    ) -> StopSubmitResult: ...
    def submit_trailing_stop_limit(
        self,
        side: str,
        initial_stop_price: int,
        limit_price: int,
        quantity: int,
        trail_type: str,
        trail_value: float,
        tif: str = "gtc",
        atr_period: int | None = None,
    ) -> StopSubmitResult: ...
    def get_order(self, order_id: int) -> Order | None: ...
    def get_stop_order(self, order_id: int) -> _StopOrderInfo | None: ...
    def best_bid_ask(self) -> tuple[int | None, int | None]: ...
    def best_bid(self) -> int | None: ...
    def best_ask(self) -> int | None: ...
    def spread(self) -> int | None: ...
    def last_trade_price(self) -> int | None: ...
    def trades(self) -> list[Trade]: ...
    def events(self) -> list[Event]: ...
    def depth(self, levels: int = 10) -> BookSnapshot: ...
    def full_book(self) -> BookSnapshot: ...
    def pending_stop_count(self) -> int: ...
    def clear_trades(self) -> None: ...
    def clear_order_history(self) -> int: ...
    def compact(self) -> None: ...

@final
class MultiExchange:
    """Multi-symbol exchange wrapping one Exchange per symbol."""

    def __init__(self) -> None: ...
    def get_or_create(self, symbol: str) -> Exchange: ...
    def symbols(self) -> list[str]: ...
    def best_prices(self) -> list[tuple[str, int | None, int | None]]: ...
    def submit_limit(self, symbol: str, side: str, price: int, quantity: int, tif: str = "gtc") -> SubmitResult: ...
    def submit_market(self, symbol: str, side: str, quantity: int) -> SubmitResult: ...
    def cancel(self, symbol: str, order_id: int) -> CancelResult: ...
    def modify(self, symbol: str, order_id: int, new_price: int, new_quantity: int) -> ModifyResult: ...
    def len(self) -> int: ...

@final
class Order:
    @property
    def id(self) -> int: ...
    @property
    def side(self) -> _Side: ...
    @property
    def price(self) -> int: ...
    @property
    def original_quantity(self) -> int: ...
    @property
    def remaining_quantity(self) -> int: ...
    @property
    def filled_quantity(self) -> int: ...
    @property
    def status(self) -> _OrderStatus: ...
    @property
    def time_in_force(self) -> _TimeInForce: ...
    @property
    def timestamp(self) -> int: ...

@final
class Event:
    @property
    def kind(self) -> _EventKind: ...
    def __getstate__(self) -> str: ...
    def __setstate__(self, state: str) -> None: ...

@final
class SubmitResult:
    """Result of submitting an order."""

    @property
    def order_id(self) -> int: ...
    @property
    def status(self) -> _SubmitStatus: ...
    @property
    def filled_quantity(self) -> int: ...
    @property
    def resting_quantity(self) -> int: ...
    @property
    def cancelled_quantity(self) -> int: ...
    @property
    def trades(self) -> list[Trade]: ...

@final
class CancelResult:
    """Result of cancelling an order."""

    @property
    def success(self) -> bool: ...
    @property
    def cancelled_quantity(self) -> int: ...
    @property
    def error(self) -> _CancelError | None: ...

@final
class ModifyResult:
    """Result of modifying an order."""

    @property
    def success(self) -> bool: ...
    @property
    def old_order_id(self) -> int: ...
    @property
    def new_order_id(self) -> int | None: ...
    @property
    def cancelled_quantity(self) -> int: ...
    @property
    def error(self) -> _ModifyError | None: ...
    @property
    def trades(self) -> list[Trade]: ...

@final
class StopSubmitResult:
    """Result of submitting a stop order."""

    @property
    def order_id(self) -> int: ...
    @property
    def status(self) -> _StopStatus: ...

@final
class Trade:
    """A trade that occurred in the exchange."""

    @property
    def trade_id(self) -> int: ...
    @property
    def price(self) -> int: ...
    @property
    def quantity(self) -> int: ...
    @property
    def aggressor_side(self) -> _Side: ...
    @property
    def aggressor_order_id(self) -> int: ...
    @property
    def passive_order_id(self) -> int: ...
    @property
    def timestamp(self) -> int: ...
    @property
    def price_float(self) -> float:
        """Price as a float (dollars, not cents)."""

@final
class LevelSnapshot:
    """A price level in the order book snapshot."""

    @property
    def price(self) -> int: ...
    @property
    def quantity(self) -> int: ...
    @property
    def order_count(self) -> int: ...
    @property
    def price_float(self) -> float: ...

@final
class BookSnapshot:
    """Book depth snapshot."""

    @property
    def bids(self) -> list[LevelSnapshot]: ...
    @property
    def asks(self) -> list[LevelSnapshot]: ...
    def imbalance(self) -> float | None: ...
    def weighted_mid(self) -> float | None: ...
    def mid_price(self) -> float | None: ...
    def spread(self) -> int | None: ...

# ==== portfolio and metrics =======================================================

# (symbol, price in cents) pairs and (symbol, target weight) pairs.
_Prices: TypeAlias = Sequence[tuple[str, int]]
_Weights: TypeAlias = Sequence[tuple[str, float]]

@type_check_only
class _Snapshot(TypedDict):
    cash: int
    equity: int
    num_positions: int
    total_realized_pnl: int
    weights: dict[str, float]

@type_check_only
class _DrawdownEpisode(TypedDict):
    drawdown_pct: float
    underwater_periods: int
    underwater_days: int
    peak_index: int
    peak_date: int
    trough_index: int
    trough_date: int
    recovery_index: int | None
    recovery_date: int | None

@final
class CostModel:
    def __new__(cls, commission_bps: float = 0.0, slippage_bps: float = 0.0, min_commission: int = 0) -> CostModel: ...
    @staticmethod
    def zero() -> CostModel: ...
    def compute_cost(self, notional: int) -> int: ...

@final
class Portfolio:
    def __new__(
        cls,
        initial_cash: int,
        cost_model: CostModel,
        quantity_step: int | None = None,
        min_order_value: int | None = None,
        max_order_value: int | None = None,
        no_trade_band_bps: float | None = None,
        max_trades_per_rebalance: int | None = None,
        max_rebalance_notional: int | None = None,
    ) -> Portfolio: ...
    @property
    def cash(self) -> int: ...
    quantity_step: int
    min_order_value: int
    max_order_value: int
    no_trade_band_bps: float
    max_trades_per_rebalance: int | None
    max_rebalance_notional: int
    @property
    def last_rebalance_order_count(self) -> int: ...
    @property
    def last_rebalance_notional(self) -> int: ...
    def set_quantity_step_fraction(self, fraction: float) -> None: ...
    def position(self, symbol: str) -> Position | None: ...
    def positions(self) -> dict[str, Position]: ...
    def total_equity(self, prices: _Prices) -> int: ...
    def current_weights(self, prices: _Prices) -> list[tuple[str, float]]: ...
    def returns(self) -> list[float]: ...
    def equity_curve(self) -> list[int]: ...
    def rebalance_simple(self, targets: _Weights, prices: _Prices) -> None: ...
    def rebalance_lob(self, targets: _Weights, exchanges: MultiExchange) -> None: ...
    def record_return(self, prices: _Prices) -> None: ...
    def snapshot(self, prices: _Prices) -> _Snapshot: ...
    def compute_metrics(self, periods_per_year: float, risk_free: float) -> Metrics | None: ...
    def save_json(self, path: str | os.PathLike[str]) -> None: ...
    @staticmethod
    def load_json(path: str | os.PathLike[str]) -> Portfolio: ...

@final
class Position:
    @property
    def symbol(self) -> str: ...
    @property
    def quantity(self) -> float: ...
    @property
    def quantity_micro(self) -> int: ...
    @property
    def quantity_whole(self) -> int: ...
    @property
    def avg_entry_price(self) -> int: ...
    @property
    def realized_pnl(self) -> int: ...
    @property
    def total_cost(self) -> int: ...
    def unrealized_pnl(self, price: int) -> int: ...

@final
class Metrics:
    @property
    def total_return(self) -> float: ...
    @property
    def cagr(self) -> float: ...
    @property
    def volatility(self) -> float: ...
    @property
    def sharpe(self) -> float: ...
    @property
    def sortino(self) -> float: ...
    @property
    def max_drawdown(self) -> float: ...
    @property
    def calmar(self) -> float: ...
    @property
    def num_periods(self) -> int: ...
    @property
    def winning_periods(self) -> int: ...
    @property
    def losing_periods(self) -> int: ...
    @property
    def cvar_95(self) -> float: ...
    @property
    def win_rate(self) -> float: ...
    @property
    def profit_factor(self) -> float: ...
    @property
    def payoff_ratio(self) -> float: ...
    @property
    def kelly(self) -> float: ...

def py_compute_metrics(
    returns: _FloatSeries, periods_per_year: float = 252.0, risk_free: float = 0.0
) -> Metrics | None: ...
def py_drawdown_series(equity: _FloatSeries) -> list[_DrawdownEpisode]: ...
def py_rolling_max_drawdown(equity: _FloatSeries, window: int) -> list[float]: ...
def py_rolling_sharpe(returns: _FloatSeries, window: int, periods_per_year: int = 252) -> list[float]: ...
def py_rolling_volatility(returns: _FloatSeries, window: int, periods_per_year: int = 252) -> list[float]: ...

# ==== backtests ===================================================================

# One (symbol, value) sequence per period: weights, or per-symbol returns.
_WeightSchedule: TypeAlias = Sequence[Sequence[tuple[str, float]]]
_BarSchedule: TypeAlias = Sequence[Sequence[tuple[str, BarPrices]]]
_Rows: TypeAlias = list[list[tuple[str, float]]]

@final
class BacktestResult:
    @property
    def portfolio(self) -> Portfolio: ...
    @property
    def metrics(self) -> Metrics | None: ...

@final
class BarPrices:
    def __new__(cls, open: int, high: int, low: int, close: int) -> BarPrices: ...
    @property
    def open(self) -> int: ...
    @property
    def high(self) -> int: ...
    @property
    def low(self) -> int: ...
    @property
    def close(self) -> int: ...

@final
class FillPolicy:
    @staticmethod
    def signal_bar_close() -> FillPolicy: ...
    @staticmethod
    def next_bar_open() -> FillPolicy: ...
    @staticmethod
    def next_bar_typical() -> FillPolicy: ...

@type_check_only
class _StopConfig(TypedDict, total=False):
    fixed_stop_pct: float
    trailing_stop_pct: float
    atr_multiple: float
    atr_period: int

@type_check_only
class _StopEvent(TypedDict):
    period_index: int
    symbol: str
    trigger_price: int
    exit_price: int
    reason: Literal["fixed", "trailing", "atr"]

@type_check_only
class _WeightBacktest(TypedDict):
    returns: list[float]
    equity_curve: list[int]
    final_cash: int
    metrics: Metrics | None
    skipped_rebalances: list[int]
    holdings: _Rows
    symbol_returns: _Rows
    stop_events: list[_StopEvent]

@type_check_only
class _BacktestSeries(TypedDict):
    """What py_tear_sheet reads; a backtest_weights result has these keys."""

    returns: _FloatSeries
    equity_curve: Sequence[int]
    holdings: _WeightSchedule
    symbol_returns: _WeightSchedule

@type_check_only
class _TradeAnalytics(TypedDict):
    trade_count: int
    open_trade_count: int
    closed_trade_count: int

@type_check_only
class _TearSheetDrawdown(TypedDict):
    drawdown_pct: float
    underwater_periods: int
    peak_index: int
    trough_index: int
    recovery_index: int | None

@type_check_only
class _TearSheet(TypedDict):
    monthly_returns: list[list[float]]
    rolling_sharpe: list[float]
    trade_analytics: _TradeAnalytics
    drawdown_events: list[_TearSheetDrawdown]

@type_check_only
class _AttributionTrade(TypedDict):
    symbol: str
    entry_index: int
    exit_index: int | None
    entry_weight: float
    exit_weight: float

@type_check_only
class _Attribution(TypedDict):
    contributions: _Rows
    cumulative_contributions: _Rows
    trades: list[_AttributionTrade]

@type_check_only
class _Strategy(Protocol):
    def __call__(self, index: int, prices: dict[str, int], portfolio: Portfolio, /) -> Any: ...

def sweep_equal_weight(
    n_params: int,
    price_series: Sequence[_Prices],
    initial_cash: int,
    periods_per_year: float = 12.0,
    risk_free: float = 0.0,
) -> list[Metrics | None]: ...
def run_backtest(
    strategy: _Strategy,
    price_series: Sequence[dict[str, int]],
    initial_cash: int,
    cost_model: CostModel,
    periods_per_year: float = 252.0,
    risk_free: float = 0.0,
) -> BacktestResult: ...
def backtest_weights(
    weight_schedule: _WeightSchedule,
    price_schedule: _BarSchedule,
    initial_cash: int,
    cost_model: CostModel,
    fill_policy: FillPolicy,
    periods_per_year: float = 252.0,
    risk_free: float = 0.0,
    stop_cfg: _StopConfig | None = None,
    quantity_step: int | None = None,
    min_order_value: int | None = None,
    no_trade_band_bps: float | None = None,
    max_trades_per_rebalance: int | None = None,
    max_order_value: int | None = None,
    max_trades_per_day: int | None = None,
    max_trades_per_month: int | None = None,
    max_traded_value_per_month: int | None = None,
    period_day_ordinal: Sequence[int] | None = None,
    period_month_ordinal: Sequence[int] | None = None,
    fill_schedule: _BarSchedule | None = None,
) -> _WeightBacktest: ...
def py_backtest_weights(
    weight_schedule: _WeightSchedule,
    price_schedule: _BarSchedule,
    initial_cash: int,
    cost_model: CostModel,
    fill_policy: FillPolicy,
    periods_per_year: float = 252.0,
    risk_free: float = 0.0,
    stop_cfg: _StopConfig | None = None,
    quantity_step: int | None = None,
    min_order_value: int | None = None,
    no_trade_band_bps: float | None = None,
    max_trades_per_rebalance: int | None = None,
    max_order_value: int | None = None,
    max_trades_per_day: int | None = None,
    max_trades_per_month: int | None = None,
    max_traded_value_per_month: int | None = None,
    period_day_ordinal: Sequence[int] | None = None,
    period_month_ordinal: Sequence[int] | None = None,
    fill_schedule: _BarSchedule | None = None,
) -> _WeightBacktest: ...
def py_decompose_backtest(weight_schedule: _WeightSchedule, return_schedule: _WeightSchedule) -> _Attribution: ...
def py_tear_sheet(
    backtest_result: _BacktestSeries | _WeightBacktest, rolling_window: int = 63, periods_per_year: int = 252
) -> _TearSheet: ...

# ==== ITCH feed import ============================================================

def parse_itch(path: str) -> list[tuple[str, Event]]: ...

# ==== indicators ==================================================================

@type_check_only
class _IndicatorInfo(TypedDict):
    name: str
    category: str
    input_type: str
    core_fn: str
    has_parity: bool

_Lists2: TypeAlias = tuple[list[float], list[float]]
_Lists3: TypeAlias = tuple[list[float], list[float], list[float]]

def py_sma(close: _FloatSeries, period: int) -> list[float]: ...
def py_sma_panel(close: _FloatSeries, n_names: int, period: int) -> list[float]: ...
def py_sma_panel_by_column(close: _FloatSeries, n_names: int, period: int) -> list[float]: ...
def py_ema(close: _FloatSeries, period: int) -> list[float]: ...
def py_ema_panel(close: _FloatSeries, n_names: int, period: int) -> list[float]: ...
def py_ema_panel_by_column(close: _FloatSeries, n_names: int, period: int) -> list[float]: ...
def py_rsi(close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_rsi_panel(close: _FloatSeries, n_names: int, period: int = 14) -> list[float]: ...
def py_macd(close: _FloatSeries, fast_period: int = 12, slow_period: int = 26, signal_period: int = 9) -> _Lists3: ...
def py_macd_panel(
    close: _FloatSeries, n_names: int, fast_period: int = 12, slow_period: int = 26, signal_period: int = 9
) -> _Lists3: ...
def py_bbands(close: _FloatSeries, period: int = 20, num_std_up: float = 2.0, num_std_dn: float = 2.0) -> _Lists3: ...
def py_bbands_panel(
    close: _FloatSeries, n_names: int, period: int = 20, num_std_up: float = 2.0, num_std_dn: float = 2.0
) -> _Lists3: ...
def py_bollinger(
    close: _FloatSeries, period: int = 20, num_std_up: float = 2.0, num_std_dn: float = 2.0
) -> _Lists3: ...
def py_atr(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_atr_panel(
    high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, n_names: int, period: int = 14
) -> list[float]: ...
def py_wilder_atr(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_stoch(
    high: _FloatSeries,
    low: _FloatSeries,
    close: _FloatSeries,
    fastk_period: int = 5,
    slowk_period: int = 3,
    slowd_period: int = 3,
) -> _Lists2: ...
def py_stochf(
    high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, fastk_period: int = 5, fastd_period: int = 3
) -> _Lists2: ...
def py_stochrsi(close: _FloatSeries, timeperiod: int = 14, fastk_period: int = 5, fastd_period: int = 3) -> _Lists2: ...
def py_plus_di(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_minus_di(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_dx(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_adx(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_cci(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_willr(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_ultosc(
    high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period1: int = 7, period2: int = 14, period3: int = 28
) -> list[float]: ...
def py_mom(close: _FloatSeries, period: int = 10) -> list[float]: ...
def py_roc(close: _FloatSeries, period: int = 10) -> list[float]: ...
def py_rocp(close: _FloatSeries, period: int = 10) -> list[float]: ...
def py_rocr(close: _FloatSeries, period: int = 10) -> list[float]: ...
def py_obv(close: _FloatSeries, volume: _FloatSeries) -> list[float]: ...
def py_ad(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, volume: _FloatSeries) -> list[float]: ...
def py_adosc(
    high: _FloatSeries,
    low: _FloatSeries,
    close: _FloatSeries,
    volume: _FloatSeries,
    fast_period: int = 3,
    slow_period: int = 10,
) -> list[float]: ...
def py_natr(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries, period: int = 14) -> list[float]: ...
def py_trange(high: _FloatSeries, low: _FloatSeries, close: _FloatSeries) -> list[float]: ...
def py_list_supported_indicators() -> list[_IndicatorInfo]: ...

# ==== statistics and cross-validation ============================================

def py_spearman(x: _FloatSeries, y: _FloatSeries) -> tuple[float, float]: ...
def py_quintile_spread(scores: _FloatSeries, returns: _FloatSeries, n_quantiles: int = 5) -> float: ...
def py_deflated_sharpe(sharpe: float, n_trials: int, skewness: float, kurtosis: float) -> float: ...
def py_time_series_split(n_samples: int, n_splits: int = 5) -> list[tuple[list[int], list[int]]]: ...

@type_check_only
class _WalkForwardWindow(TypedDict):
    train_start: int
    train_end: int
    test_start: int
    test_end: int
    train_metrics: Metrics | None
    test_metrics: Metrics | None
    params: NotRequired[list[float]]

def py_walkforward(
    returns: _FloatSeries,
    params: _FloatSeries | None = None,
    n_windows: int = 5,
    train_pct: float = 0.7,
    periods_per_year: float = 252.0,
    risk_free: float = 0.0,
) -> list[_WalkForwardWindow]: ...

# ==== volatility: realized-volatility estimators ==================================

_RealizedVolMethod: TypeAlias = Literal[
    "close_to_close",
    "close",
    "cc",
    "parkinson",
    "garman_klass",
    "garman-klass",
    "gk",
    "yang_zhang",
    "yang-zhang",
    "yz",
]

def py_realized_vol(
    open: _FloatSeries,
    high: _FloatSeries,
    low: _FloatSeries,
    close: _FloatSeries,
    method: _RealizedVolMethod | str = "close_to_close",
) -> float: ...

# ==== module frame: capabilities ==================================================

def capabilities() -> list[str]: ...
def py_capabilities() -> list[str]: ...

# ==== volatility: GARCH/EWMA forecast =============================================

def garch_ewma_forecast(returns: _FloatSeries, p: int = 1, q: int = 1, mean: str = ...) -> float: ...
def py_garch_ewma_forecast(returns: _FloatSeries, p: int = 1, q: int = 1, mean: str = ...) -> float: ...

# ==== portfolio optimizers ========================================================

# Rows are observations, columns the assets in the order of `symbols`: a list of
# rows (lists or tuples of numbers) or a two-dimensional float array.
_ReturnsMatrix: TypeAlias = Sequence[_NumberSequence] | _ArrayLike

def optimize_min_variance(returns_matrix: _ReturnsMatrix, symbols: Sequence[str]) -> dict[str, float]: ...
def py_optimize_min_variance(returns_matrix: _ReturnsMatrix, symbols: Sequence[str]) -> dict[str, float]: ...
def optimize_max_sharpe(
    returns_matrix: _ReturnsMatrix, symbols: Sequence[str], risk_free: float = 0.0
) -> dict[str, float]: ...
def py_optimize_max_sharpe(
    returns_matrix: _ReturnsMatrix, symbols: Sequence[str], risk_free: float = 0.0
) -> dict[str, float]: ...
def optimize_risk_parity(returns_matrix: _ReturnsMatrix, symbols: Sequence[str]) -> dict[str, float]: ...
def py_optimize_risk_parity(returns_matrix: _ReturnsMatrix, symbols: Sequence[str]) -> dict[str, float]: ...
def inverse_cvar_weights(
    returns_matrix: _ReturnsMatrix, symbols: Sequence[str], alpha: float = 0.95
) -> dict[str, float]: ...
def py_inverse_cvar_weights(
    returns_matrix: _ReturnsMatrix, symbols: Sequence[str], alpha: float = 0.95
) -> dict[str, float]: ...
def inverse_cdar_weights(
    returns_matrix: _ReturnsMatrix, symbols: Sequence[str], alpha: float = 0.95
) -> dict[str, float]: ...
def py_inverse_cdar_weights(
    returns_matrix: _ReturnsMatrix, symbols: Sequence[str], alpha: float = 0.95
) -> dict[str, float]: ...
def optimize_hrp(returns_matrix: _ReturnsMatrix, symbols: Sequence[str]) -> dict[str, float]: ...
def py_optimize_hrp(returns_matrix: _ReturnsMatrix, symbols: Sequence[str]) -> dict[str, float]: ...

# ==== Monte Carlo stock valuation =================================================

# A one-dimensional numpy.ndarray of float64. NumPy is not a dependency of the
# module, so the stubs do not import it.
_Float64Array: TypeAlias = Any

_MonteCarloMethod: TypeAlias = Literal["Simple GBM", "Advanced Multi-Driver"]

@type_check_only
class _MonteCarloSummary(TypedDict):
    ticker: str
    method: _MonteCarloMethod
    n_paths: float
    horizon_years: float
    median_price: float
    mean_price: float
    mean_minus_median: float
    pct_above_hurdle: float
    pct_above_bull: float
    pct_below_bear: float
    p10: float
    p90: float
    implied_median_annual_return: float
    current_price: float
    hurdle_rate: float

@final
class MonteCarloResult:
    @property
    def ticker(self) -> str: ...
    @property
    def method(self) -> _MonteCarloMethod: ...
    @property
    def terminal_prices(self) -> _Float64Array: ...
    @property
    def summary(self) -> _MonteCarloSummary: ...
    @property
    def mean_price(self) -> float: ...
    @property
    def median_price(self) -> float: ...
    @property
    def p10_price(self) -> float: ...
    @property
    def p90_price(self) -> float: ...
    @property
    def implied_median_annual_return(self) -> float: ...
    @property
    def current_price(self) -> float: ...
    @property
    def horizon_years(self) -> float: ...
    def quantile(self, q: float) -> float: ...
    def prob_above(self, level: float) -> float: ...
    def as_log_returns(self) -> list[float]: ...
    def to_summary_dict(self) -> _MonteCarloSummary: ...

def monte_carlo_stock_valuation_native(
    ticker: str,
    current_price: float,
    *,
    version: str = "advanced",
    n_paths: int = 5000,
    horizon: float = 1.0,
    seed: int | None = 42,
    expected_annual_return: float = 0.18,
    annual_vol: float = 0.38,
    gp_growth_mean: float = 0.16,
    gp_growth_sd: float = 0.06,
    margin_boost_mean: float = 0.02,
    margin_boost_sd: float = 0.03,
    multiple_mean: float = 22.0,
    multiple_sd: float = 3.5,
    macro_shock_mean: float = ...,  # -0.03
    macro_shock_sd: float = 0.11,
    bear_skew_factor: float = 0.04,
    hurdle_rate: float = 0.08,
    bull_price: float | None = None,
    bear_price: float | None = None,
) -> MonteCarloResult: ...
def monte_carlo_stock_valuation_parity(
    ticker: str,
    current_price: float,
    *,
    version: str = "advanced",
    n_paths: int = 5000,
    horizon: float = 1.0,
    seed: int | None = 42,
    expected_annual_return: float = 0.18,
    annual_vol: float = 0.38,
    gp_growth_mean: float = 0.16,
    gp_growth_sd: float = 0.06,
    margin_boost_mean: float = 0.02,
    margin_boost_sd: float = 0.03,
    multiple_mean: float = 22.0,
    multiple_sd: float = 3.5,
    macro_shock_mean: float = ...,  # -0.03
    macro_shock_sd: float = 0.11,
    bear_skew_factor: float = 0.04,
    hurdle_rate: float = 0.08,
    bull_price: float | None = None,
    bear_price: float | None = None,
) -> MonteCarloResult: ...
