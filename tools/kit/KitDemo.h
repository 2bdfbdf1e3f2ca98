#pragma once
#include <string>

namespace kit {

// Writes the small demo content set the README's run command uses into folder
// (created when missing). Every format the engine reads adds its demo files here.
bool WriteDemoContent(const std::string& folder, std::string& error);

}  // namespace kit
