// The apostrophe that keeps a spreadsheet from running cell texts of the export as formulas.
#include "appdata/csv_formula_guard.h"

namespace kv::appdata {

namespace {

// True when the text, after any leading apostrophes, starts with a formula character.
bool StartsLikeFormula(std::string_view text) {
    const std::size_t first = text.find_first_not_of('\'');
    return first != std::string_view::npos && std::string_view("=+-@\t\r").find(text[first]) != std::string_view::npos;
}

}  // namespace

std::string WithFormulaGuard(std::string_view text) {
    return StartsLikeFormula(text) ? "'" + std::string(text) : std::string(text);
}

std::string WithoutFormulaGuard(std::string_view text) {
    if (text.starts_with('\'') && StartsLikeFormula(text)) text.remove_prefix(1);
    return std::string(text);
}

}  // namespace kv::appdata
