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
    return tarvex::ModelNamed(name.toStdString());
}

}  // namespace ui
