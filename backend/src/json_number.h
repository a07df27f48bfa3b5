// Numbers from the service's JSON documents, each checked against its range
// before it is used. A JSON number is a double: one outside int64_t's range,
// not finite or with a fraction has no integer value, and casting it to one is
// undefined.
#pragma once

#include <cstdint>
#include <optional>

class QJsonValue;

namespace backend_detail
{

// The number value holds when it is a JSON number with a whole value in
// [low, high]; nothing for anything else (the caller takes its recovery value).
std::optional<int64_t> JsonWholeNumber(const QJsonValue& value, int64_t low = INT64_MIN,
                                       int64_t high = INT64_MAX);
// The number value holds when it is a JSON number in [low, high]; nothing else.
std::optional<double> JsonRealNumber(const QJsonValue& value, double low, double high);

} // namespace backend_detail
