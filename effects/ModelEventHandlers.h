#pragma once
#include <cstdint>

// The animation events that change how a model looks: sub-models shown and
// hidden, effect and cloth attachments switched, texture variants chosen.
// They act on the owner's model in its animation mask, and only for an index
// the model has.
class ModelEventHandlers {
 public:
  static constexpr uint32_t kShowSubModel = 0;
  static constexpr uint32_t kHideSubModel = 1;
  static constexpr uint32_t kTextureVariant = 2;
  static constexpr uint32_t kEnableEffect = 3;
  static constexpr uint32_t kDisableEffect = 11;
  static constexpr uint32_t kTextureVariantPair = 12;
  static constexpr uint32_t kDisableCloth = 18;
  static constexpr uint32_t kEnableCloth = 19;

  // Adds the handlers to the executor's list of registered handlers.
  static void Register();

  static int32_t ShowSubModel(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t HideSubModel(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t TextureVariant(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t EnableEffect(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t DisableEffect(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t TextureVariantPair(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t DisableCloth(const uint8_t* bytes, uint32_t count, uint32_t owner);
  static int32_t EnableCloth(const uint8_t* bytes, uint32_t count, uint32_t owner);
};
