#pragma once

// The growing magic radius bands' view of the world above them (map objects,
// the trace), installed at start-up once the object manager exists.
namespace GrowingMagicRadiusServices {
void Install();
void Uninstall();
}  // namespace GrowingMagicRadiusServices
