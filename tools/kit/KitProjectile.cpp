/*
 * Turns projectile descriptions into "PROJ" bytes and supplies the demo's set of them.
 * BuildProjectile writes the lifetime, three lists of timed keys (motion, visual, transform), the
 * collision block, the default impact, the listed impacts and the events, in that order. Nothing
 * in the stream marks a skipped field, so each condition here has to agree with the layout of the
 * version in the header. Impact and ModeParameters are shared by the default and the listed
 * impacts. DemoProjectiles only fills descriptions, and the order it pushes them in is their
 * archive entry number.
 */
#include "tools/kit/KitProjectile.h"

#include <bit>

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"

namespace kit {
namespace {

void F4(Z_ByteWriter& w, const float (&v)[4]) {
  for (float f : v) w.WriteF32(f);
}

void ModeParameters(Z_ByteWriter& w, const ProjectileImpactDesc& r, bool compact) {
  // Zeroed because the compact form writes all six words, including those the chosen mode leaves
  // unset.
  uint32_t words[6] = {};
  uint32_t n = 0;
  switch (r.mode) {
    case 0:
      // The float's bit pattern is stored, not its value converted to an integer; a conversion
      // would turn 0.4 into 0.
      words[0] = std::bit_cast<uint32_t>(r.damping[0]);
      words[1] = std::bit_cast<uint32_t>(r.damping[1]);
      words[2] = r.bounceLimit[0];
      words[3] = r.bounceLimit[1];
      n = 4;
      break;
    case 1:
      words[0] = std::bit_cast<uint32_t>(r.damping[0]);
      words[1] = std::bit_cast<uint32_t>(r.damping[1]);
      words[2] = r.angle[0];
      words[3] = r.angle[1];
      words[4] = std::bit_cast<uint32_t>(r.drop[0]);
      words[5] = std::bit_cast<uint32_t>(r.drop[1]);
      n = 6;
      break;
    case 2:
      // The cast keeps the bits, so the default -1 is stored as 0xFFFFFFFF.
      words[0] = uint32_t(r.handOff);
      n = 1;
      break;
    case 3:
      words[0] = r.angle[0];
      words[1] = r.angle[1];
      n = 2;
      break;
    // Other modes, such as the 4 used by the demo's shots, have no parameters and add no words
    // unless the form is compact.
    default: break;
  }
  // The compact form has a fixed size: mode 3 writes its two angles and then four zero words,
  // where the normal form would stop after the angles.
  if (compact) n = 6;
  for (uint32_t i = 0; i < n; ++i) w.WriteU32(words[i]);
}

// form 1: no event bytes; 2: event bytes; 5: + linger and fade; 6: + the six bytes.
void Impact(Z_ByteWriter& w, const ProjectileImpactDesc& r, int form) {
  w.WriteI32(r.surface);
  w.WriteI32(r.eventSwitch);
  // The event bytes carry their length in front, so an empty list still costs four bytes.
  if (form >= 2) {
    w.WriteU32(uint32_t(r.eventBytes.size()));
    w.WriteBytes(r.eventBytes.data(), r.eventBytes.size());
  }
  w.WriteU32(r.reserved[0]);
  w.WriteU32(r.reserved[1]);
  w.WriteI32(r.soundId);
  w.WriteI32(r.effectType);
  w.WriteI32(r.impactEventId);
  if (form >= 5) {
    w.WriteF32(r.linger[0]);
    w.WriteF32(r.linger[1]);
    w.WriteF32(r.fade[0]);
    w.WriteF32(r.fade[1]);
  }
  if (form >= 6) {
    // The hook and the five reserved bytes make up the six bytes of form 6.
    w.WriteU8(r.stoppedHook);
    for (uint8_t b : r.reservedBytes) w.WriteU8(b);
  }
  w.WriteU32(r.mode);
  ModeParameters(w, r, false);
}

}  // namespace

std::vector<uint8_t> BuildProjectile(const ProjectileDesc& d) {
  Z_ByteWriter w;
  WriteFileHeader(w, "PROJ", d.version);
  // The fraction is dropped for choosing the layout, while the header keeps the version as given:
  // 3.5 is laid out as 3.
  const int version = int(d.version);
  w.WriteU32(d.lifetime);

  w.WriteU32(uint32_t(d.motion.size()));
  for (const ProjectileMotionDesc& k : d.motion) {
    w.WriteF32(k.time);
    w.WriteU32(1);
    w.WriteU32(k.mode);
    w.WriteF32(k.speed[0]);
    w.WriteF32(k.speed[1]);
    // What follows the speeds depends on the mode: five bytes for mode 0, eight for mode 3, four
    // for mode 4 and nothing for the others, so a turn rate set on a mode 1 key is never stored.
    if (k.mode == 0) {
      w.WriteU8(k.fixedAngle);
      w.WriteF32(k.spread);
    } else if (k.mode == 3) {
      w.WriteU32(k.unused[0]);
      w.WriteU32(k.unused[1]);
    } else if (k.mode == 4) {
      w.WriteU32(k.turnRate);
    }
  }

  w.WriteU32(uint32_t(d.visual.size()));
  for (const ProjectileVisualDesc& k : d.visual) {
    w.WriteF32(k.time);
    w.WriteU32(k.keyVersion);
    w.WriteI32(k.kind);
    // A key of another kind, such as the default -1, stores no resource and goes straight on to
    // its scale.
    if (k.kind == 0 || k.kind == 1) {
      w.WriteI32(k.resource);
      // The flag needs both key version 2 and kind 1; on a model key (kind 0) alwaysVisible is
      // silently left out. The slots below test the key version alone.
      if (k.keyVersion == 2 && k.kind == 1) w.WriteU8(k.alwaysVisible);
    }
    w.WriteF32(k.scale[0]);
    w.WriteF32(k.scale[1]);
    w.WriteU32(uint32_t(k.slots.size()));
    for (const ProjectileSlotDesc& s : k.slots) {
      w.WriteI32(s.effectType);
      w.WriteI32(s.joint);
      if (k.keyVersion == 2) w.WriteU8(s.alwaysVisible);
    }
  }

  w.WriteU32(uint32_t(d.transform.size()));
  for (const ProjectileTransformDesc& k : d.transform) {
    w.WriteF32(k.time);
    w.WriteU32(1);
    w.WriteU8(k.align);
    F4(w, k.spinAAxis);
    // Each speed pair is split: the first value follows the axis and the second follows the axis
    // scatter. Writing the pair together would misplace the 16 bytes between them.
    w.WriteF32(k.spinASpeed[0]);
    F4(w, k.spinAAxisScatter);
    w.WriteF32(k.spinASpeed[1]);
    F4(w, k.orientation);
    F4(w, k.orientationScatter);
    F4(w, k.spinBAxis);
    w.WriteF32(k.spinBSpeed[0]);
    F4(w, k.spinBAxisScatter);
    w.WriteF32(k.spinBSpeed[1]);
    F4(w, k.offset);
    F4(w, k.offsetScatter);
    w.WriteF32(k.wobbleAmplitude[0]);
    w.WriteF32(k.wobbleAmplitude[1]);
    w.WriteI32(k.wobbleRate[0]);
    w.WriteI32(k.wobbleRate[1]);
    w.WriteI32(k.wobbleDirection[0]);
    w.WriteI32(k.wobbleDirection[1]);
    w.WriteF32(k.swayAmplitude[0]);
    w.WriteF32(k.swayAmplitude[1]);
    w.WriteF32(k.swayWavelength[0]);
    w.WriteF32(k.swayWavelength[1]);
  }

  // Collision block.
  w.WriteU32(d.shape);
  // Shape 0 stores a radius and shape 1 three box vectors. Other values, such as the arrow's 2,
  // store no size, so a radius set beside them has no effect.
  if (d.shape == 0) {
    w.WriteF32(d.radius);
  } else if (d.shape == 1) {
    for (int i = 0; i < 3; ++i) {
      w.WriteF32(d.box[i]);
      w.WriteF32(-1.0f);  // the rest of each 12-byte vector is not read
      w.WriteF32(-2.0f);
    }
  }
  if (version >= 3) {
    w.WriteU8(d.useJoint);
    w.WriteU32(d.joint);
  }
  w.WriteU8(d.reservedByte);
  w.WriteU32(d.hitLimit[0]);
  w.WriteU32(d.hitLimit[1]);
  for (uint32_t r : d.reserved) w.WriteU32(r);
  if (version >= 4)
    for (uint8_t f : d.hits) w.WriteU8(f);
  // Versions 2 to 4 share form 2; 5 and 6 are their own forms. A version above 6 passes through
  // and gets the fields of form 6.
  const int form = version == 1 ? 1 : version <= 4 ? 2 : version;
  // In version 1 the default impact matches form 1 except that its mode parameters always fill six
  // words. The impacts listed after it go through Impact and keep the variable length, so the two
  // cannot share one call.
  if (version == 1) {
    const ProjectileImpactDesc& r = d.defaultImpact;
    w.WriteI32(r.surface);
    w.WriteI32(r.eventSwitch);
    w.WriteU32(r.reserved[0]);
    w.WriteU32(r.reserved[1]);
    w.WriteI32(r.soundId);
    w.WriteI32(r.effectType);
    w.WriteI32(r.impactEventId);
    w.WriteU32(r.mode);
    ModeParameters(w, r, true);
  } else {
    Impact(w, d.defaultImpact, form);
  }

  w.WriteU32(uint32_t(d.impacts.size()));
  for (const ProjectileImpactDesc& r : d.impacts) Impact(w, r, form);

  w.WriteU32(uint32_t(d.events.size()));
  for (const ProjectileEventDesc& e : d.events) {
    w.WriteI32(e.eventSwitch);
    if (version >= 2) {
      w.WriteU32(uint32_t(e.eventBytes.size()));
      w.WriteBytes(e.eventBytes.data(), e.eventBytes.size());
    }
    w.WriteU32(e.trigger);
    // Trigger 2 stores distances, 0 and 1 store seconds, and higher values store nothing. Version
    // 1 holds only the first of each pair.
    if (e.trigger == 2) {
      w.WriteF32(e.distance[0]);
      if (version >= 2) w.WriteF32(e.distance[1]);
    } else if (e.trigger <= 1) {
      w.WriteU32(e.seconds[0]);
      if (version >= 2) w.WriteU32(e.seconds[1]);
    }
  }
  return std::move(w.Bytes());
}

std::vector<ProjectileDesc> DemoProjectiles() {
  // Entries are addressed by position, so a new projectile belongs at the end; inserting one
  // earlier would renumber those after it.
  std::vector<ProjectileDesc> out;
  // 0: an arrow: a model on a ballistic arc that sticks where it lands and fades.
  {
    ProjectileDesc d;
    d.lifetime = 8000;
    ProjectileMotionDesc m;
    m.mode = 0;
    m.speed[0] = 20.0f;
    m.fixedAngle = 0;
    d.motion = {m};
    ProjectileVisualDesc v;
    v.kind = 0;
    v.resource = 0;
    d.visual = {v};
    ProjectileTransformDesc t;
    t.align = 1;
    d.transform = {t};
    d.shape = 2;
    d.defaultImpact.mode = 4;  // no response: it stops where it struck
    d.defaultImpact.linger[0] = 3.0f;
    d.defaultImpact.fade[0] = 1.0f;
    out.push_back(d);
  }
  // 1: a fire bolt: a straight effect with two attached effects.
  {
    ProjectileDesc d;
    d.lifetime = 3000;
    ProjectileMotionDesc m;
    m.mode = 1;
    m.speed[0] = 25.0f;
    d.motion = {m};
    ProjectileVisualDesc v;
    v.kind = 1;
    v.resource = 2;
    v.alwaysVisible = 1;
    // Each slot is effect type, joint and alwaysVisible: effects 3 and 1, both with joint -1, and
    // only the second flagged.
    v.slots = {{3, -1, 0}, {1, -1, 1}};
    d.visual = {v};
    d.radius = 0.5f;
    d.defaultImpact.mode = 4;
    d.defaultImpact.effectType = 1;
    out.push_back(d);
  }
  // 2: a bouncing stone.
  {
    ProjectileDesc d;
    d.lifetime = 10000;
    ProjectileMotionDesc m;
    m.mode = 0;
    m.speed[0] = 12.0f;
    m.fixedAngle = 1;
    d.motion = {m};
    ProjectileVisualDesc v;
    v.kind = 0;
    v.resource = 2;
    v.scale[0] = 0.3f;
    d.visual = {v};
    ProjectileTransformDesc t;
    t.spinASpeed[0] = 360.0f;
    t.spinAAxis[0] = 1.0f;
    // The default axis is {0, 0, 1, 0}. Without clearing z the spin axis would become {1, 0, 1, 0}
    // instead of plain x.
    t.spinAAxis[2] = 0.0f;
    d.transform = {t};
    d.radius = 0.3f;
    d.hitLimit[0] = 100;
    d.defaultImpact.mode = 0;
    d.defaultImpact.damping[0] = 0.3f;
    d.defaultImpact.damping[1] = 0.0f;
    d.defaultImpact.bounceLimit[0] = 4;
    d.defaultImpact.bounceLimit[1] = 0;
    d.defaultImpact.linger[0] = 2.0f;
    d.defaultImpact.fade[0] = 1.0f;
    out.push_back(d);
  }
  // 3: a homing shot.
  {
    ProjectileDesc d;
    d.lifetime = 6000;
    ProjectileMotionDesc m;
    m.mode = 4;
    m.speed[0] = 15.0f;
    m.turnRate = 180;
    d.motion = {m};
    ProjectileVisualDesc v;
    v.kind = 1;
    v.resource = 1;
    d.visual = {v};
    d.defaultImpact.mode = 4;
    out.push_back(d);
  }
  // 4: a half-circle.
  {
    ProjectileDesc d;
    d.lifetime = 2000;
    ProjectileMotionDesc m;
    m.mode = 3;
    m.speed[0] = 10.0f;
    d.motion = {m};
    ProjectileVisualDesc v;
    v.kind = 1;
    v.resource = 4;
    d.visual = {v};
    d.defaultImpact.mode = 4;
    out.push_back(d);
  }
  // 5: ground-following, wobbling as it goes.
  {
    ProjectileDesc d;
    d.lifetime = 4000;
    ProjectileMotionDesc m;
    m.mode = 2;
    m.speed[0] = 8.0f;
    d.motion = {m};
    ProjectileVisualDesc v;
    v.kind = 1;
    v.resource = 0;
    d.visual = {v};
    ProjectileTransformDesc t;
    t.wobbleAmplitude[0] = 0.3f;
    t.wobbleRate[0] = 360;
    d.transform = {t};
    // The first hit flag is the ground's, and it is on by default, so it has to be cleared here.
    d.hits[0] = 0;  // it runs along the ground, not into it
    d.defaultImpact.mode = 4;
    out.push_back(d);
  }
  // 6, 7, 8: the catapult's heavy, medium and light shots: stones falling
  // straight onto the ground only (units and buildings are the bands'
  // business), each firing its impact event there (35 the delayed heavy
  // impact, 36 medium, 37 light).
  const float sizes[3] = {1.2f, 0.8f, 0.5f};
  // Slots 35, 36 and 37 become entries 6, 7 and 8, and slot - 35 picks the size, used both as
  // model scale and as collision radius: slot 36 gives 0.8. The slot is stored twice, as the event
  // switch and as the first of four event bytes.
  for (uint8_t slot = 35; slot <= 37; ++slot) {
    ProjectileDesc d;
    d.lifetime = 4000;
    ProjectileMotionDesc m;
    m.mode = 1;
    m.speed[0] = 80.0f;
    d.motion = {m};
    ProjectileVisualDesc v;
    v.kind = 0;
    v.resource = 2;
    v.scale[0] = sizes[slot - 35];
    d.visual = {v};
    d.radius = sizes[slot - 35];
    d.hits[0] = 1;
    // The description starts with four of its five hit flags on, so leaving the ground alone means
    // clearing the rest explicitly.
    d.hits[1] = d.hits[2] = d.hits[3] = d.hits[4] = 0;
    d.defaultImpact.mode = 4;
    d.defaultImpact.effectType = 0;
    d.defaultImpact.eventSwitch = slot;
    d.defaultImpact.eventBytes = {slot, 0, 0, 0};
    out.push_back(d);
  }
  // 9: the catapult's visible shot, thrown straight up out of sight; it
  // strikes nothing.
  {
    ProjectileDesc d;
    d.lifetime = 3000;
    ProjectileMotionDesc m;
    m.mode = 1;
    m.speed[0] = 60.0f;
    d.motion = {m};
    ProjectileVisualDesc v;
    v.kind = 0;
    v.resource = 2;
    v.scale[0] = 1.2f;
    d.visual = {v};
    for (uint8_t& h : d.hits) h = 0;
    d.defaultImpact.mode = 4;
    out.push_back(d);
  }
  return out;
}

}  // namespace kit
