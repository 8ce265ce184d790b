#pragma once

// The meter model chosen at start-up; fixed for the whole run.
namespace tarvex {

enum class DeviceType : int { RQ7A = 0, RQ8A = 1, RV7B = 2, RQ8C = 3 };

// The meter's line speed: RQ7A talks at 19200 baud, the others at 9600.
constexpr unsigned BaudRateOf(DeviceType type) { return type == DeviceType::RQ7A ? 19200 : 9600; }

}  // namespace tarvex
