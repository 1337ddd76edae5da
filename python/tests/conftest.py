import gc
import os

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")

ORDER = (b'<?xml version="1.0"?>\n<order id="7" note="">\n  Total: <item sku="A1">pen</item> 12 EUR\n'
         b'  <customer name="Ada Lovelace" city="London"><address>Baker St</address></customer>\n</order>\n')


def shape(tag):
    """Everything the tree holds, as plain values, for comparing trees."""
    return (tag.name, tag.value, tag.attrs.items(), [shape(child) for child in tag])


def collect():
    gc.collect()
    gc.collect()


@pytest.fixture
def sample():
    return os.path.join(ROOT, "samples", "order.xml")


@pytest.fixture
def exports():
    with open(os.path.join(ROOT, "cmake", "exports.txt")) as listing:
        return {line.strip() for line in listing if line.strip()}
