// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/draw/draw_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr VariantRule kDrawing[] = {
    {"StateRows", "field actual expected"},
    {"HydrogenAppend", "row reason"},
    {"InvalidDimensions", "width height"},
    {"PixmapAllocation", "width height"},
};

constexpr ConverterSpec kDrawExceptionRows[] = {
    {"DrawingError", "DrawingError", "drawing", kCauseLast, true, kDrawing},
    {"DrawingWriteError", "DrawingWriteError", "drawing", kCauseLast, true, kNoRules,
     &convert::make_drawing_write_error},
};

}  // namespace

ConverterRows draw_exception_rows() { return kDrawExceptionRows; }

}  // namespace tarvex::py
