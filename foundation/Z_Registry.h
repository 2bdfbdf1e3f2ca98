#pragma once
#include <cstdint>

#include "foundation/Z_String.h"

// The user's settings kept in the per-user registry store, under one key per product
// and version: "Software\Zorvik Entertainment\<product>\Version <version %.1f>".
// Two process-wide keys: the root, and the current key (the root or one subkey of
// it). Numbers are 4-byte double-word values; booleans are double-word values of one
// byte (0 or 1), and each form reads back only as itself. Main thread only.
class Z_Registry {
 public:
  static bool Open(const Z_String& product, float version);
  static void Close();
  static bool IsOpen();

  // Creates or opens a subkey of the root as the current key.
  static bool OpenSubKey(const Z_String& name);
  // False when no subkey is open.
  static bool CloseSubKey();

  static bool WriteValue(const Z_String& name, uint32_t value);
  static bool WriteBool(const Z_String& name, uint8_t value);
  // True (and out written) only for a double-word value of exactly 4 bytes / 1 byte;
  // otherwise out keeps the caller's default.
  static bool ReadValue(const Z_String& name, uint32_t& out);
  static bool ReadBool(const Z_String& name, uint8_t& out);

  // The root key's path (UTF-8); empty when closed.
  static const char* RootPath();
};
