// fuzz-effect-corpus <folder>: writes kit effect definitions (the demo set and
// one of every record kind and layout) into folder/effect.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitEffect.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-effect-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "effect";
  int n = 0;
  for (const kit::NamedEffect& e : kit::DemoEffects()) WriteSeed(dir, "demo" + std::to_string(n++), kit::BuildEffect(e.effect));
  // Every layout branch: sprite heads, trail heads, motion and UV versions, model keys.
  kit::EffectDesc all;
  // Each version of the sprite head gets a sprite with three motion keys. m is copied into the
  // list before it is changed again, so the first key keeps the default version and the later ones
  // carry 1.01 and 1.5.
  for (float v : {1.0f, 1.01f, 2.01f}) {
    kit::SpriteDesc s;
    s.version = v;
    kit::MotionKeyDesc m;
    s.base.motion.keys = {m};
    m.version = 1.01f;
    m.time = 0.5f;
    s.base.motion.keys.push_back(m);
    m.version = 1.5f;
    s.base.motion.keys.push_back(m);
    kit::SpriteKeyDesc quad, model;
    // Only the first sprite uses UV version 1.0; the other two use 2.5.
    quad.uvVersion = v == 1.0f ? 1.0f : 2.5f;
    // The second key shows a model instead of a quad, so that reading the seed also reaches the
    // code for models.
    model.time = 0.5f;
    model.visualKind = 1;
    model.modelId = 3;
    s.keys = {quad, model};
    all.sprites.push_back(s);
  }
  for (float v : {0.02f, 0.03f, 0.025f, 1.0f}) {
    kit::TrailDesc t;
    t.version = v;
    t.sideCount = 3;
    t.keys.resize(1);
    // The trail's one node choice is number 0, which matches the single trail node added after the
    // loop.
    t.keys[0].nodeChoiceCount = 1;
    t.keys[0].nodeRecords[0] = 0;
    all.trails.push_back(t);
  }
  all.trailNodes.resize(1);
  // Two keys at different times give lookups a pair to work between.
  all.trailNodes[0].keys.resize(2);
  all.trailNodes[0].keys[1].time = 1.0f;
  all.lights.resize(1);
  all.lights[0].keys.resize(1);
  kit::EmitterDesc em;
  em.base.spawnKeys.resize(2);
  em.base.spawnKeys[1].time = 0.5f;
  em.transformKeys.resize(2);
  em.transformKeys[1].time = 1.0f;
  all.emitters.push_back(em);
  kit::SubEmitterDesc sub;
  sub.base.spawnKeys.resize(1);
  sub.motion.keys.resize(1);
  all.subEmitters.push_back(sub);
  WriteSeed(dir, "every-layout", kit::BuildEffect(all));
  WriteSeed(dir, "empty", kit::BuildEffect(kit::EffectDesc{}));
  return 0;
}
