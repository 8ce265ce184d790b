#pragma once

#include <QString>
#include <array>
#include <optional>

#include "meter/devicetype.h"

// The meter models' names (tarvex::kModelNames) as Qt text.
namespace ui {

inline QString ModelName(tarvex::DeviceType type) {
    return QString::fromLatin1(tarvex::ModelName(type));
}

// The model called `name`, in any case; nothing for a name no model has.
inline std::optional<tarvex::DeviceType> ModelNamed(const QString& name) {
    for (std::size_t i = 0; i < tarvex::kModelNames.size(); ++i) {
        if (name.compare(QLatin1String(tarvex::kModelNames[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<tarvex::DeviceType>(i);
        }
    }
    return std::nullopt;
}

}  // namespace ui
