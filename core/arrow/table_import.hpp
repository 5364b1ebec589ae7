#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrow/c_interface.hpp"
#include "core/errors.hpp"
#include "core/structs/bulk_cells.hpp"

namespace tabrix::arrow {

// How the columns of an Arrow stream become cells, decided from its schema
// before any batch is read, so that a column of a type the model cannot hold
// is refused before anything is written.
//
//   integers, signed or not     whole_number_value (typed_values.hpp)
//   float32, float64            a number, NaN and the infinities included
//   bool                        a boolean
//   utf8, large_utf8, string    a text, exactly as given
//   view, dictionary-encoded
//   date32, date64              a date-time at midnight
//   timestamp, any unit         a date-time; with a time zone, in UTC (the
//                               values are UTC instants already)
//   decimal128                  decimal_value (typed_values.hpp)
//   null, and null entries      an empty place: no cell
class TableImport {
public:
    // The columns of a schema of a struct (a record batch): the column
    // names, or a message that names the first column the model cannot take
    // and its type.
    static Result<TableImport> of_schema(const ArrowSchema& schema);

    TableImport(TableImport&&) noexcept;
    TableImport& operator=(TableImport&&) noexcept;
    ~TableImport();

    const std::vector<std::string>& names() const { return names_; }

    // Adds the cells of a batch (a struct array of the schema's columns),
    // row by row, its first row at `origin`, column i with styles[i] (when
    // there is one). A message naming the column and the row of a value the
    // model cannot hold (a date beyond its years) when one does.
    Result<bool> add_batch(const ArrowArray& batch, Coordinate origin,
                           const std::vector<std::optional<std::string>>& styles, BulkCells& out) const;

    struct Column;

private:
    TableImport();

    std::vector<std::string> names_;
    std::vector<std::unique_ptr<Column>> columns_;
};

}  // namespace tabrix::arrow
