/*
 * Makes the demo archives' sounds from code instead of recordings. AddDemoSounds picks the branch
 * for the archive's name; there each sound goes from a Shape through Synthesize to a WAV or Ogg
 * encoder and into the writer. The order of the Add calls matters, since other code names sounds
 * by their entry number.
 */
#include "tools/kit/KitSoundDemo.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/KitCampaignScreens.h"
#include "tools/kit/KitOgg.h"
#include "tools/kit/KitWav.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

SoundShape Shape(SoundShape::Kind kind, float frequency, float seconds, uint16_t channels, uint32_t rate,
                 uint32_t seed = 1) {
  SoundShape s;
  s.kind = kind;
  s.frequency = frequency;
  // The second frequency is an octave above the first: a shape at 660 gets 1320.
  s.frequency2 = frequency * 2.0f;
  s.seconds = seconds;
  s.channels = channels;
  s.rate = rate;
  s.seed = seed;
  return s;
}

std::vector<uint8_t> Pcm(const SoundShape& s, uint16_t bits) {
  return MakeWavPcm(Synthesize(s), s.channels, s.rate, bits);
}
std::vector<uint8_t> Adpcm(const SoundShape& s) {
  // The last argument grows with the channels, 256 for mono and 512 for stereo, so the share of
  // each channel stays the same.
  return MakeWavMsAdpcm(Synthesize(s), s.channels, s.rate, static_cast<uint16_t>(256 * s.channels));
}
std::vector<uint8_t> Ogg(const SoundShape& s, int32_t serial) {
  std::vector<uint8_t> out;
  EncodeOgg(Synthesize(s), s.channels, s.rate, 0.1f, serial, out);
  return out;
}

// A music piece: a chord progression, calm (soft, slow) or in battle (loud, with a sweep).
std::vector<uint8_t> Piece(float root, float seconds, bool battle, int32_t serial) {
  std::vector<int16_t> all;
  // Factors on the root, one for each quarter of the piece: a root of 220 gives about 220, 294,
  // 330 and 248.
  const float steps[4] = {1.0f, 1.335f, 1.5f, 1.125f};
  for (int i = 0; i < 4; ++i) {
    // Calm and battle forms get the same length, channels and rate, so two pieces made with equal
    // seconds match in duration.
    SoundShape s = Shape(battle ? SoundShape::Sweep : SoundShape::Chord, root * steps[i], seconds / 4, 2, 44100);
    s.amplitude = battle ? 0.6f : 0.25f;
    const std::vector<int16_t> part = Synthesize(s);
    // The four parts are joined as samples and encoded once, giving a single stream under one
    // serial.
    all.insert(all.end(), part.begin(), part.end());
  }
  std::vector<uint8_t> out;
  EncodeOgg(all, 2, 44100, 0.0f, serial, out);
  return out;
}

}  // namespace

// False means that the archive is unknown or that chaining the menu piece failed. In both cases
// nothing has been added to the writer yet.
bool AddDemoSounds(const std::string& archive, QvxWriter& w) {
  if (archive == "SoundEffects") {
    w.Add(u"Effects", u"Click.wav", Pcm(Shape(SoundShape::Tone, 1200.0f, 0.05f, 1, 44100), 16), false);
    w.Add(u"Effects", u"Select.wav", Pcm(Shape(SoundShape::Chord, 660.0f, 0.15f, 1, 44100), 16), false);
    // Noise shapes pass 0 as their frequency; the seed, the length and the channels tell them
    // apart.
    w.Add(u"Effects", u"SwordHit.wav", Adpcm(Shape(SoundShape::Noise, 0.0f, 0.25f, 1, 44100, 3)), false);
    w.Add(u"Effects", u"ArrowFly.wav", Adpcm(Shape(SoundShape::Sweep, 900.0f, 0.4f, 1, 44100)), false);
    w.Add(u"Effects", u"Explosion.wav", Adpcm(Shape(SoundShape::Noise, 0.0f, 0.8f, 2, 44100, 9)), false);
    w.Add(u"Effects", u"Build.wav", Pcm(Shape(SoundShape::Blips, 200.0f, 0.5f, 1, 44100, 4), 16), false);
    w.Add(u"Effects", u"Spell.wav", Adpcm(Shape(SoundShape::Sweep, 300.0f, 0.6f, 2, 44100)), false);
    w.Add(u"Effects", u"Horn.wav", Pcm(Shape(SoundShape::Chord, 220.0f, 0.7f, 1, 44100), 16), false);
    w.Add(u"Effects", u"Death.wav", Adpcm(Shape(SoundShape::Sweep, 500.0f, 0.5f, 1, 44100)), false);
    // Looping ambiences.
    w.Add(u"Ambience", u"WindLoop.wav", Adpcm(Shape(SoundShape::Noise, 0.0f, 1.5f, 2, 44100, 21)), false);
    w.Add(u"Ambience", u"FireLoop.wav", Pcm(Shape(SoundShape::Noise, 0.0f, 1.0f, 1, 44100, 5), 16), false);
    w.Add(u"Ambience", u"WaterLoop.wav", Adpcm(Shape(SoundShape::Blips, 150.0f, 1.5f, 1, 44100, 8)), false);
    w.Add(u"Ambience", u"BirdCall.wav", Pcm(Shape(SoundShape::Sweep, 2400.0f, 0.3f, 1, 44100), 16), false);
    // The front end's continue chime.
    w.Add(u"Effects", u"Continue.wav", Pcm(Shape(SoundShape::Chord, 880.0f, 0.3f, 1, 44100), 16), false);
    // Continue.wav is the fourteenth sound added, so its index is 13, the value of
    // kDemoContinueSample. A new effect placed ahead of it would shift that index.
    return true;
  }
  if (archive == "SpeechFX") {
    w.Add(u"Speech", u"AckYes.wav", Adpcm(Shape(SoundShape::Blips, 180.0f, 0.5f, 1, 44100, 1)), false);
    w.Add(u"Speech", u"AckMoving.wav", Adpcm(Shape(SoundShape::Blips, 190.0f, 0.6f, 1, 44100, 2)), false);
    w.Add(u"Speech", u"SelectReady.wav", Pcm(Shape(SoundShape::Blips, 210.0f, 0.5f, 1, 44100, 3), 16), false);
    w.Add(u"Speech", u"SelectWaiting.wav", Pcm(Shape(SoundShape::Blips, 170.0f, 0.4f, 1, 44100, 4), 16), false);
    w.Add(u"Narration", u"UnderAttack.wav", Adpcm(Shape(SoundShape::Blips, 140.0f, 1.0f, 1, 44100, 5)), false);
    w.Add(u"Narration", u"Victory.wav", Adpcm(Shape(SoundShape::Blips, 160.0f, 1.2f, 1, 44100, 6)), false);
    return true;
  }
  if (archive == "Dialogue") {
    w.Add(u"Dialogue", u"Line1.ogg", Ogg(Shape(SoundShape::Blips, 150.0f, 1.5f, 1, 44100, 11), 11), false);
    w.Add(u"Dialogue", u"Line2.ogg", Ogg(Shape(SoundShape::Blips, 220.0f, 1.2f, 1, 44100, 12), 12), false);
    w.Add(u"Dialogue", u"Line3.ogg", Ogg(Shape(SoundShape::Blips, 120.0f, 2.0f, 1, 44100, 13), 13), false);
    // The campaign's lines: the two ending lines, then each mission's narration and story.
    for (uint32_t i = 0; i < kDemoCampaignLineCount; ++i) {
      const std::string name = "Campaign" + std::to_string(i) + ".ogg";
      const int32_t serial = 20 + int32_t(i);
      // Widening the name character by character is enough here, as it holds only ASCII.
      w.Add(u"Dialogue", std::u16string(name.begin(), name.end()),
            Ogg(Shape(SoundShape::Blips, 140.0f + 10.0f * float(i), 1.5f, 1, 44100, uint32_t(serial)), serial), false);
    }
    return true;
  }
  if (archive == "Music") {
    // The menus never move the playlist on, so the menu piece lasts twelve
    // minutes: its 6-second progression encoded once and chained 120 times.
    std::vector<uint8_t> menu;
    // Chained before the first Add, so a failure leaves the writer without a half-filled archive.
    if (!ChainOgg(Piece(220.0f, kMenuPieceLinkSeconds, false, 21), kMenuPieceLinks, 1000, menu)) return false;
    w.Add(u"Music", u"Menu.ogg", menu, false);
    // Each battle piece has a calm and a battle recording of equal length.
    w.Add(u"Music", u"Battle1Calm.ogg", Piece(196.0f, 4.0f, false, 22), false);
    // Same root and length as the calm recording; only the battle flag and the serial differ.
    w.Add(u"Music", u"Battle1Fight.ogg", Piece(196.0f, 4.0f, true, 23), false);
    w.Add(u"Music", u"Battle2Calm.ogg", Piece(247.0f, 4.0f, false, 24), false);
    w.Add(u"Music", u"Battle2Fight.ogg", Piece(247.0f, 4.0f, true, 25), false);
    w.Add(u"Music", u"Battle3Calm.ogg", Piece(165.0f, 4.0f, false, 26), false);
    w.Add(u"Music", u"Battle3Fight.ogg", Piece(165.0f, 4.0f, true, 27), false);
    // A third recording of the first battle piece, for scripts.
    w.Add(u"Music", u"Battle1Scripted.ogg", Piece(131.0f, 4.0f, false, 28), false);
    // Entries 8..12 are spares no music record names; 13 is the credits piece.
    const std::vector<uint8_t> spare = Piece(110.0f, 0.5f, false, 29);
    // Encoded once and added five times, as Spare0 for entry 8 up to Spare4 for entry 12. They
    // hold the places so that the credits piece lands on 13.
    for (int i = 8; i < 13; ++i) w.Add(u"Music", u"Spare" + std::u16string(1, char16_t(u'0' + i - 8)) + u".ogg", spare, false);
    w.Add(u"Music", u"Credits.ogg", Piece(175.0f, 4.0f, false, 30), false);
    return true;
  }
  return false;
}

}  // namespace kit
