#pragma once

#include <QString>
#include <array>
#include <optional>

#include "meter/devicetype.h"

// The meter models by the names on their cases, in device-type order (RQ7A is 0).
namespace ui {

inline constexpr std::array<const char*, 4> kModelNames{"RQ7A", "RQ8A", "RV7B", "RQ8C"};

inline QString ModelName(tarvex::DeviceType type) {
    return QString::fromLatin1(kModelNames.at(static_cast<std::size_t>(type)));
}

// The model called `name`, in any case; nothing for a name no model has.
inline std::optional<tarvex::DeviceType> ModelNamed(const QString& name) {
    for (std::size_t i = 0; i < kModelNames.size(); ++i) {
        if (name.compare(QLatin1String(kModelNames[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<tarvex::DeviceType>(i);
        }
    }
    return std::nullopt;
}

}  // namespace ui
