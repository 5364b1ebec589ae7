#pragma once

#include <memory>

#include "core/arrow/c_interface.hpp"
#include "core/arrow/table_export.hpp"

namespace tabrix::arrow {

// A table handed over through the Arrow C interfaces. Each fills `out`
// with a schema, or a stream of the table's one record batch; their release
// callbacks, which may run on any thread, free only what they made and keep
// the table alive until then. Memory running out while a consumer asks the
// stream for its schema or its batch is an error code, as the interface has
// no exceptions.
void export_schema(std::shared_ptr<const ExportedTable> table, ArrowSchema* out);
void export_stream(std::shared_ptr<const ExportedTable> table, ArrowArrayStream* out);

}  // namespace tabrix::arrow
