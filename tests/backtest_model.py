"""A deliberately plain reference of the weight-schedule backtest: a portfolio
of integer cents and micro-shares, rebalanced, stopped and capped period by
period. Slow and direct, so that the native run can be compared against it."""

import math

MICROS = 1_000_000
I64_MAX = 2**63 - 1
I64_MIN = -(2**63)


def clamp(v):
    return max(I64_MIN, min(I64_MAX, v))


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def round_away(x):
    if math.isnan(x):
        return 0
    r = math.floor(abs(x) + 0.5)
    return clamp(int(math.copysign(r, x)))


def trunc(x):
    return 0 if math.isnan(x) else clamp(int(x))


def value_cents(q, p):
    return clamp(tdiv(q * p, MICROS))


def notional_cents(q, p):
    return min(I64_MAX, abs(q) * abs(p) // MICROS)


class Costs:
    def __init__(self, commission_bps=0.0, slippage_bps=0.0, min_commission=0):
        self.commission_bps = commission_bps
        self.slippage_bps = slippage_bps
        self.min_commission = min_commission

    def cost(self, notional):
        return max(round_away(self.commission_bps * float(abs(notional)) / 10000.0), self.min_commission)


class ModelPortfolio:
    def __init__(self, cash, costs):
        self.cash = cash
        self.costs = costs
        self.qty = {}  # symbol -> micro-shares; kept in ascending order when read
        self.returns = []
        self.prev_equity = cash
        self.step = MICROS
        self.min_order_value = 0
        self.max_order_value = 0
        self.band = 0.0
        self.max_trades = None
        self.max_notional = 0
        self.last_count = 0
        self.last_notional = 0

    def held(self):
        return [(s, self.qty[s]) for s in sorted(self.qty, key=lambda s: s.encode())]

    def equity(self, prices):
        return self.cash + sum(value_cents(q, prices[s]) for s, q in self.held() if s in prices)

    def fill(self, s, q, p):
        if q == 0:
            return
        slip = self.costs.slippage_bps if q > 0 else -self.costs.slippage_bps
        f = round_away((1 + slip / 10000) * p)
        if q > 0:
            def buy_cost(x):
                n = notional_cents(x, f)
                return n + self.costs.cost(n)
            if (f >= 1 and buy_cost(q) > self.cash) or (f < 1 and self.cash < 0):
                new = 0
                if self.step >= 1 and self.cash >= 1 and f >= 1:
                    lo, hi = 0, q // self.step
                    while lo < hi:
                        mid = (lo + hi + 1) // 2
                        if buy_cost(self.step * mid) <= self.cash:
                            lo = mid
                        else:
                            hi = mid - 1
                    new = self.step * lo
                if new == 0:
                    return
                q = new
        v = value_cents(q, f)
        c = self.costs.cost(notional_cents(q, f))
        if q < 0 and self.cash < v + c:
            return
        self.qty[s] = self.qty.get(s, 0) + q
        self.cash -= v + c

    def close_at(self, s, p):
        if p <= 0 or self.qty.get(s, 0) == 0:
            return False
        self.fill(s, -self.qty[s], p)
        return True

    def _limit_max(self, q, price):
        n = notional_cents(q, price)
        if self.max_order_value > 0 and n > self.max_order_value:
            if price == 0 or self.step < 1:
                return None
            m = self.max_order_value * MICROS // abs(price)
            m -= m % self.step
            if m == 0:
                return None
            q = m if q > 0 else -m
            n = notional_cents(q, price)
        if self.min_order_value > 0 and n < self.min_order_value:
            return None
        return q

    def rebalance(self, targets, price_pairs):
        prices = dict(price_pairs)
        self.last_count = self.last_notional = 0
        e = self.equity(prices)
        if e < 1:
            return
        names = {s for s, _ in targets}
        plan = []
        for s, h in self.held():
            if s in names or s not in prices or h == 0:
                continue
            p = prices[s]
            drift = abs(value_cents(h, p)) / float(e) * 10000
            if self.band > 0 and drift <= self.band:
                continue
            q = self._limit_max(-h, p)
            if q is not None:
                plan.append([q, p, drift, s])
        for s, w in targets:
            if s not in prices or prices[s] < 1:
                continue
            p = prices[s]
            c = value_cents(self.qty.get(s, 0), p)
            t = trunc(w * float(e))
            d = t - c
            drift = abs(d) / float(e) * 10000
            if self.band > 0 and drift <= self.band:
                continue
            if self.step < 1 or d == 0:
                continue
            m = abs(d) * MICROS // p
            m -= m % self.step
            if m == 0:
                continue
            q = self._limit_max(-m if t < c else m, p)
            if q is not None:
                plan.append([q, p, drift, s])
        if self.max_trades is not None or self.max_notional > 0:
            plan.sort(key=lambda o: o[3].encode())
            plan.sort(key=lambda o: -o[2])
            kept, running = [], 0
            for q, p, drift, s in plan:
                if self.max_trades is not None and len(kept) == self.max_trades:
                    break
                n = notional_cents(q, p)
                if self.max_notional > 0:
                    b = self.max_notional - running
                    if b < 1:
                        break
                    if b < n:
                        m = b * MICROS // abs(p)
                        m -= m % self.step
                        if m == 0:
                            break
                        q = m if q > 0 else -m
                        if self.min_order_value > 0 and notional_cents(q, p) < self.min_order_value:
                            break
                        kept.append([q, p, drift, s])
                        break
                kept.append([q, p, drift, s])
                running += n
            plan = kept
        self.last_count = len(plan)
        self.last_notional = sum(notional_cents(q, p) for q, p, _, _ in plan)
        for q, p, _, s in plan:
            self.fill(s, q, p)

    def record(self, prices):
        e = self.equity(prices)
        if self.prev_equity > 0:
            self.returns.append((e - self.prev_equity) / self.prev_equity)
        elif self.returns:
            self.returns.append(0.0)
        self.prev_equity = e
        return e

    def weights(self, prices):
        e = self.equity(prices)
        if e == 0:
            return []
        return [(s, value_cents(q, prices[s]) / e if s in prices else 0.0) for s, q in self.held() if q != 0]

    def unpriced(self, prices):
        for s, q in self.held():
            if q != 0 and prices.get(s, 0) <= 0:
                return s
        return None


def stop_level(tr, cfg):
    """The effective (level, reason) of a tracker dict, or None."""
    d = tr["dir"]
    cands = []
    f, t, a = cfg.get("fixed_stop_pct"), cfg.get("trailing_stop_pct"), cfg.get("atr_multiple")
    if f and 0 < f < 1:
        cands.append((max(round_away((1 - f if d > 0 else 1 + f) * tr["entry"]), 1), "fixed"))
    if t and 0 < t < 1:
        cands.append((max(round_away((1 - t if d > 0 else 1 + t) * tr["extreme"]), 1), "trailing"))
    if a and a > 0 and tr["ranges"]:
        n = min(len(tr["ranges"]), max(cfg.get("atr_period", 14), 1))
        total = 0.0
        for r in tr["ranges"][-n:]:
            total += r
        atr = total / n
        lvl = tr["extreme"] - a * atr if d > 0 else tr["extreme"] + a * atr
        cands.append((max(round_away(lvl), 1), "atr"))
    best = None
    for c in cands:
        if best is None or (c[0] >= best[0] if d > 0 else c[0] < best[0]):
            best = c
    return best


def backtest(weights, bars, cash, policy, costs=None, stop_cfg=None, fill_schedule=None, day=None, month=None,
             quantity_step=None, band=None, max_trades_per_rebalance=None, max_trades_per_day=None,
             max_trades_per_month=None, max_traded_value_per_month=None):
    """Runs the reference; bars are lists of (symbol, (open, high, low, close)).
    Returns (returns, equity_curve, holdings, stop_events, skipped, final_cash)
    or ("unpriced", symbol, period, stage)."""
    pf = ModelPortfolio(cash, costs or Costs())
    if quantity_step is not None:
        pf.step = quantity_step
    if band is not None:
        pf.band = band
    pf.max_trades = max_trades_per_rebalance
    curve, holdings, stops, skipped = [cash], [], [], []
    trackers = {}
    day_on = max_trades_per_day is not None and day is not None
    mtrades_on = max_trades_per_month is not None and month is not None
    mvalue_on = max_traded_value_per_month is not None and month is not None
    caps_on = day_on or mtrades_on or mvalue_on
    dcount = mcount = mnotional = 0
    last_day = last_month = None
    cfg = stop_cfg or {}
    stops_on = bool(stop_level({"dir": 1, "entry": 100, "extreme": 100, "ranges": [1]}, cfg))
    pick = {"close": lambda b: b[3], "open": lambda b: b[0], "typical": lambda b: (b[1] + b[2] + b[3]) // 3}[policy]
    for k in range(len(weights)):
        closes = {s: b[3] for s, b in bars[k]}
        if caps_on:
            if day_on and (last_day is None or day[k] != last_day):
                dcount = 0
            if day_on:
                last_day = day[k]
            if (mtrades_on or mvalue_on) and (last_month is None or month[k] != last_month):
                mcount = mnotional = 0
            if mtrades_on or mvalue_on:
                last_month = month[k]
            budgets = [] if max_trades_per_rebalance is None else [max_trades_per_rebalance]
            if day_on:
                budgets.append(max(max_trades_per_day - dcount, 0))
            if mtrades_on:
                budgets.append(max(max_trades_per_month - mcount, 0))
            pf.max_notional = 0
            if mvalue_on:
                if mnotional >= max_traded_value_per_month:
                    budgets.append(0)
                else:
                    pf.max_notional = max_traded_value_per_month - mnotional
            pf.max_trades = min(budgets) if budgets else None
        if policy == "close":
            fill_bars = bars[k]
        elif fill_schedule is not None:
            fill_bars = fill_schedule[k] or None
        else:
            fill_bars = bars[k + 1] if k + 1 < len(bars) else None
        if fill_bars is None:
            skipped.append(k)
        else:
            fills = [(s, pick(b)) for s, b in fill_bars]
            missing = pf.unpriced(dict(fills))
            if missing is not None:
                return ("unpriced", missing, k, "fill")
            pf.rebalance(weights[k], fills)
            if caps_on:
                dcount += pf.last_count
                mcount += pf.last_count
                mnotional += pf.last_notional
        if stops_on:
            held = [(1 if q > 0 else -1, s, closes[s]) for s, q in pf.held()
                    if q != 0 and closes.get(s, 0) >= 1]
            names = {s for _, s, _ in held}
            trackers = {s: t for s, t in trackers.items() if s in names}
            for d, s, c in held:
                tr = trackers.get(s)
                if tr is None or tr["dir"] != d:
                    trackers[s] = tr = {"dir": d, "entry": c, "extreme": c, "last": c, "ranges": []}
                else:
                    tr["ranges"].append(abs(c - tr["last"]))
                    tr["extreme"] = max(tr["extreme"], c) if d > 0 else min(tr["extreme"], c)
                    tr["last"] = c
                lvl = stop_level(tr, cfg)
                if lvl and ((d > 0 and c <= lvl[0]) or (d < 0 and c >= lvl[0])):
                    if pf.close_at(s, c):
                        stops.append((k, s, lvl[0], c, lvl[1]))
                        del trackers[s]
        missing = pf.unpriced(closes)
        if missing is not None:
            return ("unpriced", missing, k, "close")
        curve.append(pf.record(closes))
        holdings.append(pf.weights(closes))
    return (pf.returns, curve, holdings, stops, skipped, pf.cash)
