// The only unit that includes the datetime C API: each unit that does gets
// its own capsule pointer.
#include "bindings/frame/convert.hpp"

#include <variant>

#include <datetime.h>

namespace tabrix::py {
namespace {

bool import_datetime_api() {
    // PyDateTime_IMPORT fills the capsule pointer on first use; if the import fails, the pointer
    // stays null and the import's error is left for the caller.
    if (PyDateTimeAPI == nullptr) PyDateTime_IMPORT;
    return PyDateTimeAPI != nullptr;
}

}  // namespace

bool from_python(PyObject* object, DateTime& out) {
    if (!import_datetime_api()) return false;
    if (!PyDateTime_Check(object)) {
        raise_cannot_convert(object, kind::datetime);
        return false;
    }
    // Only naive datetimes pass; an aware one is refused whatever its offset.
    if (PyDateTime_DATE_GET_TZINFO(object) != Py_None) {
        PyErr_SetString(PyExc_TypeError, "expected a datetime without tzinfo");
        return false;
    }
    // Microseconds are multiplied by 1000, so 123456 microseconds is passed as 123456000.
    auto made = make_datetime(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object),
                              PyDateTime_DATE_GET_HOUR(object), PyDateTime_DATE_GET_MINUTE(object),
                              PyDateTime_DATE_GET_SECOND(object),
                              static_cast<std::uint32_t>(PyDateTime_DATE_GET_MICROSECOND(object)) * 1000u);
    if (auto* error = std::get_if<DateTimeError>(&made)) {
        PyErr_SetString(PyExc_ValueError, *error == DateTimeError::invalid_date ? "invalid or out-of-range date"
                                                                                : "invalid or out-of-range time");
        return false;
    }
    out = std::get<DateTime>(made);
    return true;
}

CalendarRead read_calendar_value(PyObject* object, DateTime& out) {
    if (!import_datetime_api()) return CalendarRead::failed;
    // datetime is a subclass of date, so a datetime passes this check and the next, while a plain
    // date passes only this one.
    if (!PyDate_Check(object)) return CalendarRead::not_calendar;
    if (PyDateTime_Check(object)) return from_python(object, out) ? CalendarRead::done : CalendarRead::failed;
    // A plain date has no time fields, so midnight is passed.
    auto made = make_datetime(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object),
                              0, 0, 0, 0);
    if (std::holds_alternative<DateTimeError>(made)) {
        PyErr_SetString(PyExc_ValueError, "invalid or out-of-range date");
        return CalendarRead::failed;
    }
    out = std::get<DateTime>(made);
    return CalendarRead::done;
}

}  // namespace tabrix::py
