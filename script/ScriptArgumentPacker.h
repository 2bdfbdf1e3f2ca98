#pragma once
#include <cstdint>

// The one buffer every registration packs its arguments into (32-bit words,
// floats by their bit pattern) and the read cursor the dispatcher reads a
// record's words with. Only one script call runs at a time on the main thread,
// so the shared object needs no lock.
class ScriptArgumentPacker {
 public:
  static constexpr uint32_t kWordCapacity = 256;

  void Reset() { writeLength_ = 0; }
  // Appends a word; false (and nothing stored) once the buffer is full.
  bool Push(uint32_t word);
  bool PushFloat(float value);
  uint32_t WriteLength() const { return writeLength_; }  // bytes
  const uint32_t* Words() const { return buffer_; }
  // Replaces the contents by length bytes (a multiple of four within the
  // buffer; anything else is refused and leaves the packer empty).
  bool SetContents(uint32_t length, const uint32_t* words);

  // The read cursor over a record's words; a read past them gives 0 and
  // reports it through ReadFailed.
  void SetReadSource(const uint32_t* words, uint32_t lengthBytes);
  uint32_t ReadInt();
  float ReadFloat();
  bool ReadFailed() const { return readFailed_; }

  static ScriptArgumentPacker& Global();

 private:
  uint32_t writeLength_ = 0;
  uint32_t buffer_[kWordCapacity] = {};
  const uint32_t* readBuffer_ = nullptr;
  uint32_t readPosition_ = 0;
  uint32_t readLength_ = 0;
  bool readFailed_ = false;
};
