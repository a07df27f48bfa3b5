#include "json_number.h"

#include <QJsonValue>

namespace backend_detail
{

std::optional<int64_t> JsonWholeNumber(const QJsonValue& value, int64_t low, int64_t high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Only a number inside int64_t's range may be cast to it (2^63 itself is not); NaN fails every test.
    if (!(number >= -0x1p63 && number < 0x1p63) || number != double(int64_t(number)))
        return std::nullopt;
    const int64_t whole = int64_t(number);
    if (whole < low || whole > high)
        return std::nullopt;
    return whole;
}

std::optional<double> JsonRealNumber(const QJsonValue& value, double low, double high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // NaN fails both tests.
    if (!(number >= low && number <= high))
        return std::nullopt;
    return number;
}

} // namespace backend_detail
