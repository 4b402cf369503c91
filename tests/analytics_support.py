"""Shared helpers of the analytics tests."""

import doctest
import math


def same(a, b):
    """Equal floats, NaN equal to NaN."""
    return (math.isnan(a) and math.isnan(b)) or a == b


def run_docstring_examples(fn):
    """Runs the examples of a docstring; returns how many failed."""
    test = doctest.DocTestParser().get_doctest(fn.__doc__, {}, fn.__name__, None, 0)
    assert test.examples, f"{fn.__name__} has no example"
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    return runner.failures


class MutatingNumber:
    """A number whose conversion empties and regrows the list holding it, so a
    converter that kept pointers into the list would read freed memory."""

    def __init__(self, owner, value=1.0):
        self.owner = owner
        self.value = value

    def __float__(self):
        self.owner.clear()
        self.owner.extend([0.5] * 1000)  # forces a new item array
        self.owner.clear()
        return self.value
