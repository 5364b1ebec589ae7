#pragma once

// The one place the interpreter's headers come in.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
