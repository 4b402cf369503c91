import pytest
from hypothesis import HealthCheck, settings

import tessarin

# Under the sanitizers (tools/test.sh) every call costs several times more:
# property tests without their own example count run fewer, without deadline.
settings.register_profile(
    "sanitized", max_examples=25, deadline=None, suppress_health_check=[HealthCheck.too_slow]
)


@pytest.fixture
def ex():
    return tessarin.Exchange()


def trade_tuple(t):
    return (t.trade_id, t.price, t.quantity, t.aggressor_side, t.aggressor_order_id, t.passive_order_id, t.timestamp)


def levels(snapshot_side):
    return [(lvl.price, lvl.quantity, lvl.order_count) for lvl in snapshot_side]
