#pragma once

#include <string>

namespace tabrix::number_format {

// Excel's General format as a cell of the standard width shows it: the
// whole number in up to 11 characters (the sign aside), rounded to fit;
// numbers too large (from 1E+11) or too small (below 0.0001) in scientific
// form with at most five decimals ('1.23457E+11', '1E-05').
void append_general(std::string& out, double value);

}  // namespace tabrix::number_format
