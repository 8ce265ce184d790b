#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string_view>

// The meter model chosen at start-up; fixed for the whole run.
namespace tarvex {

enum class DeviceType : int { RQ7A = 0, RQ8A = 1, RV7B = 2, RQ8C = 3 };

// The models by the names on their cases, in device-type order (RQ7A is 0).
inline constexpr std::array<const char*, 4> kModelNames{"RQ7A", "RQ8A", "RV7B", "RQ8C"};

constexpr const char* ModelName(DeviceType type) {
    return kModelNames[static_cast<std::size_t>(type)];
}

// The model called `name`, in any case; nothing for a name no model has (the numbers behind the
// names are not names).
inline std::optional<DeviceType> ModelNamed(std::string_view name) {
    const auto sameLetter = [](char typed, char model) {
        return std::toupper(static_cast<unsigned char>(typed)) == model;
    };
    for (std::size_t i = 0; i < kModelNames.size(); ++i) {
        const std::string_view model = kModelNames[i];
        if (std::equal(name.begin(), name.end(), model.begin(), model.end(), sameLetter)) {
            return static_cast<DeviceType>(i);
        }
    }
    return std::nullopt;
}

// The meter's line speed: RQ7A talks at 19200 baud, the others at 9600.
constexpr unsigned BaudRateOf(DeviceType type) { return type == DeviceType::RQ7A ? 19200 : 9600; }

}  // namespace tarvex
