#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix {

// A signed 32-bit decimal integer: optional '+' or '-', then one or more ASCII digits and nothing else.
// Leading zeros are allowed; a value outside the int32 range is not an integer.
std::optional<std::int32_t> parse_int32(std::string_view text);

// A decimal float: optional sign, then digits with an optional decimal point and optional exponent, or one of
// the words inf, infinity, nan in any letter case. No white space, separators or hex. Gives the nearest double;
// magnitudes beyond the range become infinity, those too small become zero, keeping the sign.
std::optional<double> parse_float(std::string_view text);

// Shortest round-trip digits in plain positional notation ('1', '2.5', '0.0000001', '-0'),
// with 'NaN', 'inf' and '-inf' for the non-finite values.
void append_float_text(std::string& out, double value);
// Room for a sign and the 343 characters of the smallest subnormal written out.
inline constexpr std::size_t kFloatTextMaxSize = 352;
// The same written at `out` (room for kFloatTextMaxSize bytes); returns the new end.
char* write_float_text(char* out, double value);

// JSON number form: always reads back as a float ('20.0', '0.0'), positional for magnitudes from 1e-5 up to
// below 1e16 and exponent form ('1e16', '1.5e-7') beyond, null for the non-finite values.
inline constexpr std::size_t kFloatJsonMaxSize = 32;
// Writes at `out` (room for kFloatJsonMaxSize bytes) and returns the new end.
char* write_float_json(char* out, double value);

}  // namespace tabrix
