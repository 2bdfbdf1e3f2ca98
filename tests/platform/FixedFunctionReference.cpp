/*
 * Evaluates texture stages, alpha test, fog and vertex lighting in plain float arithmetic, one
 * colour at a time. RunStages drives the stage part: for each stage it loads the texture and
 * constant colours, resolves arguments with Argument, runs Operation once for colour and once for
 * alpha, then clamps the result into a register that later stages can read. Light, AlphaTest and
 * FogFactor are independent of the stages and of each other. No function keeps state between
 * calls.
 */
#include "tests/platform/FixedFunctionReference.h"

#include <algorithm>
#include <cmath>

namespace reference {

namespace {

float Sat(float v) { return std::clamp(v, 0.0f, 1.0f); }
Rgba Sat(Rgba c) { return {Sat(c.r), Sat(c.g), Sat(c.b), Sat(c.a)}; }
Rgba Splat(float v) { return {v, v, v, v}; }
Rgba Add(Rgba x, Rgba y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
Rgba Sub(Rgba x, Rgba y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
Rgba Mul(Rgba x, Rgba y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
Rgba Scale(Rgba x, float k) { return {x.r * k, x.g * k, x.b * k, x.a * k}; }
// x * alpha + y * (1 - alpha)
Rgba Blend(Rgba x, Rgba y, float alpha) { return Add(Scale(x, alpha), Scale(y, 1.0f - alpha)); }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector stays zero instead of being divided by its length; the commas put all three
// divisions under the one if.
void Normalize(float* v) {
  float len = std::sqrt(Dot(v, v));
  if (len > 0) v[0] /= len, v[1] /= len, v[2] /= len;
}

}  // namespace

Rgba FromArgb(uint32_t argb) {
  return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
          float(argb >> 24) / 255.0f};
}

// Rounds to nearest, so 0.5 gives 127.5 and becomes 128, and a byte unpacked by FromArgb packs
// back to the same value.
uint32_t ToArgb(Rgba c) {
  auto byte = [](float v) { return uint32_t(std::lround(Sat(v) * 255.0f)); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// The low four bits select, and 6 or above reads the constant. Modifiers act on alpha too: 0x32
// with texture alpha 0.25 replicates 0.25, then complements it to 0.75 in all four channels.
Rgba Argument(uint32_t arg, const StageInputs& in) {
  Rgba v;
  switch (arg & 0xF) {
    case 0: v = in.diffuse; break;
    case 1: v = in.current; break;
    case 2: v = in.texture; break;
    case 3: v = in.factor; break;
    case 4: v = in.specular; break;
    case 5: v = in.temp; break;
    default: v = in.constant; break;
  }
  if (arg & 0x20) v = Splat(v.a);                  // alpha replicate
  if (arg & 0x10) v = Sub(Splat(1.0f), v);         // complement
  return v;
}

// Results may leave 0..1, since apart from the dot product nothing is clamped here; RunStages does
// that. A code with no case of its own returns a1.
Rgba Operation(uint32_t op, Rgba a1, Rgba a2, Rgba a0, const StageInputs& in) {
  switch (op) {
    case 2: return a1;                                    // select arg 1
    case 3: return a2;                                    // select arg 2
    case 4: return Mul(a1, a2);                           // modulate
    case 5: return Scale(Mul(a1, a2), 2.0f);              // modulate 2x
    case 6: return Scale(Mul(a1, a2), 4.0f);              // modulate 4x
    case 7: return Add(a1, a2);                           // add
    case 8: return Sub(Add(a1, a2), Splat(0.5f));         // add signed
    case 9: return Scale(Sub(Add(a1, a2), Splat(0.5f)), 2.0f);  // add signed 2x
    case 10: return Sub(a1, a2);                          // subtract
    // Stays within 0..1 for inputs in that range: 0.5 and 0.5 give 1 - 0.25 = 0.75.
    case 11: return Sub(Add(a1, a2), Mul(a1, a2));        // add smooth
    case 12: return Blend(a1, a2, in.diffuse.a);          // blend diffuse alpha
    case 13: return Blend(a1, a2, in.texture.a);          // blend texture alpha
    case 14: return Blend(a1, a2, in.factor.a);           // blend factor alpha
    case 15: return Add(a1, Scale(a2, 1.0f - in.texture.a));  // blend premultiplied texture alpha
    case 16: return Blend(a1, a2, in.current.a);          // blend current alpha
    case 18: {                                            // modulate alpha, add colour
      Rgba r = Add(a1, Scale(a2, a1.a));
      // The sum also changed alpha, so arg 1's own alpha is put back; this matters when the code
      // is used as an alpha operation.
      r.a = a1.a;
      return r;
    }
    case 19: {                                            // modulate colour, add alpha
      Rgba r = Add(Mul(a1, a2), Splat(a1.a));
      r.a = a1.a;
      return r;
    }
    case 20: {                                            // modulate inverse alpha, add colour
      Rgba r = Add(Scale(a2, 1.0f - a1.a), a1);
      r.a = a1.a;
      return r;
    }
    case 21: {                                            // modulate inverse colour, add alpha
      Rgba r = Add(Mul(Sub(Splat(1.0f), a1), a2), Splat(a1.a));
      r.a = a1.a;
      return r;
    }
    case 24: {                                            // dot product 3, into every channel
      // Channels hold signed values centred on 0.5. Two vectors of (1, 0.5, 0.5) give 4 * 0.25 =
      // 1; opposite ones give -1, clamped to 0.
      float d = 4.0f * ((a1.r - 0.5f) * (a2.r - 0.5f) + (a1.g - 0.5f) * (a2.g - 0.5f) + (a1.b - 0.5f) * (a2.b - 0.5f));
      return Splat(Sat(d));
    }
    case 25: return Add(a0, Mul(a1, a2));                 // multiply add
    case 26: return Add(Mul(a0, a1), Mul(Sub(Splat(1.0f), a0), a2));  // lerp
    default: return a1;
  }
}

// Current starts as the diffuse colour, so with no enabled stage the diffuse comes back unclamped.
// Temp starts at zero. Specular only serves as an argument and is not added at the end. The
// textures array needs an entry for each stage that runs.
Rgba RunStages(const Stage* stages, int count, const Rgba* textures, Rgba diffuse, Rgba specular, Rgba factor) {
  StageInputs in;
  in.diffuse = diffuse;
  in.specular = specular;
  in.current = diffuse;
  in.factor = factor;
  for (int s = 0; s < count && stages[s].colorOp != 1; ++s) {
    const Stage& st = stages[s];
    in.texture = textures[s];
    in.constant = FromArgb(st.constant);
    Rgba color = Operation(st.colorOp, Argument(st.colorArg1, in), Argument(st.colorArg2, in),
                           Argument(st.colorArg0, in), in);
    Rgba alpha = Operation(st.alphaOp, Argument(st.alphaArg1, in), Argument(st.alphaArg2, in),
                           Argument(st.alphaArg0, in), in);
    // The dot product replaces the alpha operation's result as well. Clamping comes before the
    // register write, so later stages read values in 0..1.
    Rgba out = Sat({color.r, color.g, color.b, st.colorOp == 24 ? color.a : alpha.a});
    if (st.result == 5) in.temp = out;
    else in.current = out;
  }
  // A last stage that writes temp does not show in the result, because only current is returned.
  return in.current;
}

bool AlphaTest(uint32_t func, uint32_t a, uint32_t ref) {
  switch (func) {
    case 1: return false;
    case 2: return a < ref;
    case 3: return a == ref;
    case 4: return a <= ref;
    case 5: return a > ref;
    case 6: return a != ref;
    case 7: return a >= ref;
    default: return true;
  }
}

// With density 0.5 and distance 4, mode 1 gives exp(-2) and mode 2 exp(-4). Linear fog from 10 to
// 30 at distance 15 gives 15 / 20 = 0.75.
float FogFactor(uint32_t mode, float d, float start, float end, float density) {
  switch (mode) {
    case 1: return Sat(std::exp(-density * d));
    case 2: return Sat(std::exp(-(density * d) * (density * d)));
    case 3: return Sat((end - d) / (end - start));
    default: return 1.0f;
  }
}

// Light contributions are summed per channel first and multiplied by the material once at the end.
// The normal is used as passed, so it must already have unit length.
LitVertex Light(const platform::GfxMaterial& m, Rgba global, const platform::GfxLight* lights, int count,
                const float (&p)[3], const float (&n)[3], bool localViewer) {
  float ambient[3] = {global.r, global.g, global.b}, diffuse[3] = {}, specular[3] = {};
  for (int i = 0; i < count; ++i) {
    const platform::GfxLight& l = lights[i];
    float dir[3];  // from the vertex towards the light
    float atten = 1.0f, spot = 1.0f;
    // A directional light has no position, so range, attenuation and cone do not apply and both
    // factors stay 1.
    if (l.type == 3) {
      dir[0] = -l.direction[0], dir[1] = -l.direction[1], dir[2] = -l.direction[2];
      Normalize(dir);
    } else {
      float d[3] = {l.position[0] - p[0], l.position[1] - p[1], l.position[2] - p[2]};
      float dist = std::sqrt(Dot(d, d));
      // Beyond its range a light adds nothing, not even ambient; at exactly the range it still
      // counts.
      if (dist > l.range) continue;
      dir[0] = d[0] / dist, dir[1] = d[1] / dist, dir[2] = d[2] / dist;
      atten = 1.0f / (l.attenuation0 + l.attenuation1 * dist + l.attenuation2 * dist * dist);
      if (l.type == 2) {
        float ld[3] = {l.direction[0], l.direction[1], l.direction[2]};
        Normalize(ld);
        // Cosine of the angle between the cone axis and the ray to the vertex, negated because dir
        // points back at the light. Theta and phi are full cone angles, hence the halving below. A
        // smaller angle has a larger cosine, so above inner is full light. When both angles are
        // equal, the first two branches take every case and the division is never reached.
        float rho = -Dot(ld, dir);
        float inner = std::cos(l.theta / 2), outer = std::cos(l.phi / 2);
        if (rho > inner) spot = 1.0f;
        else if (rho <= outer) spot = 0.0f;
        else spot = std::pow((rho - outer) / (inner - outer), l.falloff);
      }
    }
    float k = atten * spot;
    float nl = std::max(Dot(n, dir), 0.0f);
    for (int c = 0; c < 3; ++c) {
      // Ambient ignores the facing term but is still dimmed by distance and cone.
      ambient[c] += k * l.ambient[c];
      diffuse[c] += k * nl * l.diffuse[c];
    }
    // A surface turned away from the light gets no highlight, even where the half vector would
    // still give one.
    if (nl > 0) {
      // Without localViewer all vertices share this eye direction; with it, the direction runs
      // from the vertex to the camera at the origin.
      float eye[3] = {0, 0, 1};
      if (localViewer) eye[0] = -p[0], eye[1] = -p[1], eye[2] = -p[2], Normalize(eye);
      float h[3] = {eye[0] + dir[0], eye[1] + dir[1], eye[2] + dir[2]};
      Normalize(h);
      float s = std::pow(std::max(Dot(n, h), 0.0f), m.power);
      for (int c = 0; c < 3; ++c) specular[c] += k * s * l.specular[c];
    }
  }
  LitVertex out;
  // Clamped only after summing, so several lights can add past 1 before the material scales them
  // down: a sum of 1.6 with material 0.5 gives 0.8.
  out.diffuse = Sat(Rgba{m.emissive[0] + m.ambient[0] * ambient[0] + m.diffuse[0] * diffuse[0],
                         m.emissive[1] + m.ambient[1] * ambient[1] + m.diffuse[1] * diffuse[1],
                         m.emissive[2] + m.ambient[2] * ambient[2] + m.diffuse[2] * diffuse[2], m.diffuse[3]});
  out.specular = Sat(Rgba{m.specular[0] * specular[0], m.specular[1] * specular[1], m.specular[2] * specular[2],
                          m.specular[3]});
  return out;
}

}  // namespace reference
