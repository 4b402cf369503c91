"""Arguments built to break the conversions: sequences that change while they
are read, str values that cannot be encoded or hold a NUL."""

import pytest

import tessarin


# ---- sequences changed by the conversion of their own elements ---------------------------


class Shrinking:
    """Converts to 1.0 (or 1), emptying `owner` on the way; returns `result`
    when given, which may be of the wrong type."""

    def __init__(self, owner, result=None):
        self.owner = owner
        self.result = result

    def __float__(self):
        self.owner.clear()
        return 1.0 if self.result is None else self.result

    def __index__(self):
        self.owner.clear()
        return 1


def test_float_series_emptied_by_its_first_element_reads_what_is_left():
    data = []
    data += [Shrinking(data)] + [1.0] * 100_000
    assert len(tessarin.py_sma(data, 2)) == 1


def test_float_series_regrown_by_an_element_reads_the_new_items():
    data = [1.0, 2.0]

    class Regrowing:
        def __float__(self):
            data[:] = [5.0] * 10_000
            return 3.0

    data.append(Regrowing())
    assert tessarin.py_sma(data, 1)[:3] == [1.0, 2.0, 3.0]
    assert len(tessarin.py_sma([1.0, Regrowing()], 1)) == 2


def new_portfolio():
    return tessarin.Portfolio(100_000_000, tessarin.CostModel.zero())


def test_pair_value_that_empties_its_pair_stays_alive_for_the_error():
    # __float__ returning an int makes the interpreter name the object's type
    # after the call: the pair list was the object's only owner.
    pair = ["A"]
    pair.append(Shrinking(pair, result=1))
    with pytest.raises(TypeError, match=r"Shrinking.__float__ returned non-float"):
        new_portfolio().rebalance_simple([pair], [("A", 100)])


def test_pair_values_that_empty_their_pairs_convert():
    weight = ["A"]
    weight.append(Shrinking(weight))
    price = ["A"]
    price.append(Shrinking(price))
    p = new_portfolio()
    p.rebalance_simple([weight], [price])
    assert weight == [] and price == []


def test_risk_lists_emptied_while_converting():
    positions = [["AAPL", None], ("MSFT", 3)]
    positions[0][1] = Shrinking(positions)  # empties the outer list
    order = ["AAPL", "buy", 1]
    order.append(Shrinking(order))  # empties its own fields
    report = tessarin.RiskEngine().check_batch([order], 1_000_000, positions, [("AAPL", 0.1)])
    assert positions == [] and order == []
    assert [check["status"] for check in report] == ["PASS"] * len(report)


# ---- str arguments ----------------------------------------------------------------------

UNENCODABLE = "\ud800"


@pytest.mark.parametrize(
    "call, param",
    [
        (lambda s: tessarin.Exchange().submit_limit(s, 1, 1), "side"),
        (lambda s: tessarin.Exchange().submit_limit("buy", 1, 1, s), "tif"),
        (lambda s: tessarin.MultiExchange().submit_limit(s, "buy", 1, 1), "symbol"),
        (lambda s: tessarin.parse_itch(s), "path"),
        (lambda s: tessarin.Portfolio.load_json("/tmp/" + s), "path"),
        (lambda s: new_portfolio().rebalance_simple([(s, 0.5)], [("A", 1)]), "targets"),
        (lambda s: tessarin.RiskEngine().check_order("A", "buy", 1, 1, 1, [(s, 1)]), "positions"),
        (lambda s: tessarin.IbkrBroker(s, 1, 0), "host"),
    ],
)
def test_unencodable_str_is_a_value_error_naming_the_argument(call, param):
    with pytest.raises(ValueError) as info:
        call(UNENCODABLE)
    assert str(info.value).startswith(f"argument '{param}': 'utf-8' codec can't encode character '\\ud800'")
    assert isinstance(info.value.__cause__, UnicodeEncodeError)


def test_unencodable_event_text_is_a_value_error():
    ex = tessarin.Exchange()
    ex.cancel(5)
    with pytest.raises(ValueError, match="argument 'state': 'utf-8' codec can't encode"):
        ex.events()[0].__setstate__(UNENCODABLE)


def test_nul_in_a_host_name_is_refused_before_connecting():
    with pytest.raises(ValueError, match="argument 'host': embedded null character"):
        tessarin.IbkrBroker("127.0.0.1\0.example", 1, 0)


@pytest.mark.parametrize(
    "call",
    [
        lambda path: tessarin.parse_itch(path),
        lambda path: tessarin.Portfolio.load_json(path),
        lambda path: new_portfolio().save_json(path),
    ],
)
def test_nul_in_a_path_is_an_os_error(tmp_path, call):
    (tmp_path / "a").write_text("{}")
    with pytest.raises(OSError):
        call(str(tmp_path / "a") + "\0b")


class TwoPartError(ArithmeticError):
    def __init__(self, code, text):
        super().__init__(code, text)


@pytest.mark.parametrize(
    "error, raised",
    [(TwoPartError(7, "bad"), TypeError), (UnicodeDecodeError("utf-8", b"\xff", 0, 1, "bad"), ValueError)],
)
def test_error_that_cannot_be_made_from_one_message_keeps_its_text_and_cause(error, raised):
    class Failing:
        def __index__(self):
            raise error

    with pytest.raises(raised) as info:
        tessarin.Exchange().cancel(Failing())
    assert type(info.value) is raised
    assert str(info.value) == f"argument 'order_id': {error}"
    assert info.value.__cause__ is error
