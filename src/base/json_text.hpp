#pragma once
// Every record is written by building an ordered_json (keys in declaration order, optional as null, maps
// inserted in ascending byte order) and dumping it here. Invalid UTF-8 is replaced so writing never fails.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sorivane {

using OrderedJson = nlohmann::ordered_json;

inline std::string dump_compact(const OrderedJson& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

inline std::string dump_pretty(const OrderedJson& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

template <class T>
OrderedJson optional_json(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace sorivane
