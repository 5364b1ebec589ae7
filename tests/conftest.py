import pytest
from hypothesis import HealthCheck, settings

import tabrix

# The machines are shared and noisy: a property test checks what comes out,
# never how long an example took.
settings.register_profile("shared-machine", deadline=None, suppress_health_check=[HealthCheck.too_slow])
settings.load_profile("shared-machine")


@pytest.fixture
def book():
    return tabrix.Book()


@pytest.fixture
def sheet(book):
    return book.add_sheet("Sheet1")
