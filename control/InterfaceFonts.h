#pragma once
#include <cstdint>

class Font;

// The four interface fonts: slot i holds font i of the font cache while the
// database has font record i, so the interface can ask what a font draws.
// False when a font whose record is present cannot be had.
bool LoadInterfaceFonts();
// Empties the slots and releases every font of the cache.
void ReleaseInterfaceFonts();
// The font of a slot (0..3), or null.
const Font* GetInterfaceFont(uint32_t slot);
// The font cache's handle of a slot's font (0 for none), which text runs take.
uint32_t GetInterfaceFontHandle(uint32_t slot);
