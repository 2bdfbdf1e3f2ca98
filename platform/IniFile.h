#pragma once
#include <cstdint>
#include <string>

// "Vorns.ini"-style settings files read and written with the profile-function
// rules: sections and keys compared without regard to ASCII case, values trimmed
// of blanks, one pair of surrounding quotes removed, the caller's default when the
// section or key is missing, text cut to the caller's buffer. Host paths ('/').
namespace platform {

// Copies the value (or the default) into out, cut to size - 1 bytes and ended
// by a zero; returns the number of bytes copied, without the zero.
uint32_t IniGetString(const std::string& file, const char* section, const char* key, const char* defaultValue,
                      char* out, uint32_t size);
// The value's leading decimal number (an optional sign, then digits; 0 when none),
// or the default when the key is missing.
int32_t IniGetInt(const std::string& file, const char* section, const char* key, int32_t defaultValue);
// Sets (or, with a null value, removes) the key, creating the section and the file
// as needed; the file is replaced atomically. False when it cannot be written.
bool IniWriteString(const std::string& file, const char* section, const char* key, const char* value);

}  // namespace platform
